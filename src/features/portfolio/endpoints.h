// The REST calls of the portfolio feature, one descriptor each (command/rest.h). Every page-given
// value in a path is one percent-encoded segment, so it cannot reach another endpoint.
#pragma once

#include <chrono>

#include "command/rest.h"
#include "features/portfolio/records.h"

namespace kovraplus::portfolio {

namespace rest = command::rest;
using api::ApiService;
using std::chrono_literals::operator""s;

// The body is decoded as the record and then handed to all_positions_answer, which sorts members
// before writing the page's text. The type and the function must be the pair named in the HOOK
// line of records.cpp.
inline constexpr rest::Endpoint GET_ALL_ACC_STOCK_POS{
    .service = ApiService::AccountPortfolioV2,
    .path = "accStockPos/{clientCode}",
    .answer = rest::typed_then<AllAccStockPosResponse, all_positions_answer>};
// One more path segment picks a single stock. There is no hook, so this answer gets none of the
// sorting done for the full list.
inline constexpr rest::Endpoint GET_ACC_STOCK_POS{.service = ApiService::AccountPortfolioV2,
                                                  .path = "accStockPos/{clientCode}/{stockCode}",
                                                  .answer = rest::typed<AccStockPosResponse>};
// The latest prices of every code held, in one request; its body is built by the priced positions.
inline constexpr rest::Endpoint POST_LATEST_PRICE_LIST{.service = ApiService::EquityMiV2,
                                                       .method = rest::Method::post,
                                                       .path = "latestprice/list",
                                                       .body = {.kind = rest::BodyKind::given},
                                                       .answer = rest::untyped};

// The name in `checked` must be the one given with the same type in the CHECKED line of
// records.cpp. Each checked answer here is paired with `checked_error` for failures.
inline constexpr rest::Endpoint GET_ASSET_ALLOCATION{
    .service = ApiService::AccountPortfolioV3,
    .path = "assetAllocation/{clientCode}",
    .answer = rest::checked<"StockPortfolio", StockPortfolioAssetAllocationResponse>,
    .failure = rest::checked_error};
// Neither the path nor the command has an argument, so the page cannot name an account in this
// call.
inline constexpr rest::Endpoint GET_ASSET_POSITION{.service = ApiService::AccountPortfolioV3,
                                                   .path = "assetPosition",
                                                   .answer = rest::checked<"AssetPosition", AssetPositionResponse>,
                                                   .failure = rest::checked_error};

// The cash-flow service answers each "ops" at one path, within 5 s.
inline constexpr rest::Endpoint POST_SETTLEMENT_DETAIL{
    .service = ApiService::CashFlowV1,
    .method = rest::Method::post,
    .path = "rpcoms?x=0",
    .body = {.kind = rest::BodyKind::record, .args = {"userid", "ops", "accno", "t03"}},
    .answer = rest::checked<"SettlementScheduleDetail", SettlementDetailInfoResponse>,
    .failure = rest::checked_error,
    .timeout = 5s};
// Shares its path with the settlement detail; only the body, which lacks t03, and the answer type
// differ. The ops value comes from the page and nothing here ties it to the record, so the caller
// must pass the one whose answer has this shape.
inline constexpr rest::Endpoint POST_SETTLEMENT_SCHEDULE{
    .service = ApiService::CashFlowV1,
    .method = rest::Method::post,
    .path = "rpcoms?x=0",
    .body = {.kind = rest::BodyKind::record, .args = {"userid", "ops", "accno"}},
    .answer = rest::checked<"SettlementScheduleInfo", SettlementScheduleInfoResponse>,
    .failure = rest::checked_error,
    .timeout = 5s};
// Sends the same three members as the schedule but leaves the answer untyped, so no record and no
// line in records.cpp belong to it. The time-out is repeated because each descriptor carries its
// own.
inline constexpr rest::Endpoint POST_REALIZE_TODAY{
    .service = ApiService::CashFlowV1,
    .method = rest::Method::post,
    .path = "rpcoms?x=0",
    .body = {.kind = rest::BodyKind::record, .args = {"userid", "ops", "accno"}},
    .answer = rest::untyped,
    .timeout = 5s};

// Client A1 and year 2024 give investment-journey/A1/2024.
inline constexpr rest::Endpoint GET_INVESTMENT_JOURNEY{.service = ApiService::StockPerformanceV1,
                                                       .path = "investment-journey/{clientCode}/{year}",
                                                       .answer = rest::typed<InvestmentJourneyResponse>};
// The fixed segment "years" stands where the call above has the client code: client A1 gives
// investment-journey/years/A1.
inline constexpr rest::Endpoint GET_INVESTMENT_JOURNEY_YEAR{.service = ApiService::StockPerformanceV1,
                                                            .path = "investment-journey/years/{clientCode}",
                                                            .answer = rest::typed<InvestmentJourneyYearResponse>};
// The dates are texts and their form is not checked here. A date written 01/02/2024 becomes
// 01%2F02%2F2024 and remains one segment instead of three.
inline constexpr rest::Endpoint GET_GAIN_LOSS_SUMMARY{.service = ApiService::StockPerformanceV1,
                                                      .path = "summary/{clientCode}/{dateFrom}/{dateTo}",
                                                      .answer = rest::typed<GainLossSummaryResponse>};
// Page and size are texts too and fill the last two segments in that order; page 1 of size 20 ends
// the path with /1/20.
inline constexpr rest::Endpoint GET_GAIN_LOSS_DETAIL{
    .service = ApiService::StockPerformanceV1,
    .path = "list/{clientCode}/{dateFrom}/{dateTo}/{page}/{size}",
    .answer = rest::typed<GainLossDetailResponse>};

// The personal-data service's request: its members in the service's order, whatever order the
// command reads its arguments in.
inline constexpr rest::Body PERSONAL_DATA_REQUEST{.kind = rest::BodyKind::record,
                                                  .args = {"accno", "enddate", "ops", "requestid", "startdate", "userid"}};
// The query is a fixed part of the path, and the six arguments travel in the body. The answer is
// untyped, so a changed answer shape needs no change to a record here.
inline constexpr rest::Endpoint POST_HISTORICAL_RETURN{.service = ApiService::PersonalDataV1,
                                                       .method = rest::Method::post,
                                                       .path = "historicalreturn?x=1",
                                                       .body = PERSONAL_DATA_REQUEST,
                                                       .answer = rest::untyped};
// Uses the same body constant as the historical return, so a member added there for one call is
// sent by both. Neither call sets a time-out, unlike the cash-flow ones.
inline constexpr rest::Endpoint POST_STOCK_MOVEMENT{.service = ApiService::PersonalDataV1,
                                                    .method = rest::Method::post,
                                                    .path = "stockmovement?x=x",
                                                    .body = PERSONAL_DATA_REQUEST,
                                                    .answer = rest::untyped};

}  // namespace kovraplus::portfolio
