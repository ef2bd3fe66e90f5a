// The REST calls of the indices feature that are one call each, one descriptor each (command/rest.h).
#pragma once

#include "command/rest.h"
#include "features/indices/records.h"

namespace kovraplus::indices {

namespace rest = command::rest;
using api::ApiService;

inline constexpr rest::Endpoint GET_IHSG_BOARD_DATA{
    .service = ApiService::EquityMiV2,
    .path = "marketStatistic/0",
    .answer = rest::typed_then<IHSGBoardDataResponse, board_answer>};
inline constexpr rest::Endpoint GET_IHSG_INIT_DATA{
    .service = ApiService::EquityMiV2, .path = "ihsg", .answer = rest::typed<IHSGInitDataResponse>};
inline constexpr rest::Endpoint GET_INDEX_GLOBAL_QUOTE{
    .service = ApiService::IndexComV1, .path = "quote/index-global", .answer = rest::typed<IndexGlobalResponse>};
inline constexpr rest::Endpoint GET_CURRENCY_QUOTE{
    .service = ApiService::IndexComV1, .path = "quote/currency", .answer = rest::typed<CurrencyResponse>};
inline constexpr rest::Endpoint GET_COMMODITY_QUOTE{
    .service = ApiService::IndexComV1, .path = "quote/commodity", .answer = rest::typed<CommodityResponse>};
// countback is always 1, whatever the page sends; it sorts ahead of the argument pairs.
inline constexpr rest::Endpoint GET_INDEX_CHART_DATA{
    .service = ApiService::ChartDataV1,
    .path = "history/lite?countback=1",
    .query = {{"from"}, {"resolution"}, {"symbol"}, {"to"}},
    .answer = rest::typed_then<IndexChartResult, chart_answer>};

}  // namespace kovraplus::indices
