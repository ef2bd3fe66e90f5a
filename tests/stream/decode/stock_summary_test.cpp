/*
 * Checks how the stock-summary table is built and kept current. Rows are first made from a summary
 * list joined with company names and notation codes by stock code, then an order-book event
 * overwrites the live fields of one row. Prices become 64-bit integers on the way, so the tests
 * fix how fractions, infinities and NaN are converted. The last test covers reading the event text
 * that feeds the merge.
 */
#include "stream/decode/stock_summary.h"

#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kovraplus::stream::decode {
namespace {

StockSummaryData list_row(std::string code) {
  // The first bid and the first offer are the best ones; the second bid is there to show that it
  // is not used.
  return StockSummaryData{.Stock = std::move(code), .prev = 1000, .high = 1100, .open = 1000, .low = 990,
                          .last = 1050, .freq = 12, .value = 5000, .volume = 300,
                          .bid = {{1045, 7, 1}, {1040, 1, 1}}, .offer = {{1055, 3, 1}}, .change = 50,
                          .marketcap = 2.5};
}

TEST(SplitNotationCodes, TrimsPiecesAndKeepsEmptyOnes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_notation_codes("X, Y"), (V{"X", "Y"}));
  EXPECT_EQ(split_notation_codes("X,,Y"), (V{"X", "", "Y"}));
  // Empty text gives no pieces at all, while a single space gives one empty piece: the text counts
  // as empty only if it is so before trimming.
  EXPECT_EQ(split_notation_codes(""), V{});
  EXPECT_EQ(split_notation_codes(" "), (V{""}));
  EXPECT_EQ(split_notation_codes("X,"), (V{"X", ""}));
}

