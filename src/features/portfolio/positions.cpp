// The positions priced at their latest prices: market value, purchase value and gain or loss.
#include "features/portfolio/records.h"

namespace kovraplus::portfolio {

namespace {

// A JSON number as a double; anything else (a text of digits too) counts as 0.
double number_of(const boost::json::value& v) {
  // The Boost.JSON parser picks the kind by the number's form: int64 for ordinary integers, uint64
  // for those above the int64 range, double for fractions and exponents. All three cases are
  // needed, or 100 and 100.5 would be treated differently. Integers beyond 2^53 may be rounded.
  switch (v.kind()) {
    case boost::json::kind::int64:
      return static_cast<double>(v.get_int64());
    case boost::json::kind::uint64:
      return static_cast<double>(v.get_uint64());
    case boost::json::kind::double_:
      return v.get_double();
    default:
      return 0;
  }
}

// Scans from the front, so the first of several entries for a code wins, and entries without a
// latestPrice are passed over. The pointer refers into `prices` and is valid only while that
// lives.
const WatchlistLatestPriceApiResponse* first_price(const LatestStockPriceResponse& prices, std::string_view code) {
  if (!prices.curMsgInfo) return nullptr;
  for (const WatchlistCurMsgInfoResponse& entry : *prices.curMsgInfo) {
    if (entry.latestPrice && entry.latestPrice->secCode == code) return &*entry.latestPrice;
  }
  return nullptr;
}

}  // namespace

// Keeps row order and repeated codes. Rows whose code is not a text are skipped, so the result can
// be shorter than the position list.
std::vector<std::string> position_codes(const AllAccStockPosResponse& positions) {
  std::vector<std::string> codes;
  codes.reserve(positions.accstockpos.size());
  for (const AllAccStockPos& row : positions.accstockpos) {
    if (row.stockcode.is_string()) codes.emplace_back(row.stockcode.get_string());
  }
  return codes;
}

// Gives one row for each position, in the same order, whether or not a price was found. For a
// quantity of 1000 bought at 500 and now at 550, buy_value is 500000, eqMkt 550000 and uglv 50000.
std::vector<FormattedStockPosition> format_positions(const AllAccStockPosResponse& positions,
                                                     const LatestStockPriceResponse& prices) {
  std::vector<FormattedStockPosition> rows;
  rows.reserve(positions.accstockpos.size());
  for (const AllAccStockPos& row : positions.accstockpos) {
    FormattedStockPosition& out = rows.emplace_back();
    if (row.stockcode.is_string()) out.instrCode = row.stockcode.get_string();
    const double qty = number_of(row.stockonhand);
    const double avg = number_of(row.avgprice);
    const double reff = number_of(row.reffprice);
    const double avail = number_of(row.rstockAvail);
    out.sellQty = avail;
    out.avgPrice = avg;
    out.instrQty = qty;
    out.buy_value = qty * avg;
    if (const WatchlistLatestPriceApiResponse* price = first_price(prices, out.instrCode)) {
      const double last = price->last;
      out.eqMkt = qty * last;
      out.uglv = out.eqMkt - out.buy_value;
      // A fraction, while glpct below is a percentage: 500 to 550 gives 0.1 here and 10 there.
      // Both tests for zero avoid a division by zero, as for shares with no average price.
      out.pct = avg == 0 ? 0 : (last - avg) / avg;
      out.glpct = out.buy_value == 0 ? 0 : out.uglv / out.buy_value * 100;
      out.gainLoss = (avg - last) * avail;
      out.reffPrice = last;
      out.latestPrice = *price;
    } else {
      // Without a latest price the holding is valued at its purchase value, and the gain members
      // keep their initial values. The reference price falls back to the average when the
      // service's own is zero, negative or not a number.
      out.eqMkt = out.buy_value;
      out.reffPrice = reff > 0 ? reff : avg;
    }
  }
  return rows;
}

}  // namespace kovraplus::portfolio
