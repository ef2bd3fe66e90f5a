// The generic mapping between C++ values and JSON: reading from a boost::json::value, writing JSON
// text directly, and building a boost::json::value. Included by json.h; not meant to be used directly.
#pragma once

#include "common/type_name.h"
#include "json/attributes.h"
#include "json/reader.h"
#include "json/unknown_kind.h"

#include <boost/describe/enumerators.hpp>
#include <boost/describe/members.hpp>
#include <boost/json/value.hpp>
#include <boost/mp11/algorithm.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kovraplus::json::detail {

// ---------------------------------------------------------------------------------------------------
// Non-template pieces (write.cpp)

void append_string(std::string& out, std::string_view text);
void append_double(std::string& out, double value);
void append_float(std::string& out, float value);
void append_int(std::string& out, long long value);
void append_uint(std::string& out, unsigned long long value);
void append_value(std::string& out, const boost::json::value& value);
// A string's JSON form between its quotes, written as it stands, quotes added; U+2028 and U+2029
// escaped as append_string escapes them.
void append_escaped(std::string& out, std::string_view escaped);
// The size append_string writes for the text, its quotes included.
std::size_t string_size(std::string_view text);
// The size append_escaped writes.
std::size_t escaped_size(std::string_view escaped);
// The most any number, written as above, takes ("-2.2250738585072014e-308", a 64-bit integer).
inline constexpr std::size_t NUMBER_SIZE_BOUND = 25;
// At least the size append_value writes for the value.
std::size_t value_size_bound(const boost::json::value& value);
// The double whose shortest text equals the float's shortest text (0.1f becomes 0.1, not 0.10000000149).
double widen_float(float value);

// ---------------------------------------------------------------------------------------------------
// Type classification

template <class T>
inline constexpr bool always_false = false;

// These traits match the bare type only; a const or reference form falls to the primary template
// and gives false. Code that gets a type from a member or a lambda parameter therefore strips it
// with std::remove_cvref_t first.
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

// Only std::string keys match, because a JSON key is text. A map with another key type falls
// through the chains in read(), write() and make_value() to their final static_assert.
template <class T>
struct is_text_map : std::false_type {};
template <class T, class C, class A>
struct is_text_map<std::map<std::string, T, C, A>> : std::true_type {};

template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};

// Leaves out bool, which has its own JSON form, and the character types, which have none here: a
// char member stops the build instead of turning into a number. signed char and unsigned char, and
// so std::int8_t and std::uint8_t, still count as integers.
template <class T>
inline constexpr bool is_integer =
    std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

template <class T>
inline constexpr bool is_record = boost::describe::has_describe_members<T>::value;

template <class T>
inline constexpr bool is_described_enum = boost::describe::has_describe_enumerators<T>::value;

// The has_ concepts ask whether a hook function can be called with a T*. The pointer carries only
// the type, so argument-dependent lookup finds hooks in T's own namespace; for a std::variant, the
// namespaces of its alternatives are searched too.
template <class T>
concept has_renames = requires(T* p) {
  kovraplus_json_renames(p);
};
// Affects only the written form, in write_record() and make_value(). Reading takes a record from
// an object or an array whether or not this hook is present.
template <class T>
concept has_as_array = requires(T* p) {
  kovraplus_json_as_array(p);
};
// With this hook an unset optional member is left out of a written object; without it the member
// is written as null. Array forms take no notice of it, since dropping a value would shift those
// after it.
template <class T>
concept has_omit_absent = requires(T* p) {
  kovraplus_json_omit_absent(p);
};
// A missing member keeps what `out` already holds, so the caller's initial value matters. Null
// gets no such treatment: for a member that cannot be null it is still a type error.
template <class T>
concept has_defaults = requires(T* p) {
  kovraplus_json_defaults(p);
};
// Goes further than has_defaults: a member given as null keeps its default as well, for every
// member of the record.
template <class T>
concept has_null_defaults = requires(T* p) {
  kovraplus_json_null_defaults(p);
};
// The hook lists the members for which null means "keep the default". The names are compared with
// wire names, so a renamed member is listed under its new name. Missing members are not covered by
// this hook.
template <class T>
concept has_nullable = requires(T* p) {
  kovraplus_json_nullable(p);
};
template <class T>
concept has_declared_repeats = requires(T* p) {
  kovraplus_json_declared_repeats(p);
};
// Makes read_record() refuse an array. The array form of a tagged variant goes straight to
// read_record_elements() and does not consult this.
template <class T>
concept has_object_only = requires(T* p) {
  kovraplus_json_object_only(p);
};
template <class T>
concept has_tagged_arrays = requires(T* p) {
  kovraplus_json_tagged_arrays(p);
};
// A missing member keeps the record's default.
template <class T>
inline constexpr bool keeps_defaults = has_defaults<T> || has_null_defaults<T>;
template <class T>
concept has_tagged = requires(T* p) {
  kovraplus_json_tagged(p);
};
template <class T>
concept has_untagged = requires(T* p) {
  kovraplus_json_untagged(p);
};

