/*
 * Exercises the text primitives that decoding builds on: cutting text at a separator, reading
 * floats and unsigned integers, and trimming Unicode white space. Each test feeds fixed inputs to
 * its function and compares exact results, with no state shared between tests. A number that
 * cannot be read comes back as an empty optional, so refusals are checked through has_value() and
 * kept apart from legitimate zeros, infinities and NaN.
 */
#include "stream/decode/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kovraplus::stream::decode {
namespace {

TEST(SplitFields, KeepsEveryPieceIncludingEmptyOnes) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_fields("a||b", '|'), (V{"a", "", "b"}));
  // The piece count is the separator count plus one, so empty text still yields one empty piece.
  EXPECT_EQ(split_fields("", '|'), (V{""}));
  EXPECT_EQ(split_fields("|", '|'), (V{"", ""}));
  EXPECT_EQ(split_fields("5#10#3", '#'), (V{"5", "10", "3"}));
  EXPECT_EQ(split_fields("a#b", '|'), (V{"a#b"}));
}

TEST(ReadDecimalFloat, AcceptsTheDecimalGrammarOnly) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  };
  // Magnitudes outside the double range are accepted: 1e400 becomes infinity and 1e-400 becomes 0.
  for (Case c : {Case{"1", 1}, {"+1", 1}, {"-1.5", -1.5}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000},
                 {"1E-3", 0.001}, {"2.5e+2", 250}, {"inf", inf}, {"INF", inf}, {"-Infinity", -inf},
                 {"+infinity", inf}, {"1e400", inf}, {"-1e400", -inf}, {"1e-400", 0},
                 {"0000000000000000000000000000001", 1}, {"179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000", inf}}) {
    std::optional<double> v = read_decimal_float(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
  }
  // NaN compares unequal even to itself, so these texts need isnan instead of a row in the table
  // above.
  for (const char* text : {"nan", "NaN", "-nan", "NAN"}) {
    std::optional<double> v = read_decimal_float(text);
    ASSERT_TRUE(v.has_value()) << text;
    EXPECT_TRUE(std::isnan(*v)) << text;
  }
  // The whole text must match the grammar. strtod alone would accept the leading blank, the
  // hexadecimal form and nan(1).
  for (const char* bad : {"", " 1", "1 ", "0x10", "1e", "e5", ".", "+", "-", "nan(1)", "1,5", "1.2.3",
                          "++1", "+-1", "infinit", "infx", "1e+", "１", "1_000"}) {
    EXPECT_FALSE(read_decimal_float(bad).has_value()) << bad;
  }
}

TEST(ReadUnsigned, DigitsWithOptionalPlusWithinRange) {
  EXPECT_EQ(read_unsigned_u64("+5"), 5u);
  EXPECT_EQ(read_unsigned_u64("18446744073709551615"), 18446744073709551615u);
  EXPECT_EQ(read_unsigned_u32("4294967295"), 4294967295u);
  for (const char* bad : {"18446744073709551616", "-1", "1.5", "", "+", " 1", "1 ", "++1", "0x1", "1e3"}) {
    EXPECT_FALSE(read_unsigned_u64(bad).has_value()) << bad;
  }
  // 4294967296 is 2^32, which fits 64 bits; truncating it to 32 bits would give 0.
  EXPECT_FALSE(read_unsigned_u32("4294967296").has_value());
}

TEST(TrimWhiteSpace, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim_white_space(" \t a b \r\n"), "a b");
  EXPECT_EQ(trim_white_space("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break space, ideographic space
  EXPECT_EQ(trim_white_space("\xE2\x80\x83x\xE2\x80\xA9"), "x");  // em space, paragraph separator
  EXPECT_EQ(trim_white_space("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not white space
  EXPECT_EQ(trim_white_space("   "), "");
  // 0xC2 starts the two-byte no-break space, but without its second byte it must not be trimmed.
  EXPECT_EQ(trim_white_space("\xC2"), "\xC2");  // a cut sequence stays
}

}  // namespace
}  // namespace kovraplus::stream::decode
