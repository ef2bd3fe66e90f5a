// The reading of command arguments by key: one place for the rules and the error texts.
#include "command/args.h"

#include <boost/json/value.hpp>

#include "framework/invocation.h"
#include "json/json.h"

namespace kovraplus::command {

namespace {

// Writes the whole error text and returns false, so a reader can fail with a single return
// statement. For key `id` of command `get_item`, a missing member gives "invalid args `id` for
// command `get_item`: command get_item missing required key id".
bool fail_with(const ArgRead& r, std::string_view detail) {
  r.error.clear();
  r.error.append("invalid args `").append(r.key).append("` for command `").append(r.command).append("`: ");
  r.error.append(detail);
  return false;
}

bool fail_bytes(const ArgRead& r) {
  std::string detail = "command ";
  detail.append(r.command).append(" expected a value for key ").append(r.key);
  detail.append(" but the IPC call used a bytes payload");
  return fail_with(r, detail);
}

bool fail_missing(const ArgRead& r) {
  std::string detail = "command ";
  detail.append(r.command).append(" missing required key ").append(r.key);
  return fail_with(r, detail);
}

// The member named exactly `key` of an object payload; null for anything else.
const boost::json::value* member(const framework::InvokePayload& payload, std::string_view key) {
  // The pointer returned below leads into the payload and holds only as long as the payload does.
  // A payload that is not an object gives null, just like an absent key.
  const boost::json::value* v = payload.json();
  const boost::json::object* object = v ? v->if_object() : nullptr;
  if (!object) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->value();
}

// Assigns `out` only after the conversion succeeded, so a failed read leaves the caller's value as
// it was.
template <class T>
bool convert(const ArgRead& r, const boost::json::value& v, T& out) {
  auto value = json::from_value<T>(v);
  if (!value) return fail_with(r, value.error().message);
  out = std::move(*value);
  return true;
}

// Only an absent member counts as missing. A member that is present but null goes to the JSON
// reader, which decides whether T accepts it.
template <class T>
bool read_required(const ArgRead& r, T& out) {
  // Checked before the key is looked up, so that a bytes payload gets its own error text.
  if (r.payload.is_bytes()) return fail_bytes(r);
  const boost::json::value* v = member(r.payload, r.key);
  if (!v) return fail_missing(r);
  return convert(r, *v, out);
}

// Optional covers an absent or null member, not a wrong one: a bytes payload or a value of another
// type still fails.
template <class T>
bool read_optional(const ArgRead& r, std::optional<T>& out) {
  if (r.payload.is_bytes()) return fail_bytes(r);
  const boost::json::value* v = member(r.payload, r.key);
  if (!v || v->is_null()) {
    // Clears whatever the caller's optional held, so that an old value is not taken for the
    // argument.
    out.reset();
    return true;
  }
  T value{};
  if (!convert(r, *v, value)) return false;
  out = std::move(value);
  return true;
}

// Gives the bare type word; records and lists of records share "JSON", and describe() adds what
// tells them apart.
std::string_view base_type(ArgType type) {
  switch (type) {
    case ArgType::text:
      return "text";
    case ArgType::boolean:
      return "boolean";
    case ArgType::int32:
      return "int32";
    case ArgType::int64:
      return "int64";
    case ArgType::uint8:
      return "uint8";
    case ArgType::uint32:
      return "uint32";
    case ArgType::uint64:
      return "uint64";
    case ArgType::number:
      return "number";
    case ArgType::text_list:
      return "list of text";
    case ArgType::number_list:
      return "list of numbers";
    case ArgType::byte_list:
      return "list of uint8";
    case ArgType::json:
      return "JSON";
    case ArgType::record:
      return "JSON";
    case ArgType::record_list:
      return "JSON";
    case ArgType::state:
      return "";
  }
  return "";
}

}  // namespace

// Builds the text from left to right: type word, record name, then the optional mark, so an
// optional int64 grows from "int64" to "int64?". State returns early with its type name and never
// gets the mark.
std::string describe(const ArgInfo& arg) {
  std::string out;
  if (arg.type == ArgType::state) return std::string(arg.record);
  out = base_type(arg.type);
  if (arg.type == ArgType::record) out.append(" (").append(arg.record).append(")");
  if (arg.type == ArgType::record_list) out.append(" (list of ").append(arg.record).append(")");
  if (arg.optional) out += '?';
  return out;
}

// These overloads are what detail::fixed_arg in args.h tests for. A new type needs its declaration
// there and also a branch in fixed_info, which would otherwise describe it as a record or a list
// of records.
bool read_arg(const ArgRead& r, std::string& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::string_view& out) {
  if (r.payload.is_bytes()) return fail_bytes(r);
  const boost::json::value* v = member(r.payload, r.key);
  if (!v) return fail_missing(r);
  // The view points at the characters inside the payload's own JSON string, so nothing is copied.
  if (const boost::json::string* text = v->if_string()) {
    out = std::string_view(text->data(), text->size());
    return true;
  }
  // The value is not a string here; converting it into a throwaway one yields the same error text
  // as a std::string argument.
  std::string unread;  // the text reader's own failure
  return convert(r, *v, unread);
}
bool read_arg(const ArgRead& r, bool& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::int32_t& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::int64_t& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::uint8_t& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::uint32_t& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::uint64_t& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, double& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::vector<std::string>& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::vector<double>& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::vector<std::uint8_t>& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, boost::json::value& out) {
  return read_required(r, out);
}
bool read_arg(const ArgRead& r, std::optional<std::string>& out) {
  return read_optional(r, out);
}
bool read_arg(const ArgRead& r, std::optional<bool>& out) {
  return read_optional(r, out);
}
bool read_arg(const ArgRead& r, std::optional<std::int64_t>& out) {
  return read_optional(r, out);
}
bool read_arg(const ArgRead& r, std::optional<double>& out) {
  return read_optional(r, out);
}
bool read_arg(const ArgRead& r, std::optional<std::uint8_t>& out) {
  return read_optional(r, out);
}

// The untyped half of record reading: read_record_arg passes a decoder that casts `out` back to
// its record type, so both must come from the same T. Key lookup and error wording stay in this
// file, apart from the record's codec.
bool read_arg_with(const ArgRead& r, DecodeFn decode, void* out) {
  if (r.payload.is_bytes()) return fail_bytes(r);
  const boost::json::value* v = member(r.payload, r.key);
  if (!v) return fail_missing(r);
  std::string detail;
  // The decoder supplies only the reason; the key and command name are put in front of it here.
  if (!decode(*v, out, detail)) return fail_with(r, detail);
  return true;
}

}  // namespace kovraplus::command