// ---------------------------------------------------------------------------------------------------
// Members and wire names

template <class T>
using members =
    boost::describe::describe_members<T, boost::describe::mod_public | boost::describe::mod_inherited>;

template <class T>
using enumerators = boost::describe::describe_enumerators<T>;

// Whether T holds a std::string_view at any depth: such a record points into what it was read
// from, so it is read only from a value or text that outlives it. `Seen`: the records on the way
// down, so that a record holding itself ends the walk.
template <class T, class... Seen>
constexpr bool holds_views() {
  if constexpr (std::is_same_v<T, std::string_view> || std::is_same_v<T, TextView>) {
    return true;
  } else if constexpr (is_optional<T>::value || is_vector<T>::value) {
    return holds_views<typename T::value_type, Seen...>();
  } else if constexpr (is_text_map<T>::value) {
    return holds_views<typename T::mapped_type, Seen...>();
  } else if constexpr (is_variant<T>::value) {
    // The lambda is called at once with a null pointer only so that the alternatives can be
    // deduced as A...; the pointer is not dereferenced.
    return []<class... A>(std::variant<A...>*) {
      return (holds_views<A, Seen...>() || ...);
    }(static_cast<T*>(nullptr));
  } else if constexpr (is_record<T> && !(std::is_same_v<T, Seen> || ...)) {
    // A record already in Seen is not entered again. For a Node with a std::vector<Node> member,
    // the walk goes from holds_views<Node> through the vector to holds_views<Node, Node>, which
    // finds Node in Seen and returns false, so instantiation ends.
    bool any = false;
    boost::mp11::mp_for_each<members<T>>([&](auto d) {
      using F = std::remove_cvref_t<decltype(std::declval<const T&>().*decltype(d)::pointer)>;
      any = any || holds_views<F, T, Seen...>();
    });
    return any;
  } else {
    return false;
  }
}

// Takes the first rename entry for the C++ name, or returns the name unchanged. It serves record
// members and enumerators alike.
template <class T>
constexpr std::string_view wire_name(std::string_view cpp) {
  if constexpr (has_renames<T>) {
    for (const Rename& r : kovraplus_json_renames(static_cast<T*>(nullptr))) {
      if (r.cpp == cpp) return r.wire;
    }
  }
  return cpp;
}

// The names stand in the order of List, so names[i] belongs to the i-th descriptor. The functions
// that look up a name and then fetch the member with mp_at_c rely on that match.
template <class T, class List>
constexpr auto wire_names() {
  constexpr std::size_t n = boost::mp11::mp_size<List>::value;
  std::array<std::string_view, n> names{};
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>(
      [&](auto i) { names[i] = wire_name<T>(boost::mp11::mp_at_c<List, decltype(i)::value>::name); });
  return names;
}

// Rename entries must name a described member, and no two members may share a wire name.
template <class T, class List>
consteval bool names_are_sound() {
  constexpr auto names = wire_names<T, List>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Compares wire names, after renaming, so a rename that collides with another member's own
    // name is caught as well. The pairwise loop runs at compile time only.
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  if constexpr (has_renames<T>) {
    for (const Rename& r : kovraplus_json_renames(static_cast<T*>(nullptr))) {
      bool found = false;
      boost::mp11::mp_for_each<List>([&](auto d) { found = found || r.cpp == std::string_view(d.name); });
      if (!found) return false;
    }
  }
  return true;
}

// Holds two compile-time views of one list: `names` in declaration order, for writing and for
// messages, and `sorted` for lookup. Since the static_assert rules out equal names, a lookup has
// at most one answer.
template <class T, class List>
struct NameTable {
  static_assert(names_are_sound<T, List>(),
                "KOVRAPLUS_JSON_RENAME names an unknown member, or two members share a wire name");
  static constexpr std::size_t size = boost::mp11::mp_size<List>::value;
  static constexpr std::array<std::string_view, size> names = wire_names<T, List>();

  struct Entry {
    std::string_view name;
    std::size_t index;
  };
  // Each entry remembers its declaration index through the sort. With names {"b", "a"} this gives
  // {"a", 1}, {"b", 0}, so find("a") returns 1, the place in `names` and in List.
  static constexpr std::array<Entry, size> sorted = [] {
    std::array<Entry, size> a{};
    for (std::size_t i = 0; i < size; ++i) a[i] = Entry{names[i], i};
    std::sort(a.begin(), a.end(), [](const Entry& x, const Entry& y) { return x.name < y.name; });
    return a;
  }();

  // Index of the member with this wire name, or size when there is none.
  static std::size_t find(std::string_view name) {
    // The search is binary and compares exactly, so letter case counts. lower_bound gives the
    // first entry not less than the name, which may be a different name or the end; both must be
    // ruled out before the index is used.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                               [](const Entry& e, std::string_view n) { return e.name < n; });
    return it != sorted.end() && it->name == name ? it->index : size;
  }
};

