// JSON text writing: numbers, strings and whole boost::json values. Boost.JSON's own serializer writes
// 1.0 as "1E0", so the project writes its numbers here.
#include "json/codec.h"
#include "json/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace kovraplus::json {

namespace detail {

namespace {

// Plain notation for decimal exponents in [PLAIN_MIN_EXPONENT, PLAIN_MAX_EXPONENT], exponent
// notation ("1e+16", "2.5e-7") outside.
constexpr int PLAIN_MIN_EXPONENT = -5;
// Both limits are inclusive: 1e15 is written "1000000000000000.0" and 1e16 "1e+16"; 1e-5 is
// written "0.00001" and 1e-6 "1e-6".
constexpr int PLAIN_MAX_EXPONENT = 15;

// `scientific` is std::to_chars' shortest round-trip text in scientific form: "-d.ddde+XX".
void append_shortest(std::string& out, std::string_view scientific) {
  if (scientific.front() == '-') {
    out += '-';
    scientific.remove_prefix(1);
  }
  std::size_t e = scientific.find('e');
  // Skips the 'e' and the sign, which to_chars writes even for positive exponents. from_chars
  // refuses a leading '+', so the sign is applied separately below.
  std::string_view exponent_text = scientific.substr(e + 2);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  if (scientific[e + 1] == '-') exponent = -exponent;

  // The shortest round-trip text of a double has at most 17 significant digits, so 32 bytes are
  // enough.
  char digit_buf[32];  // significant digits without the point
  std::size_t count = 0;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digit_buf[count++] = c;
  }
  std::string_view digits(digit_buf, count);

  if (exponent < PLAIN_MIN_EXPONENT || exponent > PLAIN_MAX_EXPONENT) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    // to_chars pads the exponent to two digits, so "2.5e-07" has to lose a zero to become
    // "2.5e-7". Exponent 0 is in the plain range and never gets here, so a nonzero digit is always
    // found.
    out += exponent_text.substr(exponent_text.find_first_not_of('0'));
    return;
  }
  if (exponent < 0) {
    out += "0.";
    // The first digit stands at decimal place -exponent. For 2.5e-3 the digits "25" follow two
    // zeros, which gives "0.0025".
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  // Digits before the point: exponent 2 makes it 3, so "12345" becomes "123.45" and "1" is padded
  // to "100.0". The added ".0" keeps a whole number recognizable as floating point; zero becomes
  // "0.0".
  std::size_t integral = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= integral) {
    out += digits;
    out.append(integral - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, integral);
    out += '.';
    out += digits.substr(integral);
  }
}

// A template so that to_chars sees the original type: 0.1f is written "0.1", while the same value
// converted to double first would give "0.10000000149011612". NaN and the infinities have no JSON
// form and become null.
template <class F>
void append_floating(std::string& out, F value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  append_shortest(out, std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

constexpr char HEX[] = "0123456789abcdef";

}  // namespace

void append_double(std::string& out, double value) {
  append_floating(out, value);
}

void append_float(std::string& out, float value) {
  append_floating(out, value);
}

// Converts through the shortest decimal text, so 0.1f becomes the double 0.1 rather than
// 0.10000000149011612, and append_double then writes the digits append_float would. Non-finite
// values skip the text and are cast.
double widen_float(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  double wide = 0;
  std::from_chars(buf, end, wide);
  return wide;
}

void append_int(std::string& out, long long value) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

void append_uint(std::string& out, unsigned long long value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

// The bytes that end a run of plain text: control characters, '"', '\\', and 0xE2, which may
// begin U+2028 or U+2029.
constexpr auto SPECIAL = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = t['\\'] = t[0xE2] = true;
  return t;
}();

namespace {

// Whether U+2028 or U+2029 starts at byte i.
bool line_separator_at(std::string_view text, std::size_t i) {
  // The bound is tested first, so a text cut off after 0xE2 or 0xE2 0x80 is not read past its end.
  return i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80' &&
         (text[i + 2] == '\xA8' || text[i + 2] == '\xA9');
}

}  // namespace

// Copies stretches without escapes in one append each and stops only at SPECIAL bytes. Other
// bytes, including the rest of UTF-8, pass through unchanged. string_size computes the length of
// this output, so a change to the escapes here has to be made there too.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t run = 0;  // start of the pending run of characters that need no escape
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!SPECIAL[c]) continue;
    // U+2028 and U+2029 are escaped too, so the text can stand inside a script as it is.
    const bool line_separator = line_separator_at(text, i);
    // Another character that starts with 0xE2, such as the euro sign (E2 82 AC), stays in the
    // pending run.
    if (c == 0xE2 && !line_separator) continue;
    out.append(text, run, i - run);
    if (line_separator) {
      out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // Together with the loop's own increment this passes all three bytes of the separator, and
      // the next run starts right behind them.
      i += 2;
      run = i + 1;
      continue;
    }
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Only control characters below 0x20 without a short form arrive here, so the first two
        // hex digits are always 00: byte 0x1f ends in "001f".
        out += "\\u00";
        out += HEX[c >> 4];
        out += HEX[c & 0xf];
    }
  }
  // Writes what follows the last escape. When the text ends with an escape, run equals its size
  // and nothing is added.
  out.append(text, run);
  out += '"';
}

