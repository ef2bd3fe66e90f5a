// Every text the JSON reader produces. The wording follows the serde_json family of readers, which is
// what logs and callers of this project match on: "missing field `k`", "invalid type: <found>,
// expected <what>", "trailing characters", "EOF while parsing a value", each followed by
// " at line L column C" (text input) or " at <path>" (value input below its top).
#include "json/reader_errors.h"

#include "json/codec.h"
#include "json/json.h"
#include "json/reader.h"

#include <array>

namespace kovraplus::json::detail {

// Composes the texts of decoding and syntax failures. The Reader's failure functions each build a
// message and pass it to fail, which stores it with its anchor and returns false, so a decoder can
// return the call itself. Enclosing levels then add their steps with unwind, and at_path renders
// such steps as a suffix, outermost first. The expected_ functions and constants supply the words
// after ", expected". without_found_values later cuts found values out of a finished message, so
// it depends on the exact leads and separators written here.
const std::string_view EXPECTED_STRING = "a string";
const std::string_view EXPECTED_BOOL = "a boolean";
const std::string_view EXPECTED_SEQUENCE = "a sequence";
const std::string_view EXPECTED_MAP = "a map";
const std::string_view EXPECTED_VARIANT_ID = "variant identifier";

std::string_view expected_integer(bool is_signed, std::size_t bytes) {
  static constexpr std::array<std::string_view, 4> SIGNED{"i8", "i16", "i32", "i64"};
  static constexpr std::array<std::string_view, 4> UNSIGNED{"u8", "u16", "u32", "u64"};
  // Sizes other than 1, 2 and 4 fall to index 3, so an 8-byte type reads "i64" or "u64".
  std::size_t i = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : 3;
  return is_signed ? SIGNED[i] : UNSIGNED[i];
}

std::string_view expected_float(std::size_t bytes) {
  return bytes == sizeof(float) ? "f32" : "f64";
}

std::string expected_struct(std::string_view name) {
  return "struct " + std::string(name);
}

std::string expected_struct_elements(std::string_view name, std::size_t count) {
  return "struct " + std::string(name) + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

std::string expected_enum(std::string_view name) {
  return "enum " + std::string(name);
}

std::string expected_tagged(std::string_view name) {
  return "internally tagged enum " + std::string(name);
}

namespace {

// Shared by Reader::trailing_characters and syntax_message, so both report the same words.
constexpr std::string_view TRAILING_CHARACTERS = "trailing characters";

// How a found value is named: "null", "boolean `true`", "integer `5`", "floating point `2.5`",
// "string \"x\"", "sequence", "map".
std::string describe(const boost::json::value& v, const Reader& r) {
  std::string out;
  switch (v.kind()) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return v.get_bool() ? "boolean `true`" : "boolean `false`";
    case boost::json::kind::int64:
      out = "integer `";
      append_int(out, v.get_int64());
      return out + "`";
    case boost::json::kind::uint64:
      out = "integer `";
      append_uint(out, v.get_uint64());
      return out + "`";
    case boost::json::kind::double_:
      out = "floating point `";
      append_double(out, v.get_double());
      return out + "`";
    case boost::json::kind::string:
      out = "string ";
      // Asks the reader rather than the tree: a long string is an empty placeholder there and
      // would be named as "". append_string adds the quotes and the escapes.
      append_string(out, r.text(v));
      return out;
    case boost::json::kind::array:
      return "sequence";
    case boost::json::kind::object:
      return "map";
  }
  return out;
}

bool is_container(const boost::json::value& v) {
  return v.is_array() || v.is_object();
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names) {
  if (names.empty()) return "there are no variants";
  std::string out = names.size() > 2 ? "one of " : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += names.size() == 2 ? " or " : ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

}  // namespace

bool Reader::fail(std::string message, Anchor anchor) {
  message_ = std::move(message);
  anchor_ = anchor;
  // Steps unwound for an earlier failure belong to another position. If they stayed, unwind would
  // add the new ones behind them and path() would mix the two.
  steps_.clear();
  return false;
}

// The number 5 where a string belongs gives "invalid type: integer `5`, expected a string",
// anchored past the 5. An array there is named only "sequence" and anchored at its opening
// bracket.
bool Reader::invalid_type(const boost::json::value& found, std::string_view expected) {
  return fail("invalid type: " + describe(found, *this) + ", expected " + std::string(expected),
              is_container(found) ? Anchor::open : Anchor::end);
}

// Differs from invalid_type in its lead, which without_found_values also looks for, and in its
// anchor, which is the end for containers too.
bool Reader::invalid_value(const boost::json::value& found, std::string_view expected) {
  return fail("invalid value: " + describe(found, *this) + ", expected " + std::string(expected), Anchor::end);
}

bool Reader::missing_field(std::string_view name) {
  return fail("missing field `" + std::string(name) + "`", Anchor::end);
}

bool Reader::invalid_length(std::size_t found, std::string_view expected) {
  return fail("invalid length " + std::to_string(found) + ", expected " + std::string(expected), Anchor::end);
}

bool Reader::trailing_characters() {
  return fail(std::string(TRAILING_CHARACTERS), Anchor::open);
}

bool Reader::unknown_variant(std::string_view found, std::span<const std::string_view> expected) {
  return fail("unknown variant `" + std::string(found) + "`, expected " + one_of(expected), Anchor::end);
}

bool Reader::no_untagged_match(std::string_view enum_name) {
  return fail("data did not match any variant of untagged enum " + std::string(enum_name), Anchor::end);
}

bool Reader::duplicate(std::string_view name) {
  return fail(duplicate_field(name), Anchor::end);
}

// Works in place and recurses through array elements and the members that stay. The value of an
// erased member goes with it unvisited, and scalars are left alone.
void drop_repeats(boost::json::value& value) {
  if (boost::json::array* items = value.if_array()) {
    for (boost::json::value& e : *items) drop_repeats(e);
  } else if (boost::json::object* members = value.if_object()) {
    // stable_erase returns the member after the erased one, so the iterator is advanced only in
    // the branch that keeps a member. An increment in the loop header would skip a member after
    // each erasure.
    for (auto it = members->begin(); it != members->end();) {
      if (!repeated_key(it->key()).empty()) {
        it = members->stable_erase(it);  // keeps the order of the others
      } else {
        drop_repeats(it->value());
        ++it;
      }
    }
  }
}

std::string duplicate_field(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}

std::string at_line_column(std::size_t line, std::size_t column) {
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The steps key "items", index 2, key "name" give " at items[2].name". An empty path, a failure at
// the top value, adds nothing. Keys are written as they are, so one that holds a dot looks like
// two steps.
std::string at_path(const std::vector<PathStep>& path) {
  if (path.empty()) return {};
  std::string out = " at ";
  bool first = true;
  for (const PathStep& step : path) {
    if (step.is_key) {
      if (!first) out += '.';
      out += step.key;
    } else {
      out += '[' + std::to_string(step.index) + ']';
    }
    first = false;
  }
  return out;
}

}  // namespace kovraplus::json::detail

namespace kovraplus::json {

// Keeps the kind of a found value but not its content: "invalid type: string "abc", expected a
// boolean" becomes "invalid type: string, expected a boolean". A position suffix after that stays,
// and messages of other shapes come back unchanged.
std::string without_found_values(std::string_view message) {
  // The found value stands between the lead and ", expected"; what follows names only types, record
  // members and positions, so the last ", expected" is the one the reader wrote.
  for (std::string_view lead : {std::string_view("invalid type: "), std::string_view("invalid value: ")}) {
    if (!message.starts_with(lead)) continue;
    const std::size_t expected = message.rfind(", expected ");
    // Without this check the subtraction below could wrap around. Breaking out leads to the
    // unchanged return at the end.
    if (expected == std::string_view::npos || expected < lead.size()) break;
    const std::string_view found = message.substr(lead.size(), expected - lead.size());
    // Only these kinds are followed by a value in describe. "null", "sequence" and "map" match
    // none of them and leave the message as it is.
    for (std::string_view kind : {"floating point", "integer", "string", "boolean"}) {
      if (found.starts_with(kind)) return std::string(lead) + std::string(kind) + std::string(message.substr(expected));
    }
    break;
  }
  const std::string_view variant = "unknown variant `";
  if (message.starts_with(variant)) {
    const std::size_t expected = message.rfind("`, expected ");
    // An empty variant name puts the closing backtick exactly at variant.size(), hence >= rather
    // than >.
    if (expected != std::string_view::npos && expected >= variant.size()) {
      // The + 1 drops the closing backtick: "unknown variant `x`, expected `a` or `b`" becomes
      // "unknown variant, expected `a` or `b`".
      return "unknown variant" + std::string(message.substr(expected + 1));
    }
  }
  return std::string(message);
}

}  // namespace kovraplus::json

namespace kovraplus::json::detail {

std::string_view syntax_message(Syntax fault) {
  switch (fault) {
    case Syntax::eof_value:
      return "EOF while parsing a value";
    case Syntax::eof_list:
      return "EOF while parsing a list";
    case Syntax::eof_object:
      return "EOF while parsing an object";
    case Syntax::eof_string:
      return "EOF while parsing a string";
    case Syntax::trailing_characters:
      return TRAILING_CHARACTERS;
    case Syntax::trailing_comma:
      return "trailing comma";
    case Syntax::expected_value:
      return "expected value";
    case Syntax::expected_ident:
      return "expected ident";
    case Syntax::expected_list_comma:
      return "expected `,` or `]`";
    case Syntax::expected_object_comma:
      return "expected `,` or `}`";
    case Syntax::expected_colon:
      return "expected `:`";
    case Syntax::key_must_be_string:
      return "key must be a string";
    case Syntax::invalid_number:
      return "invalid number";
    case Syntax::number_out_of_range:
      return "number out of range";
    case Syntax::invalid_escape:
      return "invalid escape";
    case Syntax::lone_surrogate:
      return "lone leading surrogate in hex escape";
    case Syntax::control_character:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Syntax::invalid_unicode:
      return "invalid unicode code point";
    case Syntax::recursion_limit:
      return "recursion limit exceeded";
  }
  // The switch has no default, so a compiler can warn when a new enumerator lacks its text. This
  // line answers only for a value outside the enumerators.
  return "expected value";
}

}  // namespace kovraplus::json::detail
