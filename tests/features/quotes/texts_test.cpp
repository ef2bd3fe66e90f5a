// The two texts the feature reads itself: the trade book by price (segments of price#volume#frequency
// items joined by price) and the suspended-stock file.
#include <string>
#include <vector>

#include "features/quotes/commands.h"
#include "features/quotes/records.h"
#include "support/feature_test.h"

namespace kovraplus::quotes::testing {
namespace {

using kovraplus::test::FakeResponse;
using QuotesTest = kovraplus::test::FeatureTest<&commands>;

// Checks the two text parsers directly with tables of input and expected records, then checks the
// commands built on them through a fake gateway. Trade-book text passes through two stages:
// parse_trade_book_pairs reads the items of one segment, and trade_book_by_price merges the
// segments into one row per price. The suspended list is a plain filter over lines. Neither parser
// reports an error: what it can't read is skipped, so an unusable body gives an empty result. In
// the command tests the gateway's answer must be set before the call that reads it.
TEST(TradeBookPairs, ItemsAreReadStrictlyAndMalformedOnesSkipped) {
  struct Case {
    const char* body;
    TradeBookPairs pairs;
  };
  // A later item of the same price replaces the earlier one, so of the four items at 100 in the
  // third case only 8 and 2 remain. The expected lists are in ascending price. White space,
  // including the three-byte ideographic space, is trimmed around an item, but a blank inside a
  // field loses that item. A field is a whole signed 64-bit number: 9223372036854775807 is kept,
  // and one more is skipped instead of wrapping.
  const Case cases[] = {
      {"100#5#3|101#2#1", {{100, 5, 3}, {101, 2, 1}}},
      {"101#2#1|100#5#3|101#4#4", {{100, 5, 3}, {101, 4, 4}}},
      {"100#5#3|100#7#9|100#1#1|99#0#0|100#8#2", {{99, 0, 0}, {100, 8, 2}}},
      {"", {}},
      {"|||", {}},
      {" \t100#5#3\r\n| 101#1#1\xe3\x80\x80", {{100, 5, 3}, {101, 1, 1}}},
      {"100# 5#3|101#1#1", {{101, 1, 1}}},
      {"100#5|100#5#3#1|100##3|102#1#1", {{102, 1, 1}}},
      {"+100#-5#+3", {{100, -5, 3}}},
      {"+#1#1|-#1#1", {}},
      {"9223372036854775807#1#1|9223372036854775808#1#1", {{9223372036854775807, 1, 1}}},
      {"-9223372036854775808#1#1", {{INT64_MIN, 1, 1}}},
      {"100#1.5#1|10a#1#1|7#1#1", {{7, 1, 1}}},
      {"12345678901234567890#1#1", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_trade_book_pairs(c.body), c.pairs) << c.body;
  }
}

// Flattens a book to one line so that a whole case compares as text. Each price gives eleven
// numbers: price, total lot and frequency, buy and sell lot, buy and sell frequency, then lot and
// frequency for PRE and for POST.
std::string rows(const TradeBookPriceResponse& book) {
  std::string out;
  for (const HistoryPrice& h : book.histories) {
    for (std::int64_t v : {h.price, h.totalLot, h.totalFreq, h.buyLot, h.sellLot, h.buyFreq, h.sellFreq, h.preLot,
                           h.preFreq, h.postLot, h.postFreq}) {
      out += std::to_string(v) + " ";
    }
    out += "| ";
  }
  return out;
}

TEST(TradeBookByPrice, SegmentsAreJoinedByPriceHighestFirst) {
  struct Case {
    const char* text;
    const char* rows;
  };
  // A lot is 100 units of volume, rounded down, and the total is divided after adding. Buying 250
  // and selling 150 at 1000 gives 2 and 1 lots but a total of 4, because 400 is divided at once. A
  // volume of 50 gives 0 lots, yet its row stays and its frequency counts. In the last case price
  // 7 joins S with 300#3 and POST with 100#1, hence 4 lots and a frequency of 4.
  const Case cases[] = {
      {"", ""},
      {"<html>error</html>", ""},
      {"POST:1005#50#1", "1005 0 1 0 0 0 0 0 0 0 1 | "},
      // Only the later segment of a tag counts, even an empty one.
      {"B:1000#500#3-S:1000#100#1-B:", "1000 1 1 0 1 0 1 0 0 0 0 | "},
      {"B:1000#100#1|1000#300#2", "1000 3 2 3 0 2 0 0 0 0 0 | "},
      // White space before a tag, or a lower-case tag, loses the segment; around items it does no harm.
      {"\nB:1000#100#1-s:990#100#1-S: 995#200#2 \n", "995 2 2 0 2 0 2 0 0 0 0 | "},
      // A minus sign ends the segment, leaving an item of two fields.
      {"B:1000#-100#1", ""},
      {"B:1000#250#3-S:1000#150#2", "1000 4 5 2 1 3 2 0 0 0 0 | "},
      {"B:995#100#1|1000#100#1|0#100#1", "1000 1 1 1 0 1 0 0 0 0 0 | 995 1 1 1 0 1 0 0 0 0 0 | 0 1 1 1 0 1 0 0 0 0 0 | "},
      // Prices of some tables only, interleaved.
      {"POST:7#100#1|3#100#1-PRE:5#200#2-S:7#300#3|1#100#1-B:6#100#1",
       "7 4 4 0 3 0 3 0 0 1 1 | 6 1 1 1 0 1 0 0 0 0 0 | 5 2 2 0 0 0 0 2 2 0 0 | 3 1 1 0 0 0 0 0 0 1 1 | 1 1 1 0 1 0 1 0 0 0 0 | "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rows(trade_book_by_price(c.text)), c.rows) << c.text;
  }
}

TEST_F(QuotesTest, TradeBookByPriceAnswersTheWorkedExample) {
  gateway.on("GET", "/kp-mi-util/v1/kovrami",
             FakeResponse::text(200, "B:1000#250#3|995#100#1-S:1000#150#2-PRE:995#300#4-POST:1005#50#1"));
  auto answer = call("get_trade_book_type_price", R"({"stockCode":"BBCA"})");
  EXPECT_TRUE(answer.ok);
  // The whole text is compared, so member order counts too. At 995 the buy volume of 100 and the
  // PRE volume of 300 make 4 lots, with a frequency of 1 + 4 = 5. The summary agrees with the
  // rows: 0 + 4 + 4 = 8 lots and 1 + 5 + 5 = 11 in frequency.
  EXPECT_EQ(answer.json,
            R"({"histories":[)"
            R"({"price":1005,"totalLot":0,"totalFreq":1,"buyLot":0,"sellLot":0,"buyFreq":0,"sellFreq":0,"preLot":0,"preFreq":0,"postLot":0,"postFreq":1},)"
            R"({"price":1000,"totalLot":4,"totalFreq":5,"buyLot":2,"sellLot":1,"buyFreq":3,"sellFreq":2,"preLot":0,"preFreq":0,"postLot":0,"postFreq":0},)"
            R"({"price":995,"totalLot":4,"totalFreq":5,"buyLot":1,"sellLot":0,"buyFreq":1,"sellFreq":0,"preLot":3,"preFreq":4,"postLot":0,"postFreq":0}],)"
            R"("summary":{"totalLot":8,"totalFreq":11,"totalBuyLot":3,"totalSellLot":1,"totalBuyFreq":4,"totalSellFreq":2,"totalPreLot":3,"totalPreFreq":4,"totalPostLot":0,"totalPostFreq":1}})");

  // Any status's body is read; one without segments is an empty book.
  gateway.on("GET", "/kp-mi-util/v1/kovrami", FakeResponse::json(500, R"({"error":"x"})"));
  answer = call("get_trade_book_type_price", R"({"stockCode":"BBCA"})");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json,
            R"({"histories":[],"summary":{"totalLot":0,"totalFreq":0,"totalBuyLot":0,"totalSellLot":0,"totalBuyFreq":0,"totalSellFreq":0,"totalPreLot":0,"totalPreFreq":0,"totalPostLot":0,"totalPostFreq":0}})");
}

TEST(SuspendedCodes, LinesEndingInTheRegularBoardSuffix) {
  struct Case {
    const char* text;
    std::vector<std::string> codes;
  };
  // Lines are trimmed first, no-break and em spaces included, and must then end in an upper-case
  // -RG. One suffix is cut, so DDDD-RG-RG gives DDDD-RG, and a bare -RG gives an empty code.
  // Repeated codes are kept once, at their first place. The literal before FFFF is split because a
  // hex escape takes in every hex digit after it, and F is one.
  const Case cases[] = {
      {"AAAA-RG\r\nBBBB-TN\r\n  CCCC-RG \t\r\nAAAA-RG\r\n\r\n", {"AAAA", "CCCC"}},
      {"aaaa-rg\nDDDD-RG-RG\n-RG\n-RG\nE E-RG", {"DDDD-RG", "", "E E"}},
      {"", {}},
      {"<html>404</html>", {}},
      {"\xc2\xa0" "FFFF-RG\xe2\x80\x83", {"FFFF"}},
      {"GGGG-RG\nHHHH-RG", {"GGGG", "HHHH"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(suspended_codes(c.text), c.codes) << c.text;
  }
}

TEST_F(QuotesTest, SuspendedListAnswersTheCodesOfTheFileOfAnyStatus) {
  gateway.on("GET", "/kp-mi-util/v1/readfile", FakeResponse::text(200, "AAAA-RG\r\nBBBB-TN\r\n  CCCC-RG  \r\nAAAA-RG\r\n"));
  auto answer = call("get_suspend_stock_list", "{}");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, R"(["AAAA","CCCC"])");
  // Setting the same method and path again replaces the earlier answer. No line of the HTML page
  // ends in the suffix, so the page receives an empty list and not an error.
  gateway.on("GET", "/kp-mi-util/v1/readfile", FakeResponse::html(404, "<h1>Not Found</h1>"));
  answer = call("get_suspend_stock_list", "{}");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "[]");
}

}  // namespace
}  // namespace kovraplus::quotes::testing