// The line separators stand unescaped in valid JSON, but not in a script.
void append_escaped(std::string& out, std::string_view escaped) {
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = escaped.find('\xE2'); i != std::string_view::npos; i = escaped.find('\xE2', i + 1)) {
    if (!line_separator_at(escaped, i)) continue;
    // Existing escapes are plain ASCII, so none can contain the 0xE2 found here, and they are
    // copied as they stand.
    out.append(escaped, run, i - run);
    out += escaped[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
    i += 2;
    run = i + 1;
  }
  out.append(escaped, run);
  out += '"';
}

// The exact length append_escaped adds: two quotes, plus 3 for each line separator, whose three
// bytes become a six-character escape.
std::size_t escaped_size(std::string_view escaped) {
  std::size_t size = escaped.size() + 2;
  for (std::size_t i = escaped.find('\xE2'); i != std::string_view::npos; i = escaped.find('\xE2', i + 1)) {
    if (line_separator_at(escaped, i)) {
      size += 3;
      i += 2;
    }
  }
  return size;
}

// The exact length append_string adds, quotes included. The four characters a, quote, b, newline
// count 4 + 2 + 1 + 1 = 8.
std::size_t string_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (!SPECIAL[c]) continue;
    if (c == 0xE2) {
      // "\u2028" stands for three bytes.
      if (line_separator_at(text, i)) {
        size += 3;
        i += 2;
      }
      continue;
    }
    const bool short_form = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
    size += short_form ? 1 : 5;
  }
  return size;
}

// An upper bound, not the exact length: 5 covers "false", and each element or member counts a
// comma, though the last has none. For [null,true] it gives 2 + 6 + 6 = 14, while the text has 11
// characters.
std::size_t value_size_bound(const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::null:
    case boost::json::kind::bool_:
      return 5;
    case boost::json::kind::int64:
    case boost::json::kind::uint64:
    case boost::json::kind::double_:
      return NUMBER_SIZE_BOUND;
    case boost::json::kind::string:
      return string_size(std::string_view(value.get_string().data(), value.get_string().size()));
    case boost::json::kind::array: {
      std::size_t size = 2;
      for (const boost::json::value& e : value.get_array()) size += value_size_bound(e) + 1;
      return size;
    }
    case boost::json::kind::object: {
      std::size_t size = 2;
      for (const auto& m : value.get_object()) size += string_size(m.key()) + 2 + value_size_bound(m.value());
      return size;
    }
  }
  return 0;
}

