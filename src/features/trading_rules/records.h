// The answer records of the trading rules, with their wire names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "api/envelope.h"

namespace kovraplus::trading_rules {

struct StockNotationDetailResponse {
  std::string key;
  std::string value;
  std::string description;
};
BOOST_DESCRIBE_STRUCT(StockNotationDetailResponse, (), (key, value, description))

struct StockNotationResponse {
  std::int64_t status = 0;
  std::vector<StockNotationDetailResponse> description;
};
BOOST_DESCRIBE_STRUCT(StockNotationResponse, (), (status, description))

struct TradeStatusResponse {
  std::optional<std::string> source;
  std::optional<std::string> msgtype;
  std::optional<std::string> time;
  std::optional<std::string> servertime;
  std::optional<std::string> board;
  std::optional<std::string> instrument;
  std::optional<std::string> status;
  std::optional<std::string> desc;
  // Has three states: true, false and no value. Testing only whether the optional is set would
  // take a reported false for active.
  std::optional<bool> active;
};
BOOST_DESCRIBE_STRUCT(TradeStatusResponse, (), (source, msgtype, time, servertime, board, instrument, status, desc, active))

struct TradingSessionResponse {
  std::string state;
  std::int64_t state_id = 0;
  std::string description;
  std::int64_t ntime = 0;
};
BOOST_DESCRIBE_STRUCT(TradingSessionResponse, (), (state, state_id, description, ntime))

struct FraksiData {
  std::optional<std::string> group;
  // Each bound may be absent on its own, so check both before testing a price against the range.
  std::optional<std::int64_t> minPrice;
  std::optional<std::int64_t> maxPrice;
  std::optional<std::int64_t> fraction;
  std::optional<std::int64_t> maxChange;
};
BOOST_DESCRIBE_STRUCT(FraksiData, (), (group, minPrice, maxPrice, fraction, maxChange))

struct FraksiResponse : api::Envelope<std::vector<FraksiData>> {};
// Adds no members; naming the envelope as a base is what lets its members be described.
BOOST_DESCRIBE_STRUCT(FraksiResponse, (api::Envelope<std::vector<FraksiData>>), ())

}  // namespace kovraplus::trading_rules
