/*
 * Splits separated text and reads numbers from its fields strictly: the whole field has to match,
 * and anything else gives an absent value instead of a partial one. The readers check the grammar
 * themselves and leave the conversion to std::from_chars. For floats the check also yields a
 * decimal exponent, which settles what a value outside the range of a double becomes.
 */
#include "stream/decode/fields.h"

#include "common/text.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace kovraplus::stream::decode {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// After the sign: digits[.digits][e[sign]digits]. On success `magnitude` is the decimal
// exponent of the value's magnitude, used only when the value lies outside the range of a double.
bool is_decimal_body(std::string_view s, long long& magnitude) {
  std::size_t i = 0, n = s.size();
  std::size_t int_digits = 0, frac_digits = 0;
  long long first_nonzero = 0;  // decimal exponent of the first non-zero digit
  bool seen_nonzero = false;
  while (i < n && is_digit(s[i])) {
    if (!seen_nonzero && s[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++first_nonzero;
    ++int_digits, ++i;
  }
  // Exponent of the leading non-zero digit: "123.4" gives 2 here, while "0.005" is settled in the
  // fraction below as -3.
  long long lead = seen_nonzero ? first_nonzero - 1 : 0;
  if (i < n && s[i] == '.') {
    ++i;
    long long pos = 0;
    while (i < n && is_digit(s[i])) {
      --pos;
      if (!seen_nonzero && s[i] != '0') {
        seen_nonzero = true;
        lead = pos;
      }
      ++frac_digits, ++i;
    }
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "e5" do
  // not.
  if (int_digits + frac_digits == 0) return false;
  long long exponent = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == n) return false;
    while (i < n && is_digit(s[i])) {
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');  // saturates far beyond any double
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  if (i != n) return false;
  // A zero has no leading digit; the minimum keeps it from looking large, whatever its exponent.
  magnitude = seen_nonzero ? lead + exponent : std::numeric_limits<long long>::min();
  return true;
}

// One leading "+" is removed because std::from_chars does not accept it. A minus sign, a space or
// a value too large for U gives nothing, such as 4294967296 for 32 bits.
template <class U>
std::optional<U> read_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
  }
  U value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Clearing keeps the vector's capacity, so a caller can reuse it from line to line. The views
// point into the text and must not outlive it.
void split_fields_into(std::string_view text, char separator, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::vector<std::string_view> split_fields(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  split_fields_into(text, separator, out);
  return out;
}

std::optional<double> read_decimal_float(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (text::iequals_ascii(body, "inf") || text::iequals_ascii(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (text::iequals_ascii(body, "nan")) {
    return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  }
  long long magnitude = 0;
  // Needed before the conversion: in "+-5" the body is "-5", which std::from_chars alone would
  // accept.
  if (!is_decimal_body(body, magnitude)) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // The same error covers values too large and too small: "1e400" has magnitude 400 and becomes
  // infinity, "1e-400" has -400 and becomes 0.
  if (ec == std::errc::result_out_of_range) {
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  // The sign is applied last, so "-0" gives negative zero.
  return negative ? -value : value;
}

std::optional<std::uint64_t> read_unsigned_u64(std::string_view text) {
  return read_unsigned<std::uint64_t>(text);
}

std::optional<std::uint32_t> read_unsigned_u32(std::string_view text) {
  return read_unsigned<std::uint32_t>(text);
}

}  // namespace kovraplus::stream::decode
