// The live-trade stream: its JSON form (an envelope of raw trades) and its compact text form ("|"-
// separated lines), the trade row that the page lists, and the user's live-trade filter. Pure; any
// thread.
#pragma once

#include "common/result.h"
#include "json/attributes.h"

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovraplus::stream::decode {

struct RawLiveTradeWsData {
  std::string Time;
  std::string Stock;
  std::string Board;
  double Price = 0;
  std::uint64_t Lot = 0;
  std::string Buyer;
  std::string Seller;
  std::string BuyerFD;
  std::string SellerFD;
  double change = 0;
  double changepct = 0;
  std::string TradeNo;
  std::string Action;
};
BOOST_DESCRIBE_STRUCT(RawLiveTradeWsData, (),
                      (Time, Stock, Board, Price, Lot, Buyer, Seller, BuyerFD, SellerFD, change, changepct,
                       TradeNo, Action))

// The envelope of one JSON-form message.
struct NatsStreamData {
  std::string source;
  std::vector<RawLiveTradeWsData> data;
  std::string msgtype;
};
BOOST_DESCRIBE_STRUCT(NatsStreamData, (), (source, data, msgtype))

struct LiveTradeData {
  std::optional<std::uint32_t> index;
  std::string time;
  std::string code;
  std::string board;
  double price = 0;
  double change = 0;
  double changePercent = 0;
  std::uint64_t lot = 0;
  double value = 0;
  std::string buysell;
  std::string tradeNo;
  std::string action;
  std::string buyerCode;
  std::string buyerType;
  std::string sellerCode;
  std::string sellerType;
};
BOOST_DESCRIBE_STRUCT(LiveTradeData, (),
                      (index, time, code, board, price, change, changePercent, lot, value, buysell, tradeNo,
                       action, buyerCode, buyerType, sellerCode, sellerType))

enum class FilterAction { All, Buy, Sell };
BOOST_DESCRIBE_ENUM(FilterAction, All, Buy, Sell)
KOVRAPLUS_JSON_RENAME(FilterAction, (All, "all"), (Buy, "buy"), (Sell, "sell"))

enum class FilterBoard { All, Regular, Nego, Tunai };
BOOST_DESCRIBE_ENUM(FilterBoard, All, Regular, Nego, Tunai)
KOVRAPLUS_JSON_RENAME(FilterBoard, (All, "all"), (Regular, "regular"), (Nego, "nego"), (Tunai, "tunai"))

struct PriceRange {
  std::optional<double> from;
  std::optional<double> to;
};
BOOST_DESCRIBE_STRUCT(PriceRange, (), (from, to))

struct PriceChange {
  std::optional<double> from;
  std::optional<double> to;
};
BOOST_DESCRIBE_STRUCT(PriceChange, (), (from, to))

// The live-trade filter as the page sends it; the default lets every row pass.
struct Filter {
  FilterAction action = FilterAction::All;
  FilterBoard board = FilterBoard::All;
  PriceRange priceRange;
  PriceChange priceChange;
  std::optional<std::uint64_t> minimumLot;
  std::optional<std::string> buyerCode;
  std::optional<std::string> sellerCode;
  std::optional<std::string> startTime;
  std::optional<std::string> endTime;
};
BOOST_DESCRIBE_STRUCT(Filter, (),
                      (action, board, priceRange, priceChange, minimumLot, buyerCode, sellerCode, startTime,
                       endTime))

// One trimmed compact line: 13 "|"-separated pieces, used untrimmed, in the order of RawLiveTradeWsData.
// Nothing when the count is wrong or Price, change, changepct or Lot does not read.
std::optional<RawLiveTradeWsData> parse_live_trade_line(std::string_view line);

// The rows of one compact payload in line order, each with `index` set to `message_number`. Lines
// end at "\n" (a "\r" before it belongs to the separator); blank and unreadable lines are skipped.
std::vector<LiveTradeData> live_trade_lines(std::string_view payload, std::uint32_t message_number);

// The row of one raw trade, `index` unset. Cannot fail.
LiveTradeData build_live_trade_row(const RawLiveTradeWsData& raw);

// True when the row meets every active criterion of the filter and, when `stocks` is not empty, its
// code is one of them. Unreadable times and bounds weaken the filter instead of rejecting rows.
bool live_trade_row_passes_filter(const LiveTradeData& row, const Filter& filter,
                                  std::span<const std::string> stocks);

// Minutes since midnight of a trade time ("HHMM" and optional seconds, hours first), or nothing.
std::optional<std::uint64_t> parse_hhmm(std::string_view time);
// Minutes since midnight of a filter time ("H:M", each an unsigned 32-bit number), or nothing.
std::optional<std::uint64_t> parse_clock_time(std::string_view time);

// One JSON-form message; any fault in the envelope or in a row fails the whole message.
Result<NatsStreamData> decode_live_trade_message(std::string_view payload);

// The rows of a JSON-form message with `index` set to `message_number`; with a filter, only the rows
// that pass it. A message that does not decode gives no rows.
std::vector<LiveTradeData> live_trade_message_rows(std::string_view payload, std::uint32_t message_number,
                                                   const Filter* filter, std::span<const std::string> stocks);

// The event value of a list of rows: an array of objects with their members in sorted order.
boost::json::value live_trade_rows_value(const std::vector<LiveTradeData>& rows);

// The log form of the filter and of the stock list:
//   Filter { action: All, board: Regular, price_range: PriceRange { from: Some(100.0), to: None }, ... }
//   ["BBCA", "TLKM"]
std::string filter_debug_text(const Filter& filter);
std::string stocks_debug_text(std::span<const std::string> stocks);

}  // namespace kovraplus::stream::decode