// ---------------------------------------------------------------------------------------------------
// Reading

template <class T>
bool read(const boost::json::value& v, T& out, Reader& r);

// A JSON integer may be stored as signed or unsigned, so both kinds are tried and range-checked
// against I. For std::uint8_t, 200 is read, while 300 and -1 are invalid values. A number stored
// as a double, such as 3.0, is an invalid type. `out` changes only on success.
template <class I>
bool read_integer(const boost::json::value& v, I& out, Reader& r) {
  if (const std::int64_t* i = v.if_int64()) {
    if (std::in_range<I>(*i)) {
      out = static_cast<I>(*i);
      return true;
    }
    return r.invalid_value(v, expected_integer(std::is_signed_v<I>, sizeof(I)));
  }
  // The parser uses this kind for integers above the std::int64_t maximum, but make_value() also
  // stores small unsigned numbers this way, so a value found here can still fit a narrow or signed
  // I.
  if (const std::uint64_t* u = v.if_uint64()) {
    if (std::in_range<I>(*u)) {
      out = static_cast<I>(*u);
      return true;
    }
    return r.invalid_value(v, expected_integer(std::is_signed_v<I>, sizeof(I)));
  }
  return r.invalid_type(v, expected_integer(std::is_signed_v<I>, sizeof(I)));
}

template <class F>
bool read_float(const boost::json::value& v, F& out, Reader& r) {
  if (const double* d = v.if_double()) {
    if constexpr (std::is_same_v<F, float>) {
      // Beyond this a double does not round to a finite float, and converting it would be undefined.
      constexpr double FLOAT_LIMIT = 0x1.ffffffp127;
      // The limit lies halfway between the largest float and 2^128, and a tie would round up to
      // 2^128, hence >= and not >. So 1e39 is refused, while a double slightly above the largest
      // float still rounds down to it.
      if (std::abs(*d) >= FLOAT_LIMIT) return r.invalid_value(v, expected_float(sizeof(F)));
    }
    out = static_cast<F>(*d);
    return true;
  }
  // No range check is needed for integers, as even the largest 64-bit one is far below the largest
  // float. Precision can be lost, though: 16777217 read into a float becomes 16777216.
  if (const std::int64_t* i = v.if_int64()) {
    out = static_cast<F>(*i);
    return true;
  }
  if (const std::uint64_t* u = v.if_uint64()) {
    out = static_cast<F>(*u);
    return true;
  }
  return r.invalid_type(v, expected_float(sizeof(F)));
}

// Turns the run-time index into a compile-time one, since each member has its own type and needs
// its own read() instantiation. The index must be below the member count; read_record() makes sure
// of that by handling unknown names first.
template <class T>
bool read_record_member(const boost::json::value& v, T& out, Reader& r, std::size_t index) {
  using List = members<T>;
  constexpr std::size_t n = boost::mp11::mp_size<List>::value;
  bool ok = false;
  if constexpr (n > 0) {
    boost::mp11::mp_with_index<n>(index, [&](auto i) {
      using D = boost::mp11::mp_at_c<List, decltype(i)::value>;
      ok = read(v, out.*D::pointer, r);
    });
  }
  return ok;
}

// Whether a null value of the member at `index` leaves the member at its default.
template <class T>
constexpr bool null_keeps_default(std::size_t index) {
  if constexpr (has_null_defaults<T>) {
    return true;
  } else if constexpr (has_nullable<T>) {
    using Names = NameTable<T, members<T>>;
    for (std::string_view name : kovraplus_json_nullable(static_cast<T*>(nullptr)))
      if (name == Names::names[index]) return true;
    return false;
  } else {
    return false;
  }
}

// The members of a record from the values of an array form, in declaration order; `offset` is the
// place of the first value in its array (after a tag).
template <class T>
bool read_record_elements(std::span<const boost::json::value> values, T& out, Reader& r, std::size_t offset = 0) {
  using List = members<T>;
  constexpr std::size_t n = boost::mp11::mp_size<List>::value;
  std::size_t index = 0;
  bool ok = true;
  // mp_for_each cannot be left early, so after a failure the remaining calls return at once on
  // `ok`. This also keeps later members from adding further errors to the first one.
  boost::mp11::mp_for_each<List>([&](auto d) {
    if (!ok) return;
    // A short array is accepted only if the record keeps defaults; the remaining members then stay
    // as they are. Otherwise it is an error even when those members are optional, unlike an
    // object, where an absent optional becomes empty.
    if (index >= values.size()) {
      if constexpr (!keeps_defaults<T>) ok = r.invalid_length(values.size(), expected_struct_elements(type_name<T>(), n));
      return;
    }
    if (values[index].is_null() && null_keeps_default<T>(index)) {
      ++index;
      return;
    }
    if (!read(values[index], out.*decltype(d)::pointer, r)) {
      r.unwind(index + offset);
      ok = false;
      return;
    }
    ++index;
  });
  // Surplus values are an error located at the first of them. With 3 members, 5 values and offset
  // 1, the place is 4, counted in the whole array with the tag at 0.
  if (ok && values.size() > n) {
    r.trailing_characters();
    r.unwind(n + offset);
    return false;
  }
  return ok;
}

