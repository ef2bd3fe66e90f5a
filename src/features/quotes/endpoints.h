// The REST calls of the quotes, one descriptor each (command/rest.h). The market-information
// utility and file services take no path of their own: their calls are query pairs alone, sent on
// the plain path (the body text of any status).
#pragma once

#include "command/rest.h"
#include "features/quotes/records.h"

namespace kovraplus::quotes {

namespace rest = command::rest;
using api::ApiService;

inline constexpr rest::Endpoint GET_LATEST_PRICE{
    .service = ApiService::EquityMiV2,
    .path = "latestprice/{stockCode}",
    .answer = rest::typed_then<LatestStockPriceResponse, latest_price_answer>};
inline constexpr rest::Endpoint GET_LATEST_PRICE_LIST{
    .service = ApiService::EquityMiV2,
    .method = rest::Method::post,
    .path = "latestprice/list",
    .body = {.kind = rest::BodyKind::record, .args = {"list=stockList"}},
    .answer = rest::typed_then<LatestStockPriceResponse, latest_price_answer>};

// The order book: the newer service first, the older one when that answers 404 or 503 (commands.cpp).
inline constexpr rest::ShapeFn ORDER_BOOK_ANSWER = rest::typed_then<OrderBookResponse, order_book_answer>;
inline constexpr rest::Endpoint ORDER_BOOK_TOP{.service = ApiService::EquityMiV4,
                                               .path = "orderbook/{stockCode}",
                                               .query = {{.name = "deep", .fixed = "10"}},
                                               .answer = ORDER_BOOK_ANSWER};
inline constexpr rest::Endpoint ORDER_BOOK_ALL{
    .service = ApiService::EquityMiV4, .path = "orderbook/{stockCode}", .answer = ORDER_BOOK_ANSWER};
inline constexpr rest::Endpoint ORDER_BOOK_TOP_FALLBACK{
    .service = ApiService::EquityMiV3, .path = "orderbook/{stockCode}", .answer = ORDER_BOOK_ANSWER};
inline constexpr rest::Endpoint ORDER_BOOK_ALL_FALLBACK{
    .service = ApiService::EquityMiV3, .path = "orderbook-all/{stockCode}", .answer = ORDER_BOOK_ANSWER};

inline constexpr rest::Endpoint GET_EIP_EIV{
    .service = ApiService::EquityMiV3, .path = "iepiev/{stockCode}", .answer = rest::untyped};

// The page's names of the filters are not the service's.
inline constexpr rest::Endpoint GET_LIVE_TRADE{
    .service = ApiService::EquityMiV3,
    .path = "livetrade",
    .query = {{.name = "dir", .absent = "up"},
              {.name = "action"},
              {.name = "board"},
              {.name = "change_pct_min", .arg = "changePctMin"},
              {.name = "change_pct_max", .arg = "changePctMax"},
              {.name = "last_trade_no", .arg = "lastTradeNo"},
              {.name = "limit"},
              {.name = "price_min", .arg = "priceMin"},
              {.name = "price_max", .arg = "priceMax"},
              {.name = "min_lot", .arg = "minLot"},
              {.name = "stock"},
              {.name = "buyer_code", .arg = "buyerCode"},
              {.name = "seller_code", .arg = "sellerCode"},
              {.name = "start_time", .arg = "startTime"},
              {.name = "end_time", .arg = "endTime"}},
    .answer = rest::typed_then<LiveTradeResponse, live_trade_answer>};

// "listaftertime" only when the page gives it; the query is "x" with an empty value.
inline constexpr rest::Endpoint GET_MINI_PRICE_MULTI{
    .service = ApiService::StockUtilV2,
    .method = rest::Method::post,
    .path = "kovramiminipricemulti",
    .query = {{.name = "x", .fixed = ""}},
    .body = {.kind = rest::BodyKind::record,
             .args = {"listaftertime=listAfterTime", "stock=stockCodes"},
             .omit_absent = true},
    .answer = rest::typed<MiniPriceResponse>};

inline constexpr rest::Endpoint GET_TRADE_BOOK_TIME{.service = ApiService::EquityMiV4,
                                                    .path = "tradebook/{stockCode}",
                                                    .query = {{.name = "type", .fixed = "TIME"}},
                                                    .answer = rest::typed<TradeBookTimeResponse>};
inline constexpr rest::Endpoint GET_TRADE_BOOK_CHART{
    .service = ApiService::EquityMiV4,
    .path = "tradebook/{stockCode}",
    .query = {{.name = "interval", .absent = "1"}, {.name = "type", .fixed = "CHART"}},
    .answer = rest::typed<TradeBookChartResponse>};

// The utility's answers by "ops": the trade book by price (200), trade done (2), trade done by
// side (20) and the last price (0), each of one stock.
inline constexpr rest::Endpoint GET_TRADE_BOOK_PRICE{.service = ApiService::MiUtilKovrami,
                                                     .query = {{.name = "ops", .fixed = "200"}, {.name = "stock", .arg = "stockCode"}},
                                                     .answer = trade_book_price_answer,
                                                     .via = rest::Via::plain};
inline constexpr rest::Endpoint GET_TRADE_DONE{.service = ApiService::MiUtilKovrami,
                                               .query = {{.name = "ops", .fixed = "2"}, {.name = "stock", .arg = "stockCode"}},
                                               .answer = rest::plain_text,
                                               .via = rest::Via::plain};
inline constexpr rest::Endpoint GET_TRADE_DONE_BUYSELL{
    .service = ApiService::MiUtilKovrami,
    .query = {{.name = "ops", .fixed = "20"}, {.name = "stock", .arg = "stockCode"}},
    .answer = rest::plain_text,
    .via = rest::Via::plain};
inline constexpr rest::Endpoint GET_LAST_PRICE{.service = ApiService::MiUtilKovrami,
                                               .query = {{.name = "ops", .fixed = "0"}, {.name = "stock", .arg = "stockCode"}},
                                               .answer = rest::plain_text,
                                               .via = rest::Via::plain};

// A file of the file service by name: the name is one form-encoded query value, never a path.
inline constexpr rest::Endpoint READ_FILE{.service = ApiService::MiUtilReadfile,
                                          .query = {{.name = "filename"}},
                                          .answer = rest::plain_text,
                                          .via = rest::Via::plain};
inline constexpr rest::Endpoint GET_SUSPEND_STOCK_LIST{
    .service = ApiService::MiUtilReadfile,
    .query = {{.name = "filename", .fixed = "list.stock.suspend.txt"}},
    .answer = suspended_list_answer,
    .via = rest::Via::plain};

}  // namespace kovraplus::quotes