namespace {

// Members of the objects being written in key order, innermost last; each object sorts its own
// stretch at the end and leaves it when done.
using MemberStack = std::vector<const boost::json::key_value_pair*>;

// One walk serves both orders. `members` is used only when Sorted is true and must not be null
// then; the unsorted walk just hands its null pointer down.
template <bool Sorted>
void append_any(std::string& out, const boost::json::value& value, MemberStack* members) {
  switch (value.kind()) {
    case boost::json::kind::null:
      out += "null";
      return;
    case boost::json::kind::bool_:
      out += value.get_bool() ? "true" : "false";
      return;
    case boost::json::kind::int64:
      append_int(out, value.get_int64());
      return;
    case boost::json::kind::uint64:
      append_uint(out, value.get_uint64());
      return;
    case boost::json::kind::double_:
      append_double(out, value.get_double());
      return;
    case boost::json::kind::string:
      append_string(out, std::string_view(value.get_string().data(), value.get_string().size()));
      return;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const boost::json::value& e : value.get_array()) {
        if (!first) out += ',';
        first = false;
        append_any<Sorted>(out, e, members);
      }
      out += ']';
      return;
    }
    case boost::json::kind::object: {
      out += '{';
      auto member = [&](const boost::json::key_value_pair& m, bool first) {
        if (!first) out += ',';
        append_string(out, m.key());
        out += ':';
        append_any<Sorted>(out, m.value(), members);
      };
      const auto& object = value.get_object();
      if constexpr (Sorted) {
        // Everything below start belongs to enclosing objects still being written. A nested object
        // appends behind it, sorts only its own stretch and cuts the vector back to start, so the
        // outer loop finds its pointers untouched and the capacity is reused.
        const std::size_t start = members->size();
        for (const auto& m : object) members->push_back(&m);
        auto by_key = [](const boost::json::key_value_pair* a, const boost::json::key_value_pair* b) {
          // Keys compare byte by byte, so "Z" comes before "a". Keys are unique within an object,
          // so the unstable sort still gives one definite order.
          return a->key() < b->key();
        };
        std::sort(members->begin() + static_cast<std::ptrdiff_t>(start), members->end(), by_key);
        // By index: the nested objects push onto the same vector.
        for (std::size_t k = start; k < start + object.size(); ++k) member(*(*members)[k], k == start);
        members->resize(start);
      } else {
        bool first = true;
        for (const auto& m : object) {
          member(m, first);
          first = false;
        }
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void append_value(std::string& out, const boost::json::value& value) {
  append_any<false>(out, value, nullptr);
}

}  // namespace detail

// expected_size only reserves memory. Too small a value costs reallocations but does not cut the
// text.
std::string write(const boost::json::value& value, std::size_t expected_size) {
  std::string out;
  out.reserve(expected_size);
  detail::append_value(out, value);
  return out;
}

// Sorts in place at every depth, and array elements keep their order. Unlike write_sorted, it
// changes the value itself.
void sort_members(boost::json::value& value) {
  if (auto* array = value.if_array()) {
    for (boost::json::value& e : *array) sort_members(e);
    return;
  }
  auto* object = value.if_object();
  if (object == nullptr) return;
  std::vector<boost::json::key_value_pair*> members;
  members.reserve(object->size());
  for (auto& m : *object) {
    sort_members(m.value());
    members.push_back(&m);
  }
  std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->key() < b->key(); });
  // Uses the storage of the old object, so the values and then the whole object can be moved.
  // Boost.JSON copies instead when the storages differ.
  boost::json::object sorted(object->storage());
  sorted.reserve(members.size());
  // The pointers and keys still refer to the old object, which has to stay alive until this loop
  // is done; its values are left moved-from and are replaced by the assignment below.
  for (auto* m : members) sorted.emplace(m->key(), std::move(m->value()));
  *object = std::move(sorted);
}

// Leaves the value untouched, since only pointers to its members are sorted. One stack serves the
// whole walk.
std::string write_sorted(const boost::json::value& value, std::size_t expected_size) {
  std::string out;
  out.reserve(expected_size);
  detail::MemberStack members;
  detail::append_any<true>(out, value, &members);
  return out;
}

}  // namespace kovraplus::json