// Members are read straight into `out` in the order the object gives them, so a failure can leave
// `out` partly filled. A second pass then settles the members that were not seen.
template <class T>
bool read_record(const boost::json::value& v, T& out, Reader& r) {
  using List = members<T>;
  using Names = NameTable<T, List>;
  constexpr std::size_t n = Names::size;

  if (const boost::json::object* obj = v.if_object()) {
    std::array<bool, n> seen{};
    for (const auto& member : *obj) {
      // Names::find() returns n for an unknown name, and that case has to be dealt with before the
      // index is used for `seen` or for the member dispatch.
      std::size_t index = Names::find(member.key());
      if (index == n) {
        // Unknown members are skipped, and so are their repeats; a declared key given twice is not.
        const std::string_view repeated = repeated_key(member.key());
        if (!repeated.empty() && Names::find(repeated) != n) return r.duplicate(repeated);
        continue;
      }
      // Set before the null check, so that a null which keeps the default counts as present.
      // Otherwise the pass below would report the member as missing, or empty an optional whose
      // default was to be kept.
      seen[index] = true;
      if (member.value().is_null() && null_keeps_default<T>(index)) continue;
      if (!read_record_member(member.value(), out, r, index)) {
        r.unwind(member.key());
        return false;
      }
    }
    bool ok = true;
    // Runs in declaration order, so the first declared missing member is the one reported. An
    // absent optional is emptied even in a record that keeps defaults; only members of other types
    // retain their earlier value.
    boost::mp11::mp_for_each<boost::mp11::mp_iota_c<n>>([&](auto i) {
      using D = boost::mp11::mp_at_c<List, decltype(i)::value>;
      using F = std::remove_cvref_t<decltype(out.*D::pointer)>;
      if (ok && !seen[i]) {
        if constexpr (is_optional<F>::value)
          out.*D::pointer = std::nullopt;
        else if constexpr (!keeps_defaults<T>)
          ok = r.missing_field(Names::names[i]);
      }
    });
    return ok;
  }

  // An object-only record gets a null pointer here, so an array ends in the same type error as a
  // string or a number would.
  if (const boost::json::array* arr = has_object_only<T> ? nullptr : v.if_array()) {
    return read_record_elements(std::span<const boost::json::value>(arr->data(), arr->size()), out, r);
  }

  return r.invalid_type(v, expected_struct(type_name<T>()));
}

// Accepts only the wire name of an enumerator, not its number. Leaving on an unknown name also
// guarantees mp_with_index an index in range. `out` is untouched on failure.
template <class E>
bool read_enum(const boost::json::value& v, E& out, Reader& r) {
  using List = enumerators<E>;
  using Names = NameTable<E, List>;
  if (!v.is_string()) return r.invalid_type(v, expected_enum(type_name<E>()));
  std::string_view text = r.text(v);
  std::size_t index = Names::find(text);
  if (index == Names::size) return r.unknown_variant(text, Names::names);
  boost::mp11::mp_with_index<Names::size>(
      index, [&](auto i) { out = boost::mp11::mp_at_c<List, decltype(i)::value>::value; });
  return true;
}

