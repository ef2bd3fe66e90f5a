// Reading the compact text forms of the stream: field splitting and the strict number readers.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace kovraplus::stream::decode {

// The pieces between the separators, all of them in order, empty ones included ("a||b" gives a, "" and
// b; an empty text gives one empty piece). The views point into `text`.
std::vector<std::string_view> split_fields(std::string_view text, char separator);

// The same into a caller-owned buffer, which is cleared first; for the hot paths.
void split_fields_into(std::string_view text, char separator, std::vector<std::string_view>& out);

// A decimal floating-point number: an optional sign, then digits with an optional "." and further
// digits (at least one digit in all) and an optional exponent ("e"/"E", optional sign, digits), or one
// of inf, infinity, nan in any letter case. Nothing else, no spaces, no hexadecimal. A value beyond
// the range of a double reads as an infinity, one below it as zero.
// The failure reason is one fixed text, INVALID_FLOAT.
std::optional<double> read_decimal_float(std::string_view text);
inline constexpr std::string_view INVALID_FLOAT = "invalid float literal";

// Decimal digits with an optional leading "+", within the range of T (std::uint64_t or std::uint32_t).
std::optional<std::uint64_t> read_unsigned_u64(std::string_view text);
std::optional<std::uint32_t> read_unsigned_u32(std::string_view text);

// Trims Unicode white space (UTF-8) from both ends.
using text::trim_white_space;

}  // namespace kovraplus::stream::decode
