// Arguments of a command row: `Arg<T>{"key"}` reads the payload member "key" as T;
// `State<T>{}` hands the body the framework-managed T and reads nothing from the page.
//
// T is one of
//   std::string, bool, std::int32_t, std::int64_t, std::uint8_t, std::uint32_t, std::uint64_t,
//   double, std::vector<std::string>, std::vector<double>, std::vector<std::uint8_t>,
//   boost::json::value (any JSON, passed on unchanged),
//   std::optional<std::string|bool|std::int64_t|double|std::uint8_t> (missing or null: absent),
// or a described record R (or std::vector<R>) read with the JSON mapping. A record's reader is
// compiled where the record lives: put KOVRAPLUS_RECORD_ARG(R) (command/args_record.h) in the
// feature's .cpp; the table only declares it. A record whose texts are std::string_view views the
// payload's texts, so a text of megabytes is not copied to be read: the dispatcher keeps the
// payload until the command has answered, so the views stay valid in an ASYNC body too, as long
// as nothing of the body outlives its answer.
//
// Reading an argument fails with one error value, a JSON string:
//   "invalid args `<key>` for command `<command>`: <detail>"
// where detail is "command <c> missing required key <k>", "command <c> expected a value for key
// <k> but the IPC call used a bytes payload", or the JSON reader's "invalid type: ..., expected
// ..." / "invalid value: ..., expected ..." / record mismatch text.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/type_name.h"

namespace boost::json {
class value;
}

namespace kovraplus::framework {
class InvokePayload;
}

namespace kovraplus::command {

template <class T>
struct Arg {
  std::string_view key;
};

template <class T>
struct State {};

enum class ArgType : std::uint8_t {
  text,
  boolean,
  int32,
  int64,
  uint8,
  uint32,
  uint64,
  number,
  text_list,
  number_list,
  byte_list,
  json,         // any JSON value
  record,       // JSON read as the record named in ArgInfo::record
  record_list,  // JSON list of that record
  state,        // framework-managed state named in ArgInfo::record; nothing from the page
};

struct ArgInfo {
  std::string_view key;  // empty for state
  ArgType type = ArgType::text;
  bool optional = false;
  std::string_view record;  // record or state type name
};

// The argument as the command table writes it: "text", "int64?", "list of text",
// "JSON (Notification)", "JSON (list of BulkSellItem)", "NatsState".
std::string describe(const ArgInfo& arg);

// One argument to read, and where its error text goes.
struct ArgRead {
  const framework::InvokePayload& payload;
  std::string_view command;
  std::string_view key;
  std::string& error;  // the whole error text, on failure
};

// True with `out` set, or false with r.error set. Compiled once, in args.cpp.
bool read_arg(const ArgRead& r, std::string& out);
// The same text without a copy: valid while the payload is. For a text of megabytes read once.
bool read_arg(const ArgRead& r, std::string_view& out);
bool read_arg(const ArgRead& r, bool& out);
bool read_arg(const ArgRead& r, std::int32_t& out);
bool read_arg(const ArgRead& r, std::int64_t& out);
bool read_arg(const ArgRead& r, std::uint8_t& out);
bool read_arg(const ArgRead& r, std::uint32_t& out);
bool read_arg(const ArgRead& r, std::uint64_t& out);
bool read_arg(const ArgRead& r, double& out);
bool read_arg(const ArgRead& r, std::vector<std::string>& out);
bool read_arg(const ArgRead& r, std::vector<double>& out);
bool read_arg(const ArgRead& r, std::vector<std::uint8_t>& out);
bool read_arg(const ArgRead& r, boost::json::value& out);
bool read_arg(const ArgRead& r, std::optional<std::string>& out);
bool read_arg(const ArgRead& r, std::optional<bool>& out);
bool read_arg(const ArgRead& r, std::optional<std::int64_t>& out);
bool read_arg(const ArgRead& r, std::optional<double>& out);
bool read_arg(const ArgRead& r, std::optional<std::uint8_t>& out);

// Finds the member (failing as for any required argument) and decodes it; `decode` returns false
// with the reader's text in `detail` when the value does not fit.
using DecodeFn = bool (*)(const boost::json::value& value, void* out, std::string& detail);
bool read_arg_with(const ArgRead& r, DecodeFn decode, void* out);

// Defined in command/args_record.h; instantiated by KOVRAPLUS_RECORD_ARG.
template <class T>
bool read_record_arg(const ArgRead& r, T& out);

namespace detail {

template <class T>
concept fixed_arg = requires(const ArgRead& r, T& out) {
  { read_arg(r, out) } -> std::same_as<bool>;
};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {
  using element = T;
};

template <class T>
constexpr ArgInfo fixed_info(std::string_view key) {
  using std::is_same_v;
  if constexpr (is_same_v<T, std::string>)
    return {key, ArgType::text};
  else if constexpr (is_same_v<T, bool>)
    return {key, ArgType::boolean};
  else if constexpr (is_same_v<T, std::int32_t>)
    return {key, ArgType::int32};
  else if constexpr (is_same_v<T, std::int64_t>)
    return {key, ArgType::int64};
  else if constexpr (is_same_v<T, std::uint8_t>)
    return {key, ArgType::uint8};
  else if constexpr (is_same_v<T, std::uint32_t>)
    return {key, ArgType::uint32};
  else if constexpr (is_same_v<T, std::uint64_t>)
    return {key, ArgType::uint64};
  else if constexpr (is_same_v<T, double>)
    return {key, ArgType::number};
  else if constexpr (is_same_v<T, std::vector<std::string>>)
    return {key, ArgType::text_list};
  else if constexpr (is_same_v<T, std::vector<double>>)
    return {key, ArgType::number_list};
  else if constexpr (is_same_v<T, std::vector<std::uint8_t>>)
    return {key, ArgType::byte_list};
  else if constexpr (is_same_v<T, boost::json::value>)
    return {key, ArgType::json};
  else if constexpr (is_vector<T>::value) {
    return {key, ArgType::record_list, false, type_name<typename is_vector<T>::element>()};
  } else {
    return {key, ArgType::record, false, type_name<T>()};
  }
}

template <class T>
struct optional_of {
  using type = void;
};
template <class T>
struct optional_of<std::optional<T>> {
  using type = T;
};

template <class T>
constexpr ArgInfo info_of(const Arg<T>& arg) {
  if constexpr (!std::is_void_v<typename optional_of<T>::type>) {
    ArgInfo info = fixed_info<typename optional_of<T>::type>(arg.key);
    info.optional = true;
    return info;
  } else {
    return fixed_info<T>(arg.key);
  }
}

template <class T>
constexpr ArgInfo info_of(const State<T>&) {
  return {{}, ArgType::state, false, type_name<T>()};
}

}  // namespace detail

}  // namespace kovraplus::command
