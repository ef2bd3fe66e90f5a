/*
 * Turns a raw order-book message into a summary with totals, best prices and both books. The two
 * handlers share convert, which decodes the JSON, passes it with the current time to
 * order_book_summary and writes the result as an event value, or returns the payload as a string
 * when it does not decode. Bid and offer levels arrive as texts and go through
 * decode_order_book_levels, while indicative levels are already records. Only convert reads the
 * clock, so the summary depends on its arguments alone.
 */
#include "stream/decode/order_book.h"

#include "json/json.h"
#include "stream/decode/event_value.h"
#include "stream/decode/fields.h"

#include <chrono>
#include <cmath>
#include <string>

namespace kovraplus::stream::decode {

namespace {

constexpr std::size_t LEVEL_PARTS = 3;
// In the order of the parts within a level text; decode_order_book_levels picks the name by part
// index for its error.
constexpr const char* LEVEL_FIELDS[LEVEL_PARTS] = {"changes", "lot", "queue"};

double now_ms() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A system clock set before 1970 gives a negative count, which is reported as 0.
  return ms < 0 ? 0.0 : static_cast<double>(ms);
}

std::vector<OrderBookEntry> book_entries(const std::vector<RawOrderBookEntry>& levels, const char* side,
                                         const char* type) {
  std::vector<OrderBookEntry> out;
  out.reserve(levels.size());
  for (const RawOrderBookEntry& l : levels) {
    out.push_back(OrderBookEntry{.messageType = side,
                                 .orderType = type,
                                 .quantity = l.lot,
                                 .lotChange = std::nullopt,
                                 .price = l.price,
                                 .queue = l.queue,
                                 .volumePct = 0});
  }
  return out;
}

double lots(const std::vector<RawOrderBookEntry>& levels) {
  double sum = 0;
  for (const RawOrderBookEntry& l : levels) sum += l.lot;
  return sum;
}

std::optional<std::vector<OrderBookIndicative>> indicative(
    const std::optional<std::vector<RawOrderBookEntry>>& levels) {
  // An absent list and an empty one both become nothing, so the summary does not tell them apart.
  if (!levels || levels->empty()) return std::nullopt;
  std::vector<OrderBookIndicative> out;
  out.reserve(levels->size());
  for (const RawOrderBookEntry& l : *levels) out.push_back(OrderBookIndicative{l.price, l.lot, l.queue});
  return out;
}

boost::json::value convert(std::string_view payload) {
  Result<RawOrderBookWsData> raw = json::decode<RawOrderBookWsData>(payload);
  if (!raw) return boost::json::value(boost::json::string_view(payload.data(), payload.size()));
  return to_event_value(order_book_summary(*raw, now_ms()));
}

}  // namespace

Result<std::vector<RawOrderBookEntry>, OrderBookLevelError> decode_order_book_levels(
    const std::optional<std::vector<std::string>>& texts, double base_price) {
  std::vector<RawOrderBookEntry> out;
  if (!texts) return out;
  out.reserve(texts->size());
  // One buffer serves all levels; its views point into the current text and are replaced by the
  // next split.
  std::vector<std::string_view> parts;
  for (const std::string& text : *texts) {
    split_fields_into(text, '#', parts);
    // An empty text still splits into one part, so it fails here with "expected 3 parts, found 1".
    if (parts.size() != LEVEL_PARTS) {
      return fail(OrderBookLevelError{
          .message = "expected " + std::to_string(LEVEL_PARTS) + " parts, found " + std::to_string(parts.size()),
          .expected = LEVEL_PARTS,
          .found = parts.size(),
          .field = {},
          .reason = {}});
    }
    double values[LEVEL_PARTS];
    for (std::size_t i = 0; i < LEVEL_PARTS; ++i) {
      std::optional<double> v = read_decimal_float(parts[i]);
      if (!v) {
        // The first fault ends the call and drops the levels read so far. Zero counts with a field
        // name mark a bad number; a wrong part count leaves the field empty.
        return fail(OrderBookLevelError{.message = std::string(INVALID_FLOAT) + " in " + LEVEL_FIELDS[i],
                                        .expected = 0,
                                        .found = 0,
                                        .field = LEVEL_FIELDS[i],
                                        .reason = std::string(INVALID_FLOAT)});
      }
      values[i] = *v;
    }
    // The first part is an offset from the base price: with base 1000, "50#200#3" gives price
    // 1050, lot 200 and queue 3.
    out.push_back(RawOrderBookEntry{values[0] + base_price, values[1], values[2]});
  }
  return out;
}

