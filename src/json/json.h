// The one mapping between records and JSON.
//
//   struct CashPositionResponse { std::string clientCode; std::optional<double> cashBalance; };
//   BOOST_DESCRIBE_STRUCT(CashPositionResponse, (), (clientCode, cashBalance))
//   Result<CashPositionResponse> r = json::decode<CashPositionResponse>(text);
//   std::string s = json::encode(*r);
//
// Member names are the wire names (see attributes.h for renames and irregular shapes).
// Member types: bool, every integer type but the character types, double, float, std::string,
// std::optional<T>, std::vector<T>, std::map<std::string, T>, described records (with their described
// bases), described enums (as their enumerator names), boost::json::value (any JSON, kept as it is),
// and std::variant aliases with KOVRAPLUS_JSON_TAGGED or KOVRAPLUS_JSON_UNTAGGED.
//
// Reading:
// - Keys are matched exactly. Unknown keys are skipped. A key given twice in one object is refused
//   ("duplicate field `k`"), in any object of the text, except in an object read as a
//   std::map<std::string, T>: there the later value replaces the earlier one; a text decoded as
//   a record with KOVRAPLUS_JSON_DECLARED_REPEATS refuses it only where a record declares the key.
// - A missing or null std::optional member is absent; a missing required member fails with
//   "missing field `k`", the first missing one in declaration order. Only optional members and
//   boost::json::value members take null.
// - A record is read from an object, or from an array holding every member in declaration order.
// - Integers are strict: only a JSON integer within the member's range (1.5, 2.0 and 1e3 are refused;
//   an integer is accepted for a floating-point member). Strings take only strings, booleans only
//   true/false. A number too large for a double (or for a float member) is refused. Only white space
//   may follow the value.
// - Failures read like "invalid type: string \"x\", expected i64 at line 1 column 9"; decode() ends the
//   text with the line and column, from_value() with the path (" at items[2].price") unless the fault
//   is in the top value itself.
//
// Writing:
// - Compact, members in declaration order, every member written: an absent optional is null unless
//   the record has KOVRAPLUS_JSON_OMIT_ABSENT. Objects of a boost::json::value keep their order.
// - Floating-point numbers in the shortest text that reads back to the same value: plain notation for
//   magnitudes from 1e-5 to below 1e16 with at least one fraction digit (1.0, 0.00001,
//   9999999999999998.0), otherwise exponent notation (1e+16, 2.5e-7, 5e-324); not finite as null.
//
// All functions may be called from any thread.
#pragma once

#include "common/result.h"
#include "json/attributes.h"
#include "json/codec.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace kovraplus::json {

// What parse() does with a key given twice in one object: refuse it ("duplicate field `k`"), or keep
// the later value as Boost.JSON does, for inputs whose rules say so.
enum class Duplicates { refuse, keep_last };

// Parses one JSON value; only white space may surround it. The value's memory comes from
// `storage` (the default resource unless given: an arena where the value lives only briefly).
Result<boost::json::value> parse(std::string_view text, Duplicates duplicates = Duplicates::refuse,
                                 boost::json::storage_ptr storage = {});

// Compact JSON text of a value with the number writer above; object members in their stored order.
// `expected_size` reserves room for the text up front.
std::string write(const boost::json::value& value, std::size_t expected_size = 0);

// As write, with the members of every object in ascending byte order of their keys (the form of
// pass-through answers). Keys are unique in a parsed value, so the order is total.
std::string write_sorted(const boost::json::value& value, std::size_t expected_size = 0);

// A reader's message with the values it quotes left out ("invalid type: string, expected i64 at line
// 1 column 9"), for logs of texts that may hold what a user typed. Other messages are kept whole.
std::string without_found_values(std::string_view message);

// Puts the members of every object of the value in ascending byte order of their keys, in place, so
// that a record holding the value writes it in the pass-through form.
void sort_members(boost::json::value& value);

// The same for every boost::json::value a record holds, in its members, lists and optionals at any
// depth.
template <class T>
void sort_members_within(T& x) {
  if constexpr (std::is_same_v<T, boost::json::value>) {
    sort_members(x);
  } else if constexpr (detail::is_optional<T>::value) {
    if (x) sort_members_within(*x);
  } else if constexpr (detail::is_vector<T>::value || detail::is_text_map<T>::value) {
    for (auto& e : x) {
      if constexpr (detail::is_text_map<T>::value)
        sort_members_within(e.second);
      else
        sort_members_within(e);
    }
  } else if constexpr (detail::is_record<T>) {
    boost::mp11::mp_for_each<detail::members<T>>([&](auto d) { sort_members_within(x.*decltype(d)::pointer); });
  }
}