// Finds the tag, turns its text into an alternative's index, then reads that alternative from the
// same value. info.names must follow the order of the alternatives, because a position in one is
// used as an index into the other.
template <class V>
bool read_tagged(const boost::json::value& v, V& out, Reader& r) {
  constexpr auto info = kovraplus_json_tagged(static_cast<V*>(nullptr));
  constexpr std::size_t alternatives = std::variant_size_v<V>;
  // The fallback counts only as the last alternative, which keeps the named ones at indexes 0 to
  // named - 1. With four alternatives ending in UnknownKind, `named` is 3, and a search result of
  // 3 means no name matched.
  constexpr bool has_fallback = std::is_same_v<std::variant_alternative_t<alternatives - 1, V>, UnknownKind>;
  constexpr std::size_t named = has_fallback ? alternatives - 1 : alternatives;

  const boost::json::object* obj = v.if_object();
  const boost::json::array* arr = has_tagged_arrays<V> ? v.if_array() : nullptr;
  const boost::json::value* tag = nullptr;
  if (obj != nullptr) {
    // Repeats of the tag are looked for before the tag is used, so an object with two tags fails
    // whichever kinds they name.
    for (const auto& member : *obj) {
      if (repeated_key(member.key()) == info.tag) return r.duplicate(info.tag);
    }
    tag = obj->if_contains(info.tag);
  } else if (arr != nullptr) {
    tag = arr->empty() ? nullptr : &arr->front();  // the array form: the tag first
  } else {
    return r.invalid_type(v, expected_tagged(info.name));
  }
  if (tag == nullptr) return r.missing_field(info.tag);
  // Adds the tag's place to an error already recorded: its key in an object, or place 0 in an
  // array. It returns false so that the callers can report and leave in one step.
  auto at_tag = [&] {
    if (obj != nullptr)
      r.unwind(info.tag);
    else
      r.unwind(std::size_t{0});
    return false;
  };
  if (!tag->is_string()) {
    r.invalid_type(*tag, EXPECTED_VARIANT_ID);
    return at_tag();
  }
  const std::string_view text = r.text(*tag);
  const std::span<const std::string_view> names(info.names.data(), named);
  // The search covers the first `named` names only, so no match yields exactly `named`.
  const auto index = static_cast<std::size_t>(std::ranges::find(names, text) - names.begin());
  if (index == named) {
    if constexpr (has_fallback) {
      // The fallback keeps the whole value, tag included, so an unknown kind is not an error and
      // its content stays available in `raw`.
      UnknownKind& unknown = out.template emplace<alternatives - 1>();
      r.copy(v, unknown.raw);
      if (r.marked_repeats()) drop_repeats(unknown.raw);
      return true;
    } else {
      r.unknown_variant(text, names);
      return at_tag();
    }
  }
  bool ok = false;
  // The alternative is built by index and not by type, as one record type may stand under two
  // tags. emplace starts from fresh defaults, so nothing of the variant's earlier content shows
  // through. In the object form the record sees the tag as well, and read_record() skips it unless
  // it declares a member of that name.
  boost::mp11::mp_with_index<alternatives>(index, [&](auto i) {
    auto& alternative = out.template emplace<decltype(i)::value>();
    if (obj != nullptr)
      ok = read(v, alternative, r);
    else
      ok = read_record_elements(std::span<const boost::json::value>(arr->data() + 1, arr->size() - 1), alternative,
                                r, 1);
  });
  return ok;
}

// Tries the alternatives in declaration order and takes the first that reads, so the order decides
// between overlapping types: in a variant of double and std::int64_t, in that order, 3 becomes a
// double. Alternatives must be default-constructible.
template <class V>
bool read_untagged(const boost::json::value& v, V& out, Reader& r) {
  bool ok = false;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<std::variant_size_v<V>>>([&](auto i) {
    if (ok) return;
    std::variant_alternative_t<decltype(i)::value, V> candidate{};
    Reader attempt = r.attempt();  // the failures of single attempts are not reported
    // Reading into a separate candidate keeps a half-read alternative out of `out`, which changes
    // only once a whole alternative has been read.
    if (read(v, candidate, attempt)) {
      out.template emplace<decltype(i)::value>(std::move(candidate));
      ok = true;
    }
  });
  return ok || r.no_untagged_match(kovraplus_json_untagged(static_cast<V*>(nullptr)));
}

