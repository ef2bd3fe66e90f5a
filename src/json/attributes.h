// Attributes written beside a record (like BOOST_DESCRIBE_STRUCT, at namespace scope, in the record's
// own namespace, no semicolon needed) for the few wire shapes that are not a plain object.
//
//   KOVRAPLUS_JSON_RENAME(Type, (cpp_name, "wire-name"), ...)
//       Members (or described enumerators) whose wire name is not a C++ identifier.
//   KOVRAPLUS_JSON_AS_ARRAY(Type)
//       The record is written as a JSON array of its members in declaration order. (Every record is
//       read from either form.)
//   KOVRAPLUS_JSON_OMIT_ABSENT(Type)
//       Absent optional members are left out when writing instead of being written as null.
//   KOVRAPLUS_JSON_DEFAULTS(Type)
//       A member missing when reading keeps the record's own default (null is still refused unless
//       the member is optional); the array form may hold fewer values than members.
//   KOVRAPLUS_JSON_NULL_DEFAULTS(Type)
//       As KOVRAPLUS_JSON_DEFAULTS, and a null member (or array element) keeps the default too.
//   KOVRAPLUS_JSON_NULLABLE(Type, "wire-name", ...)
//       The listed members read null (as a member or an array element) as their default; the others
//       keep their own rules (a missing member is still refused unless the record keeps defaults).
//   KOVRAPLUS_JSON_OBJECT_ONLY(Type)
//       The record is read from an object only, never from the array form.
//   KOVRAPLUS_JSON_DECLARED_REPEATS(Type)
//       A text decoded as Type refuses a key given twice in one object only where the record read
//       from that object declares the key; a repeat of a key it skips is skipped too (the later
//       value of an untyped member's repeated key is dropped).
//   KOVRAPLUS_JSON_TAGGED(Variant, "tag", "name1", "name2", ...)
//       Variant is an alias of std::variant<A1, A2, ...> of records; it is one JSON object whose member
//       "tag" names the alternative (name1 for A1, ...), beside the alternative's own members; the
//       tag may stand anywhere in the object. Two alternatives may hold the same record; each
//       is written under its own name. A last alternative json::UnknownKind takes every tag text
//       that no other names: it keeps the element as received and is written as {"tag": its name,
//       "raw": the element}. Write it in the namespace of the alternatives.
//   KOVRAPLUS_JSON_TAGGED_ARRAYS(Variant)
//       The tagged variant is also read from an array: the tag first, then the alternative's members
//       in declaration order, as its record reads an array.
//   KOVRAPLUS_JSON_UNTAGGED(Variant)
//       The alternatives are tried in order when reading; the held one is written as it is.
//
// Write an attribute right after BOOST_DESCRIBE_STRUCT, before the record is first mapped. A base
// record's attributes also hold for records derived from it unless they have their own.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <variant>

namespace kovraplus::json::detail {

struct Rename {
  std::string_view cpp;
  std::string_view wire;
};

template <std::size_t N>
struct Tagged {
  std::string_view name;
  std::string_view tag;
  std::array<std::string_view, N> names;
};

}  // namespace kovraplus::json::detail

#define KOVRAPLUS_JSON_PP_CAT_I(a, b) a##b
#define KOVRAPLUS_JSON_PP_CAT(a, b) KOVRAPLUS_JSON_PP_CAT_I(a, b)
#define KOVRAPLUS_JSON_PP_COUNT_I(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, \
                                  _17, _18, _19, _20, _21, _22, _23, _24, n, ...)                        \
  n
#define KOVRAPLUS_JSON_PP_COUNT(...)                                                                       \
  KOVRAPLUS_JSON_PP_COUNT_I(__VA_ARGS__, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, \
                            7, 6, 5, 4, 3, 2, 1, 0)
