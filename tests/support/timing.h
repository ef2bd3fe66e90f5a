// One scale for every wall-clock bound of the tests. KOVRAPLUS_TEST_TIME_SCALE=3 makes every wait
// three times as long, for a loaded or slow machine or an instrumented build. The fixtures' waits
// (pump_until, wait_until, the servers' waits) scale the bounds they are given; a test's own sleeps
// and deadlines go through scaled().
#pragma once

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kovraplus::test {

inline constexpr const char* TIME_SCALE_VARIABLE = "KOVRAPLUS_TEST_TIME_SCALE";

// Read once per process; 1 when unset.
inline double time_scale() {
  static const double scale = [] {
    const char* text = std::getenv(TIME_SCALE_VARIABLE);
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (*end != '\0' || !(value > 0.0 && value <= 100.0))
      throw std::invalid_argument(std::string(TIME_SCALE_VARIABLE) + " must be a number above 0 and at most 100, not \"" +
                                  text + "\"");
    return value;
  }();
  return scale;
}

template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> bound) {
  const double ms = std::chrono::duration<double, std::milli>(bound).count() * time_scale();
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

}  // namespace kovraplus::test
