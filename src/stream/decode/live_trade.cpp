/*
 * Turns live-trade payloads into display rows, tests rows against a filter, and writes the filter
 * and stock list as log text. Compact text goes through live_trade_lines and
 * parse_live_trade_line, JSON through live_trade_message_rows and decode_live_trade_message; both
 * paths meet in RawLiveTradeWsData, from which build_live_trade_row derives the row. The builder
 * leaves the index empty, so each path stamps the message number on the row afterwards. Only the
 * JSON path applies the filter; the text path returns each line it can read. Nothing is kept
 * between calls.
 */
#include "stream/decode/live_trade.h"

#include "common/text.h"
#include "json/json.h"
#include "stream/decode/event_value.h"
#include "stream/decode/fields.h"

#include <glib.h>

#include <charconv>
#include <cmath>
#include <memory>

namespace kovraplus::stream::decode {

namespace {

// Sizes the piece array in parse_live_trade_line, where index 12 is the last one read; change it
// only together with the indices there.
constexpr std::size_t LINE_FIELDS = 13;

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Full Unicode upper-casing ("ß" becomes "SS"); ASCII, the usual case, is done here directly.
std::string to_upper(std::string_view s) {
  // Invalid UTF-8 takes the bytewise path below, which changes a to z and leaves bytes from 0x80
  // up as they are.
  if (!is_ascii(s) && g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
    // GLib allocates the result, so the pointer frees it with g_free even if building the
    // std::string throws.
    std::unique_ptr<gchar, decltype(&g_free)> up(g_utf8_strup(s.data(), static_cast<gssize>(s.size())), &g_free);
    if (up) return std::string(up.get());
  }
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// p with exactly two decimals (nearest, exact ties to even), read back.
double two_decimals(double p) {
  // NaN and infinities pass through unchanged, so changePercent can hold them.
  if (!std::isfinite(p)) return p;
  char buf[400];  // 309 integral digits at most, the point and two decimals
  // Rounding works on the exact binary value: 0.125 is a true tie and gives 0.12, while 2.675 is
  // stored slightly below its decimal form and gives 2.67.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::fixed, 2);
  if (ec != std::errc()) return 0;
  double back = 0;
  auto [pend, pec] = std::from_chars(buf, end, back);
  if (pec != std::errc() || pend != end) return 0;
  return back;
}

void append_debug_string(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would count as negative
        // and be escaped here instead of copied.
        if (static_cast<unsigned char>(c) < 0x20) {
          static constexpr char HEX[] = "0123456789abcdef";
          out += "\\u{";
          if (c >= 0x10) out += HEX[c >> 4];
          out += HEX[c & 0xf];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void append_debug_number(std::string& out, double d) {
  // JSON has no form for NaN or the infinities, so they are spelled out here and only finite
  // numbers reach the JSON writer.
  if (std::isnan(d)) {
    out += "NaN";
  } else if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
  } else {
    out += json::write(boost::json::value(d));
  }
}

// The writer runs only when a value is present and must append to the same string, or its text
// would miss the place between the brackets.
template <class T, class F>
void append_option(std::string& out, const std::optional<T>& v, F&& write) {
  if (!v) {
    out += "None";
    return;
  }
  out += "Some(";
  write(*v);
  out += ')';
}

template <class Range>
void append_range(std::string& out, const char* name, const Range& r) {
  out += name;
  out += " { from: ";
  append_option(out, r.from, [&](double d) { append_debug_number(out, d); });
  out += ", to: ";
  append_option(out, r.to, [&](double d) { append_debug_number(out, d); });
  out += " }";
}

}  // namespace

std::optional<RawLiveTradeWsData> parse_live_trade_line(std::string_view line) {
  std::string_view f[LINE_FIELDS];
  std::size_t count = 0, start = 0;
  while (true) {
    std::size_t at = line.find('|', start);
    // Tested before the store, so a further piece can't be written past the end of the array. A
    // line with exactly 12 separators leaves the loop at the break below.
    if (count == LINE_FIELDS) return std::nullopt;  // a fourteenth piece
    f[count++] = line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  if (count != LINE_FIELDS) return std::nullopt;
  std::optional<double> price = read_decimal_float(f[3]);
  std::optional<std::uint64_t> lot = read_unsigned_u64(f[4]);
  std::optional<double> change = read_decimal_float(f[9]);
  std::optional<double> changepct = read_decimal_float(f[10]);
  // One unreadable number discards the line, whereas text pieces may be empty. The float reader
  // accepts nan and inf, so Price, change and changepct need not be finite; a Lot with a minus
  // sign is refused.
  if (!price || !lot || !change || !changepct) return std::nullopt;
  return RawLiveTradeWsData{.Time = std::string(f[0]),
                            .Stock = std::string(f[1]),
                            .Board = std::string(f[2]),
                            .Price = *price,
                            .Lot = *lot,
                            .Buyer = std::string(f[5]),
                            .Seller = std::string(f[6]),
                            .BuyerFD = std::string(f[7]),
                            .SellerFD = std::string(f[8]),
                            .change = *change,
                            .changepct = *changepct,
                            .TradeNo = std::string(f[11]),
                            .Action = std::string(f[12])};
}

std::vector<LiveTradeData> live_trade_lines(std::string_view payload, std::uint32_t message_number) {
  std::vector<LiveTradeData> rows;
  std::size_t start = 0;
  while (start < payload.size()) {
    std::size_t at = payload.find('\n', start);
    std::size_t end = at == std::string_view::npos ? payload.size() : at;
    std::string_view line = payload.substr(start, end - start);
    if (at != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Must move on before the skips below, or a blank or unreadable line would be read again
    // without end. Without a closing newline, start jumps to the payload's end and stops the loop.
    start = at == std::string_view::npos ? payload.size() : at + 1;
    // Trimming reaches only the outer ends of the line, the start of Time and the end of Action;
    // spaces around inner separators stay in their pieces.
    line = trim_white_space(line);
    if (line.empty()) continue;
    std::optional<RawLiveTradeWsData> raw = parse_live_trade_line(line);
    if (!raw) continue;
    rows.push_back(build_live_trade_row(*raw));
    rows.back().index = message_number;
  }
  return rows;
}

LiveTradeData build_live_trade_row(const RawLiveTradeWsData& raw) {
  // A "-" anywhere in Seller marks a sell; everything else, an empty Seller included, is a buy.
  bool sell = raw.Seller.find('-') != std::string::npos;
  double p = raw.changepct;
  if (p == 0) {  // NaN compares unequal, so it counts as given
    // Reached only when the message gives a zero percentage. Price 1000 with change 50 gives (1050
    // - 1000) / 1000 * 100 = 5; a zero Price gives 0 instead of a division by zero.
    p = raw.Price == 0 ? 0.0 : ((raw.change + raw.Price) - raw.Price) / raw.Price * 100;
  }
  // Lot 10 at Price 1000 gives a value of 10 * 1000 * 100 = 1000000, worked out as a double, so a
  // huge product loses precision rather than wrapping. An empty Action is filled from the side; a
  // given one is only upper-cased and may differ from buysell.
  return LiveTradeData{.index = std::nullopt,
                       .time = raw.Time,
                       .code = raw.Stock,
                       .board = raw.Board,
                       .price = raw.Price,
                       .change = raw.change,
                       .changePercent = two_decimals(p),
                       .lot = raw.Lot,
                       .value = static_cast<double>(raw.Lot) * raw.Price * 100,
                       .buysell = sell ? "sell" : "buy",
                       .tradeNo = raw.TradeNo,
                       .action = raw.Action.empty() ? std::string(sell ? "SELL" : "BUY") : to_upper(raw.Action),
                       .buyerCode = raw.Buyer,
                       .buyerType = raw.BuyerFD,
                       .sellerCode = raw.Seller,
                       .sellerType = raw.SellerFD};
}

bool live_trade_row_passes_filter(const LiveTradeData& row, const Filter& filter,
                                  std::span<const std::string> stocks) {
  // Codes are compared exactly, letter case included; an empty list switches this test off.
  if (!stocks.empty()) {
    bool listed = false;
    for (const std::string& s : stocks) {
      if (s == row.code) {
        listed = true;
        break;
      }
    }
    if (!listed) return false;
  }
  // Tests action, not buysell, so a row whose action is neither "BUY" nor "SELL" fails under both
  // settings. The match relies on the builder's upper-casing.
  if (filter.action == FilterAction::Buy && row.action != "BUY") return false;
  if (filter.action == FilterAction::Sell && row.action != "SELL") return false;
  switch (filter.board) {
    case FilterBoard::All: break;
    case FilterBoard::Regular: if (row.board != "RG") return false; break;
    case FilterBoard::Nego: if (row.board != "NG") return false; break;
    case FilterBoard::Tunai: if (row.board != "TN") return false; break;
  }
  // Comparisons with NaN are false, so a NaN never fails a bound.
  if (filter.priceRange.from && *filter.priceRange.from > row.price) return false;
  if (filter.priceRange.to && row.price > *filter.priceRange.to) return false;
  // Compares the percentage already rounded by the builder: 1.499 became 1.5 and passes a lower
  // bound of 1.5. Both ends of each range are inclusive.
  if (filter.priceChange.from && *filter.priceChange.from > row.changePercent) return false;
  if (filter.priceChange.to && row.changePercent > *filter.priceChange.to) return false;
  if (filter.minimumLot && row.lot < *filter.minimumLot) return false;
  // A code that is present but empty still counts as a criterion and matches only rows whose own
  // code is empty.
  if (filter.buyerCode && row.buyerCode != *filter.buyerCode) return false;
  if (filter.sellerCode && row.sellerCode != *filter.sellerCode) return false;
  if (filter.startTime || filter.endTime) {
    // A row whose time can't be read skips both time bounds and passes.
    std::optional<std::uint64_t> minutes = parse_hhmm(row.time);
    if (minutes) {
      std::optional<std::uint64_t> start = filter.startTime ? parse_clock_time(*filter.startTime) : std::nullopt;
      std::optional<std::uint64_t> end = filter.endTime ? parse_clock_time(*filter.endTime) : std::nullopt;
      if (start && *minutes < *start) return false;
      // Seconds are not looked at, so an end of "9:30" still admits a trade at "093059". Start and
      // end are tested separately, with no wrap past midnight.
      if (end && *minutes > *end) return false;
    }
  }
  return true;
}

std::optional<std::uint64_t> parse_hhmm(std::string_view time) {
  // Guarantees two full characters for each substr below. "093512" gives 9 * 60 + 35 = 575, while
  // "09:35" gives nothing because ":3" is not a number.
  if (time.size() < 4) return std::nullopt;
  std::optional<std::uint32_t> hours = read_unsigned_u32(time.substr(0, 2));
  std::optional<std::uint32_t> minutes = read_unsigned_u32(time.substr(2, 2));
  if (!hours || !minutes) return std::nullopt;
  // Hours and minutes are not range-checked: "2599" gives 25 * 60 + 99 = 1599.
  return std::uint64_t{*hours} * 60 + *minutes;
}

std::optional<std::uint64_t> parse_clock_time(std::string_view time) {
  std::size_t colon = time.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Splits at the first colon, so "9:05" gives 545, but "9:05:00" gives nothing because "05:00" is
  // not a number; the filter then ignores that bound.
  std::optional<std::uint32_t> hours = read_unsigned_u32(time.substr(0, colon));
  std::optional<std::uint32_t> minutes = read_unsigned_u32(time.substr(colon + 1));
  if (!hours || !minutes) return std::nullopt;
  // 64 bits: the largest hours of 32 bits times 60 does not fit in 32.
  return std::uint64_t{*hours} * 60 + *minutes;
}

Result<NatsStreamData> decode_live_trade_message(std::string_view payload) {
  return json::decode<NatsStreamData>(payload);
}

std::vector<LiveTradeData> live_trade_message_rows(std::string_view payload, std::uint32_t message_number,
                                                   const Filter* filter, std::span<const std::string> stocks) {
  std::vector<LiveTradeData> rows;
  Result<NatsStreamData> message = decode_live_trade_message(payload);
  if (!message) return rows;
  rows.reserve(message->data.size());
  for (const RawLiveTradeWsData& raw : message->data) {
    LiveTradeData row = build_live_trade_row(raw);
    // A null filter switches off the stock list as well, since the list is tested only inside the
    // filter call.
    if (filter != nullptr && !live_trade_row_passes_filter(row, *filter, stocks)) continue;
    row.index = message_number;
    rows.push_back(std::move(row));
  }
  return rows;
}

boost::json::value live_trade_rows_value(const std::vector<LiveTradeData>& rows) {
  return to_event_value(rows);
}

std::string filter_debug_text(const Filter& filter) {
  // Both tables are indexed by the enum's value, so they must keep the order of the enumerators
  // and grow with them.
  static constexpr const char* ACTIONS[] = {"All", "Buy", "Sell"};
  static constexpr const char* BOARDS[] = {"All", "Regular", "Nego", "Tunai"};
  // Makes a writer for append_option that quotes text into the given string; it holds a reference,
  // so it must not outlive that string.
  auto text = [](std::string& out) { return [&out](const std::string& s) { append_debug_string(out, s); }; };
  std::string out = "Filter { action: ";
  out += ACTIONS[static_cast<int>(filter.action)];
  out += ", board: ";
  out += BOARDS[static_cast<int>(filter.board)];
  out += ", price_range: ";
  append_range(out, "PriceRange", filter.priceRange);
  out += ", price_change: ";
  append_range(out, "PriceChange", filter.priceChange);
  out += ", minimum_lot: ";
  append_option(out, filter.minimumLot, [&](std::uint64_t n) { out += std::to_string(n); });
  out += ", buyer_code: ";
  append_option(out, filter.buyerCode, text(out));
  out += ", seller_code: ";
  append_option(out, filter.sellerCode, text(out));
  out += ", start_time: ";
  append_option(out, filter.startTime, text(out));
  out += ", end_time: ";
  append_option(out, filter.endTime, text(out));
  out += " }";
  return out;
}

std::string stocks_debug_text(std::span<const std::string> stocks) {
  std::string out = "[";
  for (std::size_t i = 0; i < stocks.size(); ++i) {
    if (i > 0) out += ", ";
    append_debug_string(out, stocks[i]);
  }
  out += ']';
  return out;
}

}  // namespace kovraplus::stream::decode