#define KOVRAPLUS_JSON_PP_FE_1(m, x) m(x)
#define KOVRAPLUS_JSON_PP_FE_2(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_1(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_3(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_2(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_4(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_3(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_5(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_4(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_6(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_5(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_7(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_6(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_8(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_7(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_9(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_8(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_10(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_9(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_11(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_10(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_12(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_11(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_13(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_12(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_14(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_13(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_15(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_14(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_16(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_15(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_17(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_16(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_18(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_17(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_19(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_18(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_20(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_19(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_21(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_20(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_22(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_21(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_23(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_22(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FE_24(m, x, ...) m(x) KOVRAPLUS_JSON_PP_FE_23(m, __VA_ARGS__)
#define KOVRAPLUS_JSON_PP_FOR_EACH(m, ...) \
  KOVRAPLUS_JSON_PP_CAT(KOVRAPLUS_JSON_PP_FE_, KOVRAPLUS_JSON_PP_COUNT(__VA_ARGS__))(m, __VA_ARGS__)

#define KOVRAPLUS_JSON_PP_RENAME_ENTRY_I(cpp, wire) ::kovraplus::json::detail::Rename{#cpp, wire},
#define KOVRAPLUS_JSON_PP_RENAME_ENTRY(pair) KOVRAPLUS_JSON_PP_RENAME_ENTRY_I pair

// The functions below are found by argument-dependent lookup on a Type* argument, so each attribute
// works from the record's own namespace.
#define KOVRAPLUS_JSON_RENAME(Type, ...)                                            \
  [[maybe_unused]] constexpr auto kovraplus_json_renames(Type*) {                   \
    return std::to_array<::kovraplus::json::detail::Rename>(                        \
        {KOVRAPLUS_JSON_PP_FOR_EACH(KOVRAPLUS_JSON_PP_RENAME_ENTRY, __VA_ARGS__)}); \
  }

#define KOVRAPLUS_JSON_AS_ARRAY(Type)                              \
  [[maybe_unused]] constexpr bool kovraplus_json_as_array(Type*) { \
    return true;                                                   \
  }

#define KOVRAPLUS_JSON_OMIT_ABSENT(Type)                              \
  [[maybe_unused]] constexpr bool kovraplus_json_omit_absent(Type*) { \
    return true;                                                      \
  }

#define KOVRAPLUS_JSON_DEFAULTS(Type)                              \
  [[maybe_unused]] constexpr bool kovraplus_json_defaults(Type*) { \
    return true;                                                   \
  }

#define KOVRAPLUS_JSON_NULL_DEFAULTS(Type)                              \
  [[maybe_unused]] constexpr bool kovraplus_json_null_defaults(Type*) { \
    return true;                                                        \
  }

#define KOVRAPLUS_JSON_NULLABLE(Type, ...)                                      \
  [[maybe_unused]] constexpr auto kovraplus_json_nullable(Type*) {              \
    return std::to_array<std::string_view>({__VA_ARGS__});                      \
  }

#define KOVRAPLUS_JSON_OBJECT_ONLY(Type)                              \
  [[maybe_unused]] constexpr bool kovraplus_json_object_only(Type*) { \
    return true;                                                      \
  }

#define KOVRAPLUS_JSON_DECLARED_REPEATS(Type)                              \
  [[maybe_unused]] constexpr bool kovraplus_json_declared_repeats(Type*) { \
    return true;                                                           \
  }

#define KOVRAPLUS_JSON_TAGGED(Variant, tag, ...)                                                          \
  static_assert(KOVRAPLUS_JSON_PP_COUNT(__VA_ARGS__) == std::variant_size_v<Variant>,                     \
                "KOVRAPLUS_JSON_TAGGED needs one name per alternative of " #Variant);                     \
  [[maybe_unused]] constexpr auto kovraplus_json_tagged(Variant*) {                                       \
    return ::kovraplus::json::detail::Tagged<std::variant_size_v<Variant>>{#Variant, tag, {__VA_ARGS__}}; \
  }

#define KOVRAPLUS_JSON_TAGGED_ARRAYS(Variant)                              \
  [[maybe_unused]] constexpr bool kovraplus_json_tagged_arrays(Variant*) { \
    return true;                                                           \
  }

#define KOVRAPLUS_JSON_UNTAGGED(Variant)                                          \
  [[maybe_unused]] constexpr std::string_view kovraplus_json_untagged(Variant*) { \
    return #Variant;                                                              \
  }
