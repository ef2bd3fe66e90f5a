// Small text helpers of the store.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "common/text.h"

namespace kovraplus::store {

using text::is_valid_utf8;

// A signed decimal: an optional "+" or "-", then one or more digits, within the range of T.
template <class T>
std::optional<T> parse_decimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate toward the sign so the most negative value fits.
  T value = 0;
  for (char ch : s) {
    if (ch < '0' || ch > '9') return std::nullopt;
    T digit = static_cast<T>(ch - '0');
    if (negative) {
      if (value < (std::numeric_limits<T>::min() + digit) / 10) return std::nullopt;
      value = static_cast<T>(value * 10 - digit);
    } else {
      if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
      value = static_cast<T>(value * 10 + digit);
    }
  }
  return value;
}

}  // namespace kovraplus::store
