// The REST calls of the corporate actions and news, one descriptor each (command/rest.h): the
// sectors service's calendar, categories, stock list and per-stock actions, the corporate-action
// service's lists, and the stock utility's news engine.
#pragma once

#include "command/rest.h"
#include "features/corporate/records.h"

namespace kovraplus::corporate {

namespace rest = command::rest;
using api::ApiService;

inline constexpr rest::Endpoint GET_CORPORATE_ACTION_CATEGORIES{
    .service = ApiService::SectorsV1,
    .path = "corporate-action/categories",
    .answer = rest::typed<CorporateActionCategoriesResponse>};
// A category of blanks is a category; none, null and the empty text ask for every category.
inline constexpr rest::Endpoint GET_CORPORATE_ACTION_CALENDAR{
    .service = ApiService::SectorsV1,
    .path = "corporate-action",
    .query = {{"month"}, {"year"}, {.name = "type", .arg = "categoryType", .skip_empty = true}},
    .answer = rest::typed<CorporateActionResponse>};
inline constexpr rest::Endpoint GET_CORPORATE_ACTION_RANGE{
    .service = ApiService::SectorsV1,
    .path = "corporate-action",
    .query = {{"startDate"}, {"endDate"}, {.name = "type", .arg = "categoryType", .skip_empty = true}},
    .answer = rest::typed<CorporateActionResponse>};
inline constexpr rest::Endpoint GET_CORP_ACTIONS{
    .service = ApiService::SectorsV1,
    .path = "corp-actions?stock={stock:query}",
    .answer = rest::typed<CorpActionsResponse>};
inline constexpr rest::Endpoint GET_CORPORATE_ACTION_STOCK_LIST{
    .service = ApiService::SectorsV1,
    .path = "corporate-action/stock-list",
    .answer = rest::typed_then<CorpActionStockListResponse, stock_list_answer>};

inline constexpr rest::Endpoint GET_ALL_CORPORATE_ACTION{
    .service = ApiService::StockInfoCorporateAction, .path = "all", .answer = rest::typed<CorporateNewsActionResponse>};
inline constexpr rest::Endpoint GET_CORPORATE_NEWS_DEVIDEN{.service = ApiService::StockInfoCorporateAction,
                                                           .path = "deviden",
                                                           .query = {{"stockCode"}},
                                                           .answer = rest::typed<CorporateNewsDevidenResponse>};
inline constexpr rest::Endpoint GET_CORPORATE_NEWS_PUBLIC_EXPOSE{
    .service = ApiService::StockInfoCorporateAction,
    .path = "publicExpose",
    .query = {{"stockCode"}},
    .answer = rest::typed<CorporateNewsPublicExposeResponse>};
inline constexpr rest::Endpoint GET_CORPORATE_NEWS_RIGHT_ISSUE{
    .service = ApiService::StockInfoCorporateAction,
    .path = "rightIssue",
    .query = {{"stockCode"}},
    .answer = rest::typed<CorporateNewsRightIssueResponse>};
inline constexpr rest::Endpoint GET_CORPORATE_NEWS_RUPS{.service = ApiService::StockInfoCorporateAction,
                                                        .path = "rups",
                                                        .query = {{"stockCode"}},
                                                        .answer = rest::typed<CorporateNewsRupsResponse>};

// The news engine: the quote reading writes its pairs into the path, the analysis reading sends them
// as the query; the two requests are the same for plain values.
inline constexpr rest::Endpoint GET_NEWS_ENGINE{.service = ApiService::StockUtilV1,
                                                .path = "newsengine?ops={ops:query}&stock={stock:query}",
                                                .answer = rest::typed<quote::NewsEngineResponse>};
inline constexpr rest::Endpoint NEWS_ENGINE{.service = ApiService::NewsEngine,
                                            .query = {{"ops"}, {"stock"}},
                                            .answer = rest::typed<analysis::NewsEngineResponse>};
inline constexpr rest::Endpoint GET_CORPORATE_NEWS{.service = ApiService::StockUtilV1,
                                                   .path = "newsengine",
                                                   .query = {{.name = "stock", .arg = "stockCode"}, {"ops"}, {"history"}},
                                                   .answer = rest::typed<CorporateNews>};

}  // namespace kovraplus::corporate
