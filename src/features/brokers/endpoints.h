// The REST calls of broker activity, market movers and ideas, one descriptor each (command/rest.h).
// Every page-supplied path value fills one segment. The broker summary's path begins with its
// first argument; the activity's carries that argument (sumNet) last.
#pragma once

#include "command/rest.h"
#include "features/brokers/records.h"

namespace kovraplus::brokers {

namespace rest = command::rest;
using api::ApiService;
using rest::Method;

// ---- market movers and top brokers: tables ----

inline constexpr rest::Endpoint GET_TOP_STOCK{
    .service = ApiService::StockUtilV2,
    .method = Method::post,
    .path = "mytopstock",
    .query = {{.name = "x", .fixed = "x"}},
    .body = {.kind = rest::BodyKind::record, .args = {"ops", "top", "board", "invtype", "from", "to", "bos", "reptype"}},
    .answer = rest::typed<TopStockResponse>};
inline constexpr rest::Endpoint GET_TOP_BROKER{.service = ApiService::StockUtilV1,
                                               .path = "brokersumm",
                                               .query = {{.name = "ops", .fixed = "2"}},
                                               .answer = rest::typed<TopBrokerResponse>};
inline constexpr rest::Endpoint GET_HISTORY_TOP_BROKER{
    .service = ApiService::StockFinancialV2,
    .method = Method::post,
    .path = "histtopbroker",
    .query = {{.name = "x", .fixed = "x"}},
    .body = {.kind = rest::BodyKind::record, .args = {"userid", "accno", "startdate", "enddate", "ops"}},
    .answer = rest::typed<HistoryTopBrokerResponse>};

// ---- the broker-summary service ----

inline constexpr rest::Endpoint GET_BROKER_LIST{
    .service = ApiService::BrokerSummaryV1, .path = "master-list", .answer = rest::typed<BrokerListResponse>};
inline constexpr rest::Endpoint GET_BROKER_SUMMARY{
    .service = ApiService::BrokerSummaryV1,
    .path = "{sumNet}/{stockCode}/{dateFrom}/{dateTo}/{category}/{trxType}",
    .answer = rest::typed<BrokerSummaryResponse>};
inline constexpr rest::Endpoint GET_BROKER_ACTIVITY{
    .service = ApiService::BrokerSummaryV1,
    .path = "activity/{brokerCode}/{dateFrom}/{dateTo}/{category}/{trxType}/{sumNet}",
    .answer = rest::typed<BrokerActivityResponse>};
// Foreign activity, flows and the foreign ranking pass through untyped.
inline constexpr rest::Endpoint GET_FOREIGN_ACTIVITY{.service = ApiService::BrokerSummaryV1,
                                                     .path = "foreign/{stockCode}/{dateFrom}/{dateTo}/{trxType}",
                                                     .answer = rest::untyped};
inline constexpr rest::Endpoint GET_BROKER_FLOW{
    .service = ApiService::BrokerSummaryV1,
    .path = "flow",
    .query = {{"stockCode"}, {"filter"}, {"dateFrom"}, {"dateTo"}, {"broker"}, {"investorType"}},
    .answer = rest::untyped};
inline constexpr rest::Endpoint GET_FOREIGN_TOP_TRANSACTION{
    .service = ApiService::BrokerSummaryV1,
    .path = "foreign/{orderType}/{dateFrom}/{dateTo}/{page}/{size}",
    .query = {{"trxType"}},
    .answer = rest::untyped};

// ---- ideas, picks and promotions ----

// The batch size is part of the path.
inline constexpr rest::Endpoint IDEAS_NEWS{
    .service = ApiService::IdeasV1, .path = "news/{page}/20", .answer = rest::typed<KovraIdeasResponse>};
inline constexpr rest::Endpoint IDEAS_STOCK_PICKS{
    .service = ApiService::CmsApiV1, .path = "stock-pick/list", .answer = rest::typed<KovraStockPicksResponse>};
inline constexpr rest::Endpoint INFO_PROMO{.service = ApiService::CmsApiV1,
                                           .path = "info-promo/get-all",
                                           .query = {{"username"}},
                                           .answer = rest::typed<InfoAndPromotionResponse>};

}  // namespace kovraplus::brokers
