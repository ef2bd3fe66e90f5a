// The stock-summary feeds: a table of rows per listener name, built from the REST stock-summary
// list and the local stock master list, emitted under the listener name, and kept live from the
// order-book stream of every stock in it.
// Threads: any coroutine of the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/stock_summary.h"
#include "common/result.h"
#include "framework/app.h"
#include "stream/decode/stock_summary.h"
#include "stream/nats_state.h"

namespace kovraplus::stream {

inline constexpr std::string_view DEFAULT_STOCK_SUMMARY_LISTENER = "listener_stock_summary";

using StockSummaryRequest = api::StockSummaryRequest;

// Writes the rows as one JSON array and emits it under the name; refuses a name the page cannot
// listen to.
Result<> emit_stock_summary_rows(framework::App& app, std::string_view listener_name,
                                 const std::vector<decode::StockSummaryRow>& rows);

// Body of subscribe_stock_summary: (re)builds the feed of the listener name from the list with its
// market capitalisations; the rows of an answer with status -1 too. True when the list answered
// with a status other than -1; an order-book subscription's error text otherwise.
asio::awaitable<Result<bool>> run_stock_summary_listener(framework::App app, NatsState& state,
                                                         StockSummaryRequest request, bool filter_zero,
                                                         std::optional<std::string> listener_name);

// Ends the feed of the name (default "listener_stock_summary"); an unknown name changes nothing.
asio::awaitable<Result<>> unsubscribe_stock_summary(framework::App app, NatsState& state,
                                                    std::optional<std::string> listener_name);

}  // namespace kovraplus::stream
