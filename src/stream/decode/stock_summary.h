// The rows of the stock-summary table: built from the REST stock-summary list and the local stock
// master list, and updated in place from order-book summaries. Pure; any thread.
#pragma once

#include "api/stock_summary_records.h"
#include "stream/decode/order_book.h"

#include <boost/describe/class.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kovraplus::stream::decode {

// One row of the REST stock-summary list.
using StockSummaryData = api::StockSummaryData;

// The row as the page receives it; written in declaration order.
struct StockSummaryRow {
  std::string stockCode;
  std::string companyName;
  std::int64_t last = 0;
  std::int64_t change = 0;
  double changePercent = 0;
  std::int64_t open = 0;
  std::int64_t high = 0;
  std::int64_t low = 0;
  std::int64_t prev = 0;
  std::int64_t val = 0;
  std::int64_t vol = 0;
  std::int64_t freq = 0;
  std::int64_t bidPrice = 0;
  std::int64_t bidQty = 0;
  std::int64_t offerPrice = 0;
  std::int64_t offerQty = 0;
  std::int64_t marketCap = 0;
  bool isAccellrt = false;
  std::vector<std::string> notationCode;
  friend bool operator==(const StockSummaryRow&, const StockSummaryRow&) = default;
};
BOOST_DESCRIBE_STRUCT(StockSummaryRow, (),
                      (stockCode, companyName, last, change, changePercent, open, high, low, prev, val, vol,
                       freq, bidPrice, bidQty, offerPrice, offerQty, marketCap, isAccellrt, notationCode))

// Name and notation codes of one stock from the stock master list.
struct StockMasterNames {
  std::string companyName;
  std::vector<std::string> notationCode;
};
using StockMasterMap = std::unordered_map<std::string, StockMasterNames>;

// notation_code split at every ",", each piece trimmed, empty pieces kept; an empty text gives none.
std::vector<std::string> split_notation_codes(std::string_view notation_code);

// One table row per list row, in the list's order; names looked up by exact code.
std::vector<StockSummaryRow> build_stock_summary_rows(const std::vector<StockSummaryData>& data,
                                                      const StockMasterMap& names);

// A double as a 64-bit integer the way the table converts: NaN gives 0, out of range saturates.
std::int64_t saturating_i64(double value);

// An order-book event's JSON text read back into its summary; nothing when it does not read.
std::optional<OrderBookData> read_order_book_event(std::string_view payload);

// Merges one summary into the first row whose code begins with its secCode. False when none matches
// (nothing changed).
bool merge_order_book_into_rows(std::vector<StockSummaryRow>& rows, const OrderBookData& book);

}  // namespace kovraplus::stream::decode