// Chooses the mapping from T alone, at compile time, by the first branch that fits. Exact types
// and containers come before the hooks, and the hooks before the plain variant branch, which
// exists only to give a clear build error. A false result means the Reader has been told why.
template <class T>
bool read(const boost::json::value& v, T& out, Reader& r) {
  if constexpr (std::is_same_v<T, bool>) {
    if (const bool* b = v.if_bool()) {
      out = *b;
      return true;
    }
    return r.invalid_type(v, EXPECTED_BOOL);
  } else if constexpr (is_integer<T>) {
    return read_integer(v, out, r);
  } else if constexpr (std::is_floating_point_v<T>) {
    return read_float(v, out, r);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (v.is_string()) {
      r.assign_text(v, out);
      return true;
    }
    return r.invalid_type(v, EXPECTED_STRING);
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    if (v.is_string()) {
      out = r.text(v);  // valid while the tree and the text it was read from are
      return true;
    }
    return r.invalid_type(v, EXPECTED_STRING);
  } else if constexpr (std::is_same_v<T, TextView>) {
    if (v.is_string()) {
      out = r.text_view(v);  // valid as a std::string_view's
      return true;
    }
    return r.invalid_type(v, EXPECTED_STRING);
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    r.copy(v, out);  // into out's own storage: the parsed tree may live in a scratch arena
    if (r.marked_repeats()) drop_repeats(out);
    return true;
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    // emplace makes a new value, so defaults inside it do not come from what the optional held
    // before. If the read fails, the optional stays engaged with whatever was read so far.
    return read(v, out.emplace(), r);
  } else if constexpr (is_vector<T>::value) {
    const boost::json::array* arr = v.if_array();
    if (arr == nullptr) return r.invalid_type(v, EXPECTED_SEQUENCE);
    using E = typename T::value_type;
    out.clear();
    out.reserve(arr->size());
    for (std::size_t i = 0; i < arr->size(); ++i) {
      // The element is read into a local and then moved in. This also serves std::vector<bool>,
      // whose elements cannot be bound to a bool&. On failure the vector holds the elements before
      // the failing one.
      E element{};
      if (!read((*arr)[i], element, r)) {
        r.unwind(i);
        return false;
      }
      out.push_back(std::move(element));
    }
    return true;
  } else if constexpr (is_text_map<T>::value) {
    const boost::json::object* obj = v.if_object();
    if (obj == nullptr) return r.invalid_type(v, EXPECTED_MAP);
    out.clear();
    for (const auto& member : *obj) {
      if (!repeated_key(member.key()).empty()) continue;  // a map keeps a key's first value
      // The slot is created before its value is read, so after a failure the map still contains
      // the failing key with a default or partly read value.
      auto& slot = out[std::string(member.key())];
      if (!read(member.value(), slot, r)) {
        r.unwind(member.key());
        return false;
      }
    }
    return true;
  } else if constexpr (has_tagged<T>) {
    return read_tagged(v, out, r);
  } else if constexpr (has_untagged<T>) {
    return read_untagged(v, out, r);
  } else if constexpr (is_variant<T>::value) {
    static_assert(always_false<T>, "a std::variant needs KOVRAPLUS_JSON_TAGGED or KOVRAPLUS_JSON_UNTAGGED");
  } else if constexpr (std::is_enum_v<T>) {
    static_assert(is_described_enum<T>, "an enum needs BOOST_DESCRIBE_ENUM to map to JSON");
    return read_enum(v, out, r);
  } else if constexpr (is_record<T>) {
    return read_record(v, out, r);
  } else {
    static_assert(always_false<T>, "no JSON mapping for this type (describe it with BOOST_DESCRIBE_STRUCT)");
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Writing text

template <class T>
void write(std::string& out, const T& x);

inline void append_key(std::string& out, std::string_view name) {
  append_string(out, name);
  out += ':';
}

// Writes the members of a record as "name":value pairs after whatever `first` says was written before.
template <class T>
void write_members(std::string& out, const T& x, bool first) {
  using List = members<T>;
  using Names = NameTable<T, List>;
  // `first` is the caller's word on whether a comma is due: write_record() passes true after the
  // opening brace, and the tagged branch of write() passes false because the tag is already there.
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<Names::size>>([&](auto i) {
    using D = boost::mp11::mp_at_c<List, decltype(i)::value>;
    const auto& field = x.*D::pointer;
    if constexpr (is_optional<std::remove_cvref_t<decltype(field)>>::value && has_omit_absent<T>) {
      // Must leave before the comma and the change to `first`; otherwise an unset member would
      // leave a stray comma. With `a` unset and `b` equal to 2, the output is {"b":2}.
      if (!field) return;
    }
    if (!first) out += ',';
    first = false;
    append_key(out, Names::names[i]);
    write(out, field);
  });
}

template <class T>
void write_record(std::string& out, const T& x) {
  if constexpr (has_as_array<T>) {
    out += '[';
    bool first = true;
    // Unset optionals are written as null here, even with the omit hook, so that each value stays
    // at the position where read_record_elements() expects it.
    boost::mp11::mp_for_each<members<T>>([&](auto d) {
      if (!first) out += ',';
      first = false;
      write(out, x.*decltype(d)::pointer);
    });
    out += ']';
  } else {
    out += '{';
    write_members(out, x, true);
    out += '}';
  }
}

// Gives the first declared enumerator with this value, so of two enumerators sharing a value the
// earlier name is written. An empty result means the value is not described, and the callers turn
// that into null.
template <class E>
std::string_view enum_name(E e) {
  using List = enumerators<E>;
  using Names = NameTable<E, List>;
  std::string_view name;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<Names::size>>([&](auto i) {
    if (name.empty() && boost::mp11::mp_at_c<List, decltype(i)::value>::value == e) name = Names::names[i];
  });
  return name;
}

// The branches mirror those of read(), size_bound() and make_value(). A type added or changed in
// one needs the same change in the others, or the text, its size bound and the built value no
// longer agree.
template <class T>
void write(std::string& out, const T& x) {
  if constexpr (std::is_same_v<T, bool>) {
    out += x ? "true" : "false";
  } else if constexpr (is_integer<T>) {
    if constexpr (std::is_signed_v<T>)
      append_int(out, x);
    else
      append_uint(out, x);
  } else if constexpr (std::is_same_v<T, float>) {
    append_float(out, x);
  } else if constexpr (std::is_floating_point_v<T>) {
    append_double(out, static_cast<double>(x));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    append_string(out, x);
  } else if constexpr (std::is_same_v<T, TextView>) {
    if (x.escaped)
      append_escaped(out, x.text);
    else
      append_string(out, x.text);
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    append_value(out, x);
  } else if constexpr (is_optional<T>::value) {
    if (x)
      write(out, *x);
    else
      out += "null";
  } else if constexpr (is_vector<T>::value) {
    out += '[';
    bool first = true;
    for (const auto& e : x) {
      if (!first) out += ',';
      first = false;
      // The cast gives write() the real element type. With std::vector<bool> the loop variable may
      // be a proxy object, for which there is no mapping.
      write(out, static_cast<const typename T::value_type&>(e));
    }
    out += ']';
  } else if constexpr (is_text_map<T>::value) {
    out += '{';
    bool first = true;
    for (const auto& [k, e] : x) {
      if (!first) out += ',';
      first = false;
      append_key(out, k);
      write(out, e);
    }
    out += '}';
  } else if constexpr (has_tagged<T>) {
    constexpr auto info = kovraplus_json_tagged(static_cast<T*>(nullptr));
    // std::visit throws std::bad_variant_access if the variant is valueless, that is, after an
    // exception during a change of alternative.
    std::visit(
        [&](const auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          static_assert(is_record<A> && !has_as_array<A>,
                        "a tagged alternative is a record written as an object");
          out += '{';
          append_key(out, info.tag);
          append_string(out, info.names[x.index()]);  // two alternatives may hold one record
          write_members(out, alt, false);
          out += '}';
        },
        x);
  } else if constexpr (has_untagged<T>) {
    // Nothing in the text says which alternative was held. Reading it back depends on the order of
    // the alternatives, as read_untagged() takes the first that fits.
    std::visit([&](const auto& alt) { write(out, alt); }, x);
  } else if constexpr (is_variant<T>::value) {
    static_assert(always_false<T>, "a std::variant needs KOVRAPLUS_JSON_TAGGED or KOVRAPLUS_JSON_UNTAGGED");
  } else if constexpr (std::is_enum_v<T>) {
    static_assert(is_described_enum<T>, "an enum needs BOOST_DESCRIBE_ENUM to map to JSON");
    std::string_view name = enum_name(x);
    if (name.empty())
      out += "null";  // a value outside the described enumerators
    else
      append_string(out, name);
  } else if constexpr (is_record<T>) {
    write_record(out, x);
  } else {
    static_assert(always_false<T>, "no JSON mapping for this type (describe it with BOOST_DESCRIBE_STRUCT)");
  }
}

// ---------------------------------------------------------------------------------------------------
// The size of the text: at least what write() writes, exact for texts and names

template <class T>
std::size_t size_bound(const T& x);

template <class T>
std::size_t members_size_bound(const T& x) {
  using List = members<T>;
  using Names = NameTable<T, List>;
  std::size_t size = 0;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<Names::size>>([&](auto i) {
    using D = boost::mp11::mp_at_c<List, decltype(i)::value>;
    // The 2 stands for the colon and a comma. For a member `a` of type bool this counts 3 + 2 + 5
    // = 10, while "a":true takes 8. Optionals that write() omits are counted too, and so are names
    // in the array form, which keeps the result an upper bound.
    size += string_size(Names::names[i]) + 2 + size_bound(x.*D::pointer);
  });
  return size;
}

template <class T>
std::size_t size_bound(const T& x) {
  if constexpr (std::is_same_v<T, bool>) {
    // The length of "false", the longer of the two words.
    return 5;
  } else if constexpr (is_integer<T> || std::is_floating_point_v<T>) {
    return NUMBER_SIZE_BOUND;
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    return string_size(x);
  } else if constexpr (std::is_same_v<T, TextView>) {
    return x.escaped ? escaped_size(x.text) : string_size(x.text);
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    return value_size_bound(x);
  } else if constexpr (is_optional<T>::value) {
    return x ? size_bound(*x) : 4;
  } else if constexpr (is_vector<T>::value) {
    // Two brackets, then one comma for each element, one more than is written unless the vector is
    // empty. Three integers give 2 + 3 * 26 = 80.
    std::size_t size = 2;
    for (const auto& e : x) size += size_bound(static_cast<const typename T::value_type&>(e)) + 1;
    return size;
  } else if constexpr (is_text_map<T>::value) {
    std::size_t size = 2;
    for (const auto& [k, e] : x) size += string_size(k) + 2 + size_bound(e);
    return size;
  } else if constexpr (has_tagged<T>) {
    constexpr auto info = kovraplus_json_tagged(static_cast<T*>(nullptr));
    return std::visit(
        [&](const auto& alt) {
          // The 4 covers both braces, the colon after the tag and the comma before the first
          // member. The tag "kind" with the name "x" and no members gives 6 + 3 + 4 = 13 for the
          // 12 characters of {"kind":"x"}.
          return string_size(info.tag) + string_size(info.names[x.index()]) + 4 + members_size_bound(alt);
        },
        x);
  } else if constexpr (has_untagged<T>) {
    return std::visit([](const auto& alt) { return size_bound(alt); }, x);
  } else if constexpr (std::is_enum_v<T>) {
    // string_size() counts the quotes, so an empty name gives only 2, too little for the null that
    // write() puts there; the minimum of 4 covers it.
    return std::max<std::size_t>(4, string_size(enum_name(x)));  // null outside the enumerators
  } else if constexpr (is_record<T>) {
    return 2 + members_size_bound(x);
  } else {
    static_assert(always_false<T>, "no JSON mapping for this type (describe it with BOOST_DESCRIBE_STRUCT)");
  }
}

// ---------------------------------------------------------------------------------------------------
// Building a boost::json::value

template <class T>
boost::json::value make_value(const T& x);

// Leaves out the same members as write_members(), and the two must stay in step so that the built
// value and the text have the same members. emplace does not replace an existing key, so a tag
// already in the object keeps its value.
template <class T>
void put_members(boost::json::object& obj, const T& x) {
  using List = members<T>;
  using Names = NameTable<T, List>;
  boost::mp11::mp_for_each<boost::mp11::mp_iota_c<Names::size>>([&](auto i) {
    using D = boost::mp11::mp_at_c<List, decltype(i)::value>;
    const auto& field = x.*D::pointer;
    if constexpr (is_optional<std::remove_cvref_t<decltype(field)>>::value && has_omit_absent<T>) {
      if (!field) return;
    }
    obj.emplace(Names::names[i], make_value(field));
  });
}

template <class T>
boost::json::value make_value(const T& x) {
  if constexpr (std::is_same_v<T, bool>) {
    return boost::json::value(x);
  } else if constexpr (is_integer<T>) {
    // Signedness decides the stored kind, so an unsigned 5 is held as std::uint64_t, though
    // parsing the text 5 gives std::int64_t. read_integer() takes either.
    if constexpr (std::is_signed_v<T>)
      return boost::json::value(static_cast<std::int64_t>(x));
    else
      return boost::json::value(static_cast<std::uint64_t>(x));
  } else if constexpr (std::is_same_v<T, float>) {
    // A plain conversion to double would expose the float's rounding error in the digits; widening
    // through the shortest text keeps this value in line with what append_float() writes.
    return boost::json::value(widen_float(x));
  } else if constexpr (std::is_floating_point_v<T>) {
    return boost::json::value(static_cast<double>(x));
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    // The value makes its own copy of the characters, so the result does not depend on the
    // lifetime of a std::string_view in `x`.
    return boost::json::value(boost::json::string_view(x.data(), x.size()));
  } else if constexpr (std::is_same_v<T, TextView>) {
    if (!x.escaped) return boost::json::value(boost::json::string_view(x.text.data(), x.text.size()));
    return boost::json::value(x.chars());
  } else if constexpr (std::is_same_v<T, boost::json::value>) {
    return x;
  } else if constexpr (is_optional<T>::value) {
    return x ? make_value(*x) : boost::json::value(nullptr);
  } else if constexpr (is_vector<T>::value) {
    boost::json::array arr;
    arr.reserve(x.size());
    for (const auto& e : x) arr.push_back(make_value(static_cast<const typename T::value_type&>(e)));
    return arr;
  } else if constexpr (is_text_map<T>::value) {
    boost::json::object obj;
    obj.reserve(x.size());
    for (const auto& [k, e] : x) obj.emplace(k, make_value(e));
    return obj;
  } else if constexpr (has_tagged<T>) {
    constexpr auto info = kovraplus_json_tagged(static_cast<T*>(nullptr));
    return std::visit(
        [&](const auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          static_assert(is_record<A> && !has_as_array<A>,
                        "a tagged alternative is a record written as an object");
          boost::json::object obj;
          // The tag goes in before the members, which puts it first in the object, as in the text
          // from write().
          obj.emplace(info.tag, info.names[x.index()]);
          put_members(obj, alt);
          return boost::json::value(std::move(obj));
        },
        x);
  } else if constexpr (has_untagged<T>) {
    return std::visit([](const auto& alt) { return make_value(alt); }, x);
  } else if constexpr (is_variant<T>::value) {
    static_assert(always_false<T>, "a std::variant needs KOVRAPLUS_JSON_TAGGED or KOVRAPLUS_JSON_UNTAGGED");
  } else if constexpr (std::is_enum_v<T>) {
    static_assert(is_described_enum<T>, "an enum needs BOOST_DESCRIBE_ENUM to map to JSON");
    std::string_view name = enum_name(x);
    return name.empty() ? boost::json::value(nullptr) : boost::json::value(name);
  } else if constexpr (is_record<T>) {
    if constexpr (has_as_array<T>) {
      boost::json::array arr;
      boost::mp11::mp_for_each<members<T>>(
          [&](auto d) { arr.push_back(make_value(x.*decltype(d)::pointer)); });
      return arr;
    } else {
      boost::json::object obj;
      // The member count is an upper bound: with the omit hook, unset optionals leave some of the
      // reserved room unused.
      obj.reserve(NameTable<T, members<T>>::size);
      put_members(obj, x);
      return obj;
    }
  } else {
    static_assert(always_false<T>, "no JSON mapping for this type (describe it with BOOST_DESCRIBE_STRUCT)");
  }
}

}  // namespace kovraplus::json::detail
