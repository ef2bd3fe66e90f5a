// The REST calls of the trading rules, one descriptor each (command/rest.h). The notation query
// stands in the path text.
#pragma once

#include "command/rest.h"
#include "features/trading_rules/records.h"

namespace kovraplus::trading_rules {

namespace rest = command::rest;
using api::ApiService;

// The stock master text, whatever the status (the plain path).
inline constexpr rest::Endpoint STOCK_INIT{.service = ApiService::StockUtilV1,
                                           .path = "stockinit?seq=1",
                                           .answer = rest::plain_text,
                                           .via = rest::Via::plain};
inline constexpr rest::Endpoint STOCK_NOTATION{.service = ApiService::StockUtilV1,
                                               .path = "stocknotation?notation={notation:query}&stock={stock:query}",
                                               .answer = rest::typed<StockNotationResponse>};
inline constexpr rest::Endpoint MARKET_STATUS{
    .service = ApiService::EquityMiV3, .path = "tradeStatus", .answer = rest::typed<TradeStatusResponse>};
inline constexpr rest::Endpoint GET_TRADING_SESSION{.service = ApiService::EquityMiV3,
                                                    .path = "tradeStatus",
                                                    .query = {{"type", "paramType"}},
                                                    .answer = rest::typed<TradingSessionResponse>};
inline constexpr rest::Endpoint GET_FRAKSI{
    .service = ApiService::EquityMiV3, .path = "fraksi", .answer = rest::typed<FraksiResponse>};

}  // namespace kovraplus::trading_rules