TEST(BuildStockSummaryRows, FillsRowsInListOrder) {
  StockMasterMap names{{"BBCA", {"Bank Central Ä", {"X", "Y"}}}};
  StockSummaryData empty_book = list_row("ZZZZ");
  empty_book.bid.clear();
  empty_book.offer.clear();
  empty_book.marketcap.reset();
  // With prev at 0 the percentage is 50 / 0, which is infinity. Row 0 has 50 / 1000 * 100 = 5.
  empty_book.prev = 0;
  auto rows = build_stock_summary_rows({list_row("BBCA"), empty_book}, names);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].companyName, "Bank Central Ä");
  EXPECT_EQ(rows[0].notationCode, (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(rows[0].changePercent, 5);
  EXPECT_EQ(rows[0].bidPrice, 1045);
  EXPECT_EQ(rows[0].bidQty, 7);
  EXPECT_EQ(rows[0].offerPrice, 1055);
  EXPECT_EQ(rows[0].marketCap, 3);  // 2.5 rounds away from zero
  EXPECT_EQ(rows[0].val, 5000);
  EXPECT_EQ(rows[0].vol, 300);
  // ZZZZ is not in the names map, so its name and codes stay empty; a stock without master data
  // still gets a row.
  EXPECT_EQ(rows[1].companyName, "");
  EXPECT_TRUE(rows[1].notationCode.empty());
  EXPECT_EQ(rows[1].bidPrice, 0);
  EXPECT_EQ(rows[1].offerQty, 0);
  EXPECT_EQ(rows[1].marketCap, 0);
  EXPECT_TRUE(std::isinf(rows[1].changePercent));

  // Declaration order on the wire; the infinite percentage as null.
  EXPECT_EQ(json::encode(rows[1]),
            R"({"stockCode":"ZZZZ","companyName":"","last":1050,"change":50,"changePercent":null,"open":1000,)"
            R"("high":1100,"low":990,"prev":0,"val":5000,"vol":300,"freq":12,"bidPrice":0,"bidQty":0,)"
            R"("offerPrice":0,"offerQty":0,"marketCap":0,"isAccellrt":false,"notationCode":[]})");
}

TEST(SaturatingI64, NanIsZeroAndRangeSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(saturating_i64(std::nan("")), 0);
  EXPECT_EQ(saturating_i64(inf), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_i64(-inf), std::numeric_limits<std::int64_t>::min());
  // 9223372036854775808.0 is 2^63, one more than the largest 64-bit integer, so a plain cast would
  // be undefined. The negative value below is exactly the smallest and fits.
  EXPECT_EQ(saturating_i64(9223372036854775808.0), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_i64(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(saturating_i64(-1.9), -1);
  auto rows = build_stock_summary_rows({list_row("A")}, {});
  StockSummaryData huge = list_row("B");
  huge.marketcap = 1e300;
  EXPECT_EQ(build_stock_summary_rows({huge}, {})[0].marketCap, std::numeric_limits<std::int64_t>::max());
  huge.marketcap = std::nan("");
  EXPECT_EQ(build_stock_summary_rows({huge}, {})[0].marketCap, 0);
}

OrderBookData book(std::string sec) {
  OrderBookData b;
  b.secCode = std::move(sec);
  // The fractions are chosen so that truncation and rounding give different results: 1099.9 must
  // become 1099, but 7.6 must become 8.
  b.last = 1099.9;
  b.high = -5.7;
  b.low = 1e300;
  b.open = std::nan("");
  b.change = 49.99;
  b.tradeFreq = 13.2;
  b.changePct = 4.99;
  b.tradeValue = 2.5;
  b.tradeVolumeLot = -2.5;
  b.bestBidPrice = 1045.4;
  b.bestBidQuantity = 7.6;
  b.bestOfferPrice = 1055.5;
  b.bestOfferQuantity = 0.49;
  return b;
}

TEST(MergeOrderBook, UpdatesTheFirstRowWhoseCodeBeginsWithSecCode) {
  StockMasterMap names{{"ABCDE", {"Name", {"N"}}}};
  // XABCD contains the code but does not begin with it. ABCDE does and comes before the exact
  // match ABCD, so it is the row updated.
  std::vector<StockSummaryRow> rows = build_stock_summary_rows({list_row("XABCD"), list_row("ABCDE"), list_row("ABCD")}, names);
  std::vector<StockSummaryRow> before = rows;
  ASSERT_TRUE(merge_order_book_into_rows(rows, book("ABCD")));
  EXPECT_EQ(rows[0], before[0]);
  EXPECT_EQ(rows[2], before[2]);
  const StockSummaryRow& r = rows[1];
  // last, high, low, open, change and freq are cut towards zero. The value, volume, bid and offer
  // fields are rounded with halves away from zero, so 2.5 gives 3 and -2.5 gives -3. changePercent
  // stays a double.
  EXPECT_EQ(r.last, 1099);
  EXPECT_EQ(r.high, -5);
  EXPECT_EQ(r.low, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(r.open, 0);
  EXPECT_EQ(r.change, 49);
  EXPECT_EQ(r.freq, 13);
  EXPECT_EQ(r.changePercent, 4.99);
  EXPECT_EQ(r.val, 3);
  EXPECT_EQ(r.vol, -3);
  EXPECT_EQ(r.bidPrice, 1045);
  EXPECT_EQ(r.bidQty, 8);
  EXPECT_EQ(r.offerPrice, 1056);
  EXPECT_EQ(r.offerQty, 0);
  EXPECT_EQ(r.stockCode, "ABCDE");
  EXPECT_EQ(r.companyName, "Name");
  // The book carries none of these fields into the row, so they keep what the list gave them.
  EXPECT_EQ(r.prev, before[1].prev);
  EXPECT_EQ(r.marketCap, before[1].marketCap);
  EXPECT_EQ(r.notationCode, before[1].notationCode);

  std::vector<StockSummaryRow> unchanged = rows;
  EXPECT_FALSE(merge_order_book_into_rows(rows, book("QQQQ")));
  EXPECT_EQ(rows, unchanged);
}

TEST(ReadOrderBookEvent, ReadsHandlerOutputAndRefusesTheRest) {
  OrderBookData b = book("ABCD");
  // open must be finite here, since NaN is written as null and a null in a required number is
  // refused, as nan_book shows below.
  b.open = 1;
  b.low = 1;
  EXPECT_TRUE(read_order_book_event(json::encode(b)));
  OrderBookData nan_book = book("ABCD");  // open NaN is written as null
  EXPECT_FALSE(read_order_book_event(json::encode(nan_book)));
  EXPECT_FALSE(read_order_book_event("\"raw text forwarded as a string\""));
  EXPECT_FALSE(read_order_book_event(""));
  EXPECT_FALSE(read_order_book_event("{}"));
}

}  // namespace
}  // namespace kovraplus::stream::decode
