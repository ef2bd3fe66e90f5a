/*
 * Pins the exact text the JSON writer gives for floating-point numbers, integers and strings.
 * Expected texts are compared with encode and, for doubles, also with write on a
 * boost::json::value; finite doubles and an escaped string are decoded again to show that nothing
 * is lost.
 */
#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kovraplus::json {
namespace {

struct DoubleCase {
  double value;
  const char* text;
};

// The switch to exponents falls between 0.00001 and 1e-6 at the low end and at 1e16 at the top:
// 9999999999999998.0 is still written plainly. Whole doubles keep their .0 so that they stay
// reals, and NaN and the infinities, which JSON lacks, become null.
TEST(NumberWriter, DoublesInShortestRoundTripForm) {
  const DoubleCase cases[] = {
      {0.00001, "0.00001"},
      {2.5e-7, "2.5e-7"},
      {1.0, "1.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e-7, "1e-7"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {123456.789, "123456.789"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {-1.5, "-1.5"},
      {-2.5e-7, "-2.5e-7"},
      {-1e16, "-1e+16"},
      {-7000.0, "-7000.0"},
      {1500.0, "1500.0"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {12.5, "12.5"},
      {1e15, "1000000000000000.0"},
      {1.2345e20, "1.2345e+20"},
      {1.2345678901234568e17, "1.2345678901234568e+17"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      {0.000123, "0.000123"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(encode(c.value), c.text) << "value " << c.value;
    EXPECT_EQ(write(boost::json::value(c.value)), c.text) << "value " << c.value;
    if (std::isfinite(c.value)) {
      // What is written reads back to the same double.
      auto back = decode<double>(c.text);
      ASSERT_TRUE(back) << c.text;
      // 0.0 equals -0.0, so the sign needs a check of its own.
      EXPECT_EQ(std::signbit(*back), std::signbit(c.value));
      EXPECT_EQ(*back, c.value) << c.text;
    }
  }
}

// Widened to double, 0.1f would print as 0.10000000149011612, so the digits have to be chosen at
// float precision on both routes.
TEST(NumberWriter, FloatsUseTheirOwnShortestDigits) {
  EXPECT_EQ(encode(0.1f), "0.1");
  EXPECT_EQ(encode(1e16f), "1e+16");
  EXPECT_EQ(encode(std::numeric_limits<float>::max()), "3.4028235e+38");
  EXPECT_EQ(encode(-2.5f), "-2.5");
  EXPECT_EQ(encode(std::numeric_limits<float>::quiet_NaN()), "null");
  // A float member gives the same text through a value as written directly.
  EXPECT_EQ(write(to_value(0.1f)), "0.1");
}

TEST(NumberWriter, IntegersAndValuesKeepTheirKind) {
  EXPECT_EQ(encode(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(encode(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(encode(std::uint8_t{255}), "255");
  EXPECT_EQ(encode(std::int8_t{-128}), "-128");

  // Integers stay integers, reals take the shortest form, object members keep their order.
  auto v = parse(R"({"z":1,"a":1.0,"m":[2.0,1E0,1e16,-0,18446744073709551615,-5],"s":null,"t":true})");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(write(*v), R"({"z":1,"a":1.0,"m":[2.0,1.0,1e+16,0,18446744073709551615,-5],"s":null,"t":true})");
}

// The slash, 0x7f and UTF-8 sequences go out raw. The explicit length 3 in the last check keeps
// the NUL inside the string, where a plain literal would end.
TEST(StringWriter, EscapesWhatJsonRequiresAndNothingElse) {
  std::string text = "q\"\\/\b\f\n\r\t";
  text += '\x01';
  text += '\x1f';
  text += "\x7f \xc3\xa9 \xe2\x82\xac";
  EXPECT_EQ(encode(text), "\"q\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xc3\xa9 \xe2\x82\xac\"");
  auto back = decode<std::string>(encode(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, text);
  EXPECT_EQ(encode(std::string("a\0b", 3)), "\"a\\u0000b\"");
}

}  // namespace
}  // namespace kovraplus::json