OrderBookData order_book_summary(const RawOrderBookWsData& raw, double time_ms) {
  OrderBookData d;
  // Splits at the first dot: "ABCD.RG" gives secCode "ABCD" and boardCode "RG". Without a dot
  // boardCode keeps its default.
  std::size_t dot = raw.Stock.find('.');
  if (dot == std::string::npos) {
    d.secCode = raw.Stock;
  } else {
    d.secCode = raw.Stock.substr(0, dot);
    d.boardCode = raw.Stock.substr(dot + 1);
  }
  double base = raw.sentinelprice.value_or(0.0);
  // A malformed side empties only its own book.
  auto bid = decode_order_book_levels(raw.bid, base);
  auto offer = decode_order_book_levels(raw.offer, base);
  std::vector<RawOrderBookEntry> bids = bid ? std::move(bid).value() : std::vector<RawOrderBookEntry>{};
  std::vector<RawOrderBookEntry> offers = offer ? std::move(offer).value() : std::vector<RawOrderBookEntry>{};
  // Stands in for an absent indicative list; it must live as long as the two references below,
  // which may refer to it.
  const std::vector<RawOrderBookEntry> none;
  const auto& bid_ind = raw.bid_ind ? *raw.bid_ind : none;
  const auto& offer_ind = raw.offer_ind ? *raw.offer_ind : none;

  // Totals cover ordinary and indicative levels together, while the best prices below come from
  // the ordinary ones only.
  d.totalBidQuantity = lots(bids) + lots(bid_ind);
  d.totalOfferQuantity = lots(offers) + lots(offer_ind);
  // Takes the first level as the best without searching, so the result depends on the order in
  // which the message lists them.
  if (!bids.empty()) {
    d.bestBidPrice = bids.front().price;
    d.bestBidQuantity = bids.front().lot;
  }
  if (!offers.empty()) {
    d.bestOfferPrice = offers.front().price;
    d.bestOfferQuantity = offers.front().lot;
  }
  d.buyOrderBook = book_entries(bids, "Buy", "B");
  d.sellOrderBook = book_entries(offers, "Sell", "S");
  d.last = raw.last;
  d.high = raw.high;
  d.low = raw.low;
  d.close = raw.close;
  d.open = raw.open;
  d.change = raw.change;
  // Worked out here, unlike change, which is copied: last 1050 against close 1000 gives 5, and a
  // zero close gives 0 instead of dividing by zero.
  d.changePct = raw.close != 0 ? (raw.last - raw.close) / raw.close * 100 : 0.0;
  d.tradeValue = raw.tradevalue;
  d.tradeFreq = raw.tradefreq;
  d.avgPrice = raw.avgprice;
  d.tradeVolumeLot = raw.tradevolumelot;
  d.iep = raw.indicativeprice.openprice;
  d.iev = raw.indicativeprice.openqty;
  d.ara = raw.ARA;
  d.arb = raw.ARB;
  d.buyIndicativeOB = indicative(raw.bid_ind);
  d.sellIndicativeOB = indicative(raw.offer_ind);
  d.time = time_ms;
  return d;
}

boost::json::value orderbook_handler(std::string_view payload) { return convert(payload); }

boost::json::value orderbook_expand_handler(std::string_view payload) { return convert(payload); }

Result<OrderBookData> read_order_book_data(const boost::json::value& value) {
  // Admits only the object form, so a record given as an array of its fields is refused before the
  // JSON reader sees it.
  if (!value.is_object()) return fail("invalid type: expected struct OrderBookData");
  return json::from_value<OrderBookData>(value);
}

}  // namespace kovraplus::stream::decode
