/*
 * Checks the helpers that put filler characters at listed positions of a text, take them out again
 * or pick out the characters standing there.
 */
#include "common/hidden_positions.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovraplus {
namespace {

TEST(HiddenPositions, FillersGoWhereTheSeriesSaysAndComeOutAgain) {
  // Positions count in the scrambled text: in "a##bcd#e" the fillers stand at 1, 2 and 6. Position
  // 40 is never reached, and "a" gets no filler at its end.
  const std::vector<std::uint32_t> series{1, 2, 6, 40};
  struct Case {
    const char* kept;
    const char* scrambled;
  } cases[] = {
      {"", ""}, {"a", "a"}, {"ab", "a##b"}, {"abcde", "a##bcd#e"}, {"abcdefgh", "a##bcd#efgh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    const std::string scrambled = insert_hidden(c.kept, "#", series);
    EXPECT_EQ(scrambled, c.scrambled);
    EXPECT_EQ(remove_hidden(scrambled, series), c.kept);
  }
  // The filler text is used in turn and starts over: X at 1, Y at 2, X again at 6.
  EXPECT_EQ(insert_hidden("abcde", "XY", series), "aXYbcdXe");
  EXPECT_EQ(remove_hidden("abcdefgh", {}), "abcdefgh");
}

TEST(HiddenPositions, PickTakesOnlyPositionsBelowTheLength) {
  const std::vector<std::uint32_t> series{1, 3, 7};
  EXPECT_EQ(pick_hidden("abcdefgh", series), "bdh");
  EXPECT_EQ(pick_hidden("abcdefg", series), "bd");
  EXPECT_EQ(pick_hidden("a", series), "");  // too short to reach the series
  EXPECT_EQ(pick_hidden("abcdefgh", {}), "");
}

TEST(HiddenPositions, SeriesMustIncreaseAndBytesBecomeCharacters) {
  EXPECT_TRUE(is_increasing(std::vector<std::uint32_t>{}));
  EXPECT_TRUE(is_increasing(std::vector<std::uint32_t>{0, 4, 9}));
  // Equal neighbours fail too; the increase must be strict.
  EXPECT_FALSE(is_increasing(std::vector<std::uint32_t>{0, 4, 4}));
  EXPECT_FALSE(is_increasing(std::vector<std::uint32_t>{5, 2}));
  EXPECT_EQ(latin1_to_utf8(std::string("a\xff\x80", 3)), "a\xc3\xbf\xc2\x80");
}

}  // namespace
}  // namespace kovraplus
