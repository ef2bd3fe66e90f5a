// The JSON mapping of the feature's records, compiled once here.
#include "features/portfolio/records.h"

#include "command/answer_json.h"
#include "command/rest_record.h"
#include "features/portfolio/priced_positions.h"

namespace kovraplus::portfolio {

// Converts between JSON text and the portfolio records. The plain position list is sorted and
// written straight back for the page. The priced list takes three steps in order: `read_positions`
// decodes the positions, `price_list_body` builds the price request from their codes, and
// `priced_positions_answer` decodes the prices and joins the two. Undecodable text becomes an
// error answer and no rows are made from it.
command::Answer all_positions_answer(AllAccStockPosResponse&& answer) {
  json::sort_members_within(answer);
  return command::json_answer(answer);
}

Result<AllAccStockPosResponse, command::Answer> read_positions(std::string_view body) {
  auto decoded = json::decode<AllAccStockPosResponse>(body);
  if (!decoded) return fail(command::rest::detail::undecodable(decoded.error().message));
  return std::move(*decoded);
}

// Takes the codes by value and moves them into the request, so a caller that gives up its list
// copies no strings.
std::string price_list_body(std::vector<std::string> codes) {
  return json::encode(LatestPriceListRequest{.list = std::move(codes)});
}

// The size hint for ten rows is 64 + 10 * 384 = 3904 bytes. A row that grows well past 384 bytes
// calls for a larger factor.
command::Answer priced_positions_answer(const AllAccStockPosResponse& positions, std::string_view prices_body) {
  auto prices = json::decode<LatestStockPriceResponse>(prices_body);
  if (!prices) return command::rest::detail::undecodable(prices.error().message);
  const std::vector<FormattedStockPosition> rows = format_positions(positions, *prices);
  // About 330 bytes a row: the text grows no copies.
  return command::Answer::value_json(json::encode(rows, 64 + rows.size() * 384));
}

}  // namespace kovraplus::portfolio

// The macro follows the answer form in endpoints.h: RECORD for `typed`, HOOK for `typed_then`,
// CHECKED for `checked`. Untyped answers have no line.
KOVRAPLUS_REST_RECORD(kovraplus::portfolio::AccStockPosResponse)
KOVRAPLUS_REST_HOOK(kovraplus::portfolio::AllAccStockPosResponse, kovraplus::portfolio::all_positions_answer)
KOVRAPLUS_REST_CHECKED("StockPortfolio", kovraplus::portfolio::StockPortfolioAssetAllocationResponse)
KOVRAPLUS_REST_CHECKED("AssetPosition", kovraplus::portfolio::AssetPositionResponse)
KOVRAPLUS_REST_CHECKED("SettlementScheduleDetail", kovraplus::portfolio::SettlementDetailInfoResponse)
KOVRAPLUS_REST_CHECKED("SettlementScheduleInfo", kovraplus::portfolio::SettlementScheduleInfoResponse)
KOVRAPLUS_REST_RECORD(kovraplus::portfolio::InvestmentJourneyResponse)
KOVRAPLUS_REST_RECORD(kovraplus::portfolio::InvestmentJourneyYearResponse)
KOVRAPLUS_REST_RECORD(kovraplus::portfolio::GainLossSummaryResponse)
KOVRAPLUS_REST_RECORD(kovraplus::portfolio::GainLossDetailResponse)
