/*
 * Builds stock-summary table rows from the REST list and a name map, then patches single rows in
 * place from order-book summaries. An event's text goes through read_order_book_event, and the
 * summary it yields is what merge_order_book_into_rows applies. Doubles become 64-bit integers
 * through saturating_i64, so NaN and huge values still give a defined result. The caller owns the
 * rows; nothing is kept between calls.
 */
#include "stream/decode/stock_summary.h"

#include "json/json.h"
#include "stream/decode/fields.h"

#include <cmath>
#include <limits>

namespace kovraplus::stream::decode {

namespace {

// 2^63 as a double; every double at or above it is out of range.
constexpr double TWO_63 = 9223372036854775808.0;

// std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3; truncated cuts toward
// zero and gives 2 and -2.
std::int64_t rounded(double v) { return saturating_i64(std::round(v)); }
std::int64_t truncated(double v) { return saturating_i64(std::trunc(v)); }

}  // namespace

std::int64_t saturating_i64(double value) {
  // NaN has to go first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  if (value >= TWO_63) return std::numeric_limits<std::int64_t>::max();
  // Strict, because -2^63 is itself a valid std::int64_t; 2^63 is not, hence the >= on the upper
  // side.
  if (value < -TWO_63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::vector<std::string> split_notation_codes(std::string_view notation_code) {
  std::vector<std::string> out;
  if (notation_code.empty()) return out;
  for (std::string_view piece : split_fields(notation_code, ',')) out.emplace_back(trim_white_space(piece));
  return out;
}

std::vector<StockSummaryRow> build_stock_summary_rows(const std::vector<StockSummaryData>& data,
                                                      const StockMasterMap& names) {
  std::vector<StockSummaryRow> rows;
  rows.reserve(data.size());
  for (const StockSummaryData& d : data) {
    StockSummaryRow row;
    row.stockCode = d.Stock;
    // A code missing from the map still gets its row, with an empty name and no notation codes.
    if (auto it = names.find(d.Stock); it != names.end()) {
      row.companyName = it->second.companyName;
      row.notationCode = it->second.notationCode;
    }
    row.last = d.last;
    row.change = d.change;
    // A prev of 0 gives an infinite or undefined percentage, written as null.
    row.changePercent = static_cast<double>(d.change) / static_cast<double>(d.prev) * 100;
    row.open = d.open;
    row.high = d.high;
    row.low = d.low;
    row.prev = d.prev;
    row.val = d.value;
    row.vol = d.volume;
    row.freq = d.freq;
    // Takes the list's first entry as it stands, without sorting; an empty side leaves price and
    // quantity at 0.
    if (!d.bid.empty()) {
      row.bidPrice = d.bid.front().price;
      row.bidQty = d.bid.front().lot;
    }
    if (!d.offer.empty()) {
      row.offerPrice = d.offer.front().price;
      row.offerQty = d.offer.front().lot;
    }
    row.marketCap = d.marketcap ? rounded(*d.marketcap) : 0;
    row.isAccellrt = false;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<OrderBookData> read_order_book_event(std::string_view payload) {
  Result<boost::json::value> value = json::parse(payload);
  if (!value) return std::nullopt;
  Result<OrderBookData> book = read_order_book_data(*value);
  if (!book) return std::nullopt;
  return std::move(book).value();
}

// The row keeps its prev, marketCap, name and notation codes. The percentage comes from the
// summary and is not recomputed from the row's prev.
bool merge_order_book_into_rows(std::vector<StockSummaryRow>& rows, const OrderBookData& book) {
  for (StockSummaryRow& row : rows) {
    if (!row.stockCode.starts_with(book.secCode)) continue;
    row.last = truncated(book.last);
    row.high = truncated(book.high);
    row.low = truncated(book.low);
    row.open = truncated(book.open);
    row.change = truncated(book.change);
    row.freq = truncated(book.tradeFreq);
    row.changePercent = book.changePct;
    row.val = rounded(book.tradeValue);
    row.vol = rounded(book.tradeVolumeLot);
    row.bidPrice = rounded(book.bestBidPrice);
    row.bidQty = rounded(book.bestBidQuantity);
    row.offerPrice = rounded(book.bestOfferPrice);
    row.offerQty = rounded(book.bestOfferQuantity);
    return true;
  }
  return false;
}

}  // namespace kovraplus::stream::decode
