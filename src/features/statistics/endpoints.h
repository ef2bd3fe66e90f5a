// The REST calls of the key statistics and company profile, one descriptor each (command/rest.h).
#pragma once

#include "command/rest.h"
#include "features/statistics/records.h"

namespace kovraplus::statistics {

namespace rest = command::rest;
using api::ApiService;

// Describes each statistics call as a compile-time constant: the service, the path, where the
// command's arguments go and the record the answer is read into. Arguments are found by name,
// while a body entry such as "ops='all'" carries fixed text that no caller supplies.
inline constexpr rest::Endpoint GET_KEY_STATISTICS{
    .service = ApiService::SectorsV1, .path = "key-stats?stock={stock:form}", .answer = rest::typed<KeyStatisticsResponse>};

// The statistics table: every subject ("all"), or those of the page's operation code.
inline constexpr rest::Endpoint POST_STOCK_ALL_STATISTIC{
    .service = ApiService::StockFinancialV1,
    .method = rest::Method::post,
    .path = "stockstatistic",
    .query = {{"x"}},
    .body = {.kind = rest::BodyKind::record, .args = {"userId", "stock", "ops='all'"}},
    .answer = rest::typed<StockAllStatistic>};
// Differs from the call above only in "ops", which the caller gives here; both answers share one
// record, so a change to it affects both.
inline constexpr rest::Endpoint POST_STOCK_STATISTIC_BY_OPS{
    .service = ApiService::StockFinancialV1,
    .method = rest::Method::post,
    .path = "stockstatistic",
    .query = {{"x"}},
    .body = {.kind = rest::BodyKind::record, .args = {"userId", "stock", "ops"}},
    .answer = rest::typed<StockAllStatistic>};

// Goes out as a post although it reads data, because its arguments travel in the body.
inline constexpr rest::Endpoint GET_SEASONALITY{
    .service = ApiService::PersonalDataV1,
    .method = rest::Method::post,
    .path = "seasonality",
    .body = {.kind = rest::BodyKind::record,
             .args = {"userid", "stock", "startyear", "endyear", "requestid", "ops='1'"}},
    .answer = rest::typed<SeasonalityResponse>};

inline constexpr rest::Endpoint COMPANY_DETAIL{
    .service = ApiService::StockCompanyProfile, .query = {{"code"}}, .answer = rest::typed<CompanyDetailResponse>};

}  // namespace kovraplus::statistics
