// Stream events are JSON values whose object members stand in ascending byte order of their names,
// whatever order the record declares them in. Pure; any thread.
#pragma once

#include "json/json.h"

#include <boost/json/value.hpp>

#include <optional>
#include <type_traits>
#include <vector>

namespace kovraplus::stream::decode {

template <class T>
boost::json::value to_event_value(const T& x);

namespace detail {

template <class T>
void put_sorted_members(boost::json::object& obj, const T& x) {
  using List = json::detail::members<T>;
  using Names = json::detail::NameTable<T, List>;
  for (const auto& entry : Names::sorted) {
    boost::mp11::mp_with_index<Names::size>(entry.index, [&](auto i) {
      using D = boost::mp11::mp_at_c<List, decltype(i)::value>;
      const auto& field = x.*D::pointer;
      if constexpr (json::detail::is_optional<std::remove_cvref_t<decltype(field)>>::value &&
                    json::detail::has_omit_absent<T>) {
        if (!field) return;
      }
      obj.emplace(entry.name, to_event_value(field));
    });
  }
}

}  // namespace detail

// Like json::to_value, with the members of every record in sorted order.
template <class T>
boost::json::value to_event_value(const T& x) {
  if constexpr (json::detail::is_optional<T>::value) {
    return x ? to_event_value(*x) : boost::json::value(nullptr);
  } else if constexpr (json::detail::is_vector<T>::value) {
    boost::json::array arr;
    arr.reserve(x.size());
    for (const auto& e : x) arr.push_back(to_event_value(e));
    return arr;
  } else if constexpr (json::detail::is_record<T> && !std::is_enum_v<T>) {
    static_assert(!json::detail::has_as_array<T>, "an event record is written as an object");
    boost::json::object obj;
    obj.reserve(json::detail::NameTable<T, json::detail::members<T>>::size);
    detail::put_sorted_members(obj, x);
    return obj;
  } else {
    return json::to_value(x);
  }
}

}  // namespace kovraplus::stream::decode
