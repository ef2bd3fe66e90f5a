// The REST calls of the order and trade lists, one descriptor each (command/rest.h). Every
// page-supplied path value fills one segment.
#pragma once

#include "command/rest.h"

namespace kovraplus::order_lists {

namespace rest = command::rest;
using api::ApiService;

// ---- order and trade lists: GET, answers passed through untyped ----

inline constexpr rest::Endpoint GET_ORDER_LIST_STOCK{
    .service = ApiService::OrderStockV3, .path = "list/{clientCode}", .answer = rest::untyped};
// The page number is a path segment here, not a query key: client "C1" and page 2 give
// "list/C1/2". The trade lists below send theirs in the query.
inline constexpr rest::Endpoint GET_ORDER_LIST_STOCK_PAGING{
    .service = ApiService::OrderStockV3, .path = "list/{clientCode}/{page}", .answer = rest::untyped};
// Both values are path segments, client first and stock second: "C1" and "ABCD" give
// "orderStockPerClient/C1/ABCD".
inline constexpr rest::Endpoint GET_ORDER_LIST_PER_STOCK{.service = ApiService::OrderStockV3,
                                                         .path = "orderStockPerClient/{clientCode}/{stockCode}",
                                                         .answer = rest::untyped};
inline constexpr rest::Endpoint GET_FAST_ORDER_LIST{
    .service = ApiService::OrderStockV3, .path = "fast-order/{clientCode}/{stockCode}", .answer = rest::untyped};
// The one descriptor in this group that goes to `OrderStockV4`; the others use `OrderStockV3`, so
// the paths cannot be moved between them by analogy.
inline constexpr rest::Endpoint GET_ACTIVE_ORDER_LIST{
    .service = ApiService::OrderStockV4, .path = "active/{clientCode}", .answer = rest::untyped};
// The fixed word "market" stands where the plain list has the client code, which moves to the last
// segment: "list/market/C1".
inline constexpr rest::Endpoint GET_MARKET_ORDER_LIST_STOCK{
    .service = ApiService::OrderStockV3, .path = "list/market/{clientCode}", .answer = rest::untyped};
inline constexpr rest::Endpoint GET_ORDER_LIST_SPLIT_SMART_STOCK{
    .service = ApiService::OrderStockV3, .path = "split-smart/list/{clientCode}", .answer = rest::untyped};
inline constexpr rest::Endpoint GET_ADVANCED_ORDER_LIST_STOCK{
    .service = ApiService::OrderStockV3, .path = "advanced/list-all/{clientCode}", .answer = rest::untyped};
inline constexpr rest::Endpoint GET_ORDER_LIST_HISTORY_STOCK{
    .service = ApiService::OrderStockV3, .path = "list/history/{clientCode}", .answer = rest::untyped};
// Only `clientCode` goes into the path; the remaining four arguments of the table row are query
// keys, listed in alphabetical order as in the other descriptors with a query.
inline constexpr rest::Endpoint GET_TRADE_LIST_STOCK{.service = ApiService::OrderStockV3,
                                                     .path = "list/tradebyperiod/{clientCode}",
                                                     .query = {{"dateFrom"}, {"dateTo"}, {"limit"}, {"page"}},
                                                     .answer = rest::untyped};
// Differs from the period list in its keys as well as its path: it has no `limit` but takes a
// `stockCode`.
inline constexpr rest::Endpoint GET_TRADE_LIST_HISTORY{.service = ApiService::OrderStockV3,
                                                       .path = "list/tradebyhistory/{clientCode}",
                                                       .query = {{"dateFrom"}, {"dateTo"}, {"page"}, {"stockCode"}},
                                                       .answer = rest::untyped};

}  // namespace kovraplus::order_lists