namespace detail {
using ReadFn = bool (*)(const boost::json::value&, void*, Reader&);
// `tolerated`: the repeats a map takes; `mark_repeats`: a repeated key fails only where a record
// declares it (reader.h).
// `then` runs on the record once it is read, while the parsed tree still lives.
using ThenFn = void (*)(void* out, void* context);
Result<> decode_into(std::string_view text, ReadFn read, void* out, RepeatFn tolerated, bool mark_repeats = false,
                     ThenFn then = nullptr, void* context = nullptr);
template <class T>
bool repeat_tolerated(std::span<const PathStep> path, std::string_view key, std::string_view earlier);
Result<> from_value_into(const boost::json::value& value, ReadFn read, void* out);

template <class T>
bool read_erased(const boost::json::value& v, void* out, Reader& r) {
  return read(v, *static_cast<T*>(out), r);
}

// The RepeatFn of T: follows the path through T's members, lists, optionals and maps; a map at its
// end takes the repeat when the replaced value reads as its values do; anything else (a record's own
// keys, known or not, a kept JSON value, a variant) refuses it.
template <class T>
bool repeat_tolerated(std::span<const PathStep> path, std::string_view key, std::string_view earlier) {
  if constexpr (is_optional<T>::value) {
    return repeat_tolerated<typename T::value_type>(path, key, earlier);
  } else if constexpr (is_text_map<T>::value) {
    if (path.empty()) {
      typename T::mapped_type replaced{};
      return bool(decode_into(earlier, &read_erased<typename T::mapped_type>, &replaced,
                              &repeat_tolerated<typename T::mapped_type>));
    }
    return path.front().is_key && repeat_tolerated<typename T::mapped_type>(path.subspan(1), key, earlier);
  } else if constexpr (is_vector<T>::value) {
    if (path.empty() || path.front().is_key) return false;
    return repeat_tolerated<typename T::value_type>(path.subspan(1), key, earlier);
  } else if constexpr (is_record<T> && !has_tagged<T> && !has_untagged<T>) {
    using List = members<T>;
    using Names = NameTable<T, List>;
    constexpr std::size_t n = Names::size;
    if constexpr (n == 0) {
      return false;
    } else {
      if (path.empty()) return false;
      const PathStep& step = path.front();
      const std::size_t index = step.is_key ? Names::find(step.key) : step.index;
      if (index >= n) return false;
      bool tolerated = false;
      boost::mp11::mp_with_index<n>(index, [&](auto i) {
        using D = boost::mp11::mp_at_c<List, decltype(i)::value>;
        using F = std::remove_cvref_t<decltype(std::declval<const T&>().*D::pointer)>;
        tolerated = repeat_tolerated<F>(path.subspan(1), key, earlier);
      });
      return tolerated;
    }
  } else {
    return false;
  }
}
}  // namespace detail

template <class T>
Result<T> decode(std::string_view text) {
  static_assert(!detail::holds_views<T>(), "a record of views outlives its text's tree: read it with decode_viewing");
  T out{};
  Result<> r = detail::decode_into(text, &detail::read_erased<T>, &out, &detail::repeat_tolerated<T>,
                                   detail::has_declared_repeats<T>);
  if (!r) return fail(std::move(r).error());
  return out;
}

// Reads the text as T and hands the record to `use` while what it was read from lives: a record of
// views (std::string_view members) points into the text and its parsed tree, both gone once this
// returns. So a record of megabytes is passed on (written again, say) without a copy of its own.
template <class T, class F>
Result<std::invoke_result_t<F&, T&>> decode_viewing(std::string_view text, F&& use) {
  using Out = std::invoke_result_t<F&, T&>;
  struct Context {
    F* use;
    std::optional<Out> result;
  } context{&use, std::nullopt};
  T out{};
  Result<> r = detail::decode_into(
      text, &detail::read_erased<T>, &out, &detail::repeat_tolerated<T>, detail::has_declared_repeats<T>,
      [](void* record, void* c) {
        auto* self = static_cast<Context*>(c);
        self->result.emplace((*self->use)(*static_cast<T*>(record)));
      },
      &context);
  if (!r) return fail(std::move(r).error());
  return std::move(*context.result);
}

// A record of views read so points into the value, which must outlive it.
template <class T>
Result<T> from_value(const boost::json::value& value) {
  T out{};
  Result<> r = detail::from_value_into(value, &detail::read_erased<T>, &out);
  if (!r) return fail(std::move(r).error());
  return out;
}

// `expected_size` reserves room for the text up front (a large answer then grows no copies).
template <class T>
std::string encode(const T& x, std::size_t expected_size = 0) {
  std::string out;
  out.reserve(expected_size);
  detail::write(out, x);
  return out;
}

// At least the size of encode(x), exact for its texts: encode(x, size_bound(x)) writes a text of
// megabytes into one buffer, without growing (and so copying) it on the way.
template <class T>
std::size_t size_bound(const T& x) {
  return detail::size_bound(x);
}

template <class T>
boost::json::value to_value(const T& x) {
  return detail::make_value(x);
}

}  // namespace kovraplus::json
