/*
 * Fetches lists of stock figures and fills in market capitalisations from a second request.
 * fetch_stock_summary_list runs the chain: request_stock_summary gets the rows, with_market_cap
 * cleans their codes and asks for the figures, and market_cap_of picks one for each row. A failed
 * list request ends the chain with an error, while a failed market-cap request costs just the
 * figures.
 */
#include "api/stock_summary.h"

#include <utility>

#include "api/sender.h"

namespace kovraplus::api {

namespace {

// The member names become the JSON keys through the description below, so renaming a member
// changes what is sent.
struct MarketCapRequest {
  std::string ops;
  std::vector<std::string> listdata;
};
BOOST_DESCRIBE_STRUCT(MarketCapRequest, (), (ops, listdata))

}  // namespace

std::string without_rg_suffix(std::string code) {
  // After an erase the search resumes at the same index, because the rest of the text has moved
  // there: "X.RG.RG" becomes "X.RG", then "X".
  for (std::size_t at = code.find(".RG"); at != std::string::npos; at = code.find(".RG", at)) code.erase(at, 3);
  return code;
}

double market_cap_of(const std::vector<MarketCap>& entries, std::string_view code) {
  // Exact codes only: a shorter code inside a longer one (ABC in ABCD) is another stock.
  const std::string_view bare = code.substr(0, code.find('.'));
  for (const MarketCap& entry : entries) {
    // The order of entries decides, not the closeness of the match: for "ABC.NG" an "ABC" listed
    // before "ABC.NG" wins. The empty check keeps a nameless entry from matching an empty code.
    if (!entry.stock.empty() && (entry.stock == code || entry.stock == bare)) return entry.marketcap;
  }
  return 0;
}

asio::awaitable<Result<MarketCapResponse, ApiError>> fetch_market_cap(framework::App app,
                                                                      std::vector<std::string> codes) {
  MarketCapRequest body{.ops = "query", .listdata = std::move(codes)};
  ApiRequest call{.service = ApiService::StockUtilV1,
                  .path = "marketcap",
                  .query = QueryPairs{{"x", QueryValue(std::string("1"))}},
                  .method = http::Method::post,
                  .body = json_body(body),
                  .app = app};
  co_return co_await send_api_request<MarketCapResponse>(std::move(call));
}

asio::awaitable<Result<StockSumaryResponse, ApiError>> request_stock_summary(framework::App app,
                                                                             StockSummaryRequest request,
                                                                             bool without_zero) {
  // Must be worked out before the next statement moves the codes away. Three codes with pageSize
  // 50 send 3; no codes send 50.
  const std::uint64_t page_size = request.stockCodes.empty() ? request.pageSize : request.stockCodes.size();
  // Members are initialised in the order written, so allData sees the codes before list takes
  // them.
  ListRequest body{.allData = request.stockCodes.empty(), .list = std::move(request.stockCodes)};
  // As decimal text: the whole unsigned range goes out as it was given.
  auto as_query = [](std::uint64_t v) { return QueryValue(std::to_string(v)); };
  ApiRequest call{.service = without_zero ? ApiService::EquityMiV4 : ApiService::EquityMiV3,
                  .path = "stockSummary/list",
                  .query = QueryPairs{{"page", as_query(request.page)},
                                      {"pageSize", as_query(page_size)},
                                      {"sortBy", as_query(request.sortBy)},
                                      {"sortType", as_query(request.sortType)}},
                  .method = http::Method::post,
                  .body = json_body(body),
                  .app = app};
  co_return co_await send_api_request<StockSumaryResponse>(std::move(call));
}

asio::awaitable<std::vector<StockSummaryData>> with_market_cap(framework::App app,
                                                               std::vector<StockSummaryData> rows) {
  std::vector<std::string> codes;
  codes.reserve(rows.size());
  for (StockSummaryData& row : rows) {
    // The cleaned code goes into both the row and the request, so the lookup below compares like
    // with like.
    row.Stock = without_rg_suffix(std::move(row.Stock));
    codes.push_back(row.Stock);
  }
  // A failed request leaves every row without a market capitalisation, never without its row.
  auto caps = co_await fetch_market_cap(app, std::move(codes));
  // Gives the reference something lasting to bind to when the request failed; on success it refers
  // to caps->data without a copy.
  static const std::vector<MarketCap> none;
  const std::vector<MarketCap>& entries = caps ? caps->data : none;
  for (StockSummaryData& row : rows) row.marketcap = market_cap_of(entries, row.Stock);
  co_return rows;
}

asio::awaitable<Result<StockSumaryResponse, ApiError>> fetch_stock_summary_list(framework::App app,
                                                                                StockSummaryRequest request,
                                                                                bool without_zero) {
  auto answer = co_await request_stock_summary(app, std::move(request), without_zero);
  if (!answer) co_return fail(std::move(answer).error());
  // Tested before the missing-rows check, so a -1 answer without data is a normal empty list that
  // keeps the server's message, not an error.
  if (answer->status == -1) {
    co_return StockSumaryResponse{.status = -1,
                                  .message = std::move(answer->message),
                                  .length = 0,
                                  .data = std::vector<StockSummaryData>{}};
  }
  // Rows that are present but empty pass this check, and the market-cap request then goes out with
  // an empty list.
  if (!answer->data) co_return fail(ApiError{.message = "No data in stock summary response"});
  std::vector<StockSummaryData> rows = std::move(*answer->data);
  // Puts the completed rows back into the same answer; status, message and length stay as the
  // server sent them.
  answer->data = co_await with_market_cap(app, std::move(rows));
  co_return std::move(*answer);
}

}  // namespace kovraplus::api
