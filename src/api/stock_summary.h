// The stock-summary list and the market-capitalisation request, for the page's commands and for the
// stream's stock-summary table alike.
// Threads: any coroutine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "api/error.h"
#include "api/stock_summary_records.h"
#include "common/result.h"
#include "framework/app.h"

namespace kovraplus::api {

namespace asio = boost::asio;

// What the page asks of the list. With stock codes the page size sent is their number.
struct StockSummaryRequest {
  std::uint64_t page = 0;
  std::uint64_t pageSize = 0;
  std::uint64_t sortBy = 0;
  std::uint64_t sortType = 0;
  std::vector<std::string> stockCodes;
};

// POST kp-stock-util/v1/marketcap?x=1 with {"ops":"query","listdata":codes}, also for no codes.
asio::awaitable<Result<MarketCapResponse, ApiError>> fetch_market_cap(framework::App app,
                                                                      std::vector<std::string> codes);

// One request of the list (the v3 service, or with `without_zero` the v4 one that leaves out
// stocks without trades): the answer as the server gives it.
asio::awaitable<Result<StockSumaryResponse, ApiError>> request_stock_summary(framework::App app,
                                                                             StockSummaryRequest request,
                                                                             bool without_zero);

// The rows with ".RG" taken out of their codes and each row's market capitalisation from one
// market-cap request for those codes: the first entry for the row's code, 0 when there is none or
// the request fails. The row's own value never stays.
asio::awaitable<std::vector<StockSummaryData>> with_market_cap(framework::App app,
                                                               std::vector<StockSummaryData> rows);

// The list as the page receives it: status -1 gives no rows (and asks no market cap), an answer
// without rows the error "No data in stock summary response", otherwise the rows with_market_cap.
asio::awaitable<Result<StockSumaryResponse, ApiError>> fetch_stock_summary_list(framework::App app,
                                                                                StockSummaryRequest request,
                                                                                bool without_zero);

// The code with every ".RG" removed.
std::string without_rg_suffix(std::string code);

// The market capitalisation of the entry for `code` (a code without ".RG"): the first entry that
// names it, or names it without its board suffix; 0 when none does.
double market_cap_of(const std::vector<MarketCap>& entries, std::string_view code);

}  // namespace kovraplus::api
