// The stock master list: the local copy of every listed stock in the table all_stock, reloaded
// from the broker's stock initialisation list when it is missing or older than one day, and at
// every sign-in. The session row all_stock marks the last reload by its timestamp.
//
// Threads: from coroutines of the shared runtime. Callers must not run two reloads at once.
#pragma once

#include <array>
#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::store {

inline constexpr std::int64_t STOCK_MASTER_MAX_AGE_SECS = 86400;
inline constexpr std::size_t STOCK_INIT_FIELDS = 18;

// Status texts of refresh_stock_master_if_stale.
inline constexpr const char* STOCK_UNAUTHENTICATED = "Unauthenticated. No need to update.";
inline constexpr const char* STOCK_NO_MARK = "No row found for `timestamp` in the database.";
inline constexpr const char* STOCK_KEPT = "Kept same all_stock";
inline constexpr const char* STOCK_UPDATED = "all_stock updated";

// Sends the stock initialisation request and answers its body (lines of "|"-separated fields), or
// the request's error text. The API client provides it.
using StockInitFetch = std::function<asio::awaitable<Result<std::string>>(const framework::App&)>;

// The all_stock values of one line, in column order (stockcode ... notation_code); absent when the
// line has fewer than 17 fields. Flags become "1" for exactly "Y", else "0".
std::optional<std::array<std::string, STOCK_INIT_FIELDS>> parse_stock_init_line(std::string_view line);

// At most STOCK_MASTER_MAX_AGE_SECS old (a mark in the future counts as fresh).
bool stock_master_is_fresh(std::int64_t marked_at, std::int64_t now);

// Body of the command check_all_stock: reloads the list when a user is signed in and the list is
// missing or stale. Answers one of the status texts above, or an error text ("Failed updating local
// all_stock: ..." when the reload failed).
asio::awaitable<Result<std::string>> refresh_stock_master_if_stale(const framework::App& app,
                                                                   const StockInitFetch& fetch);

// Replaces the list with the fetched one and writes the mark. A failed request, an answer of fewer
// than two lines, a missing table or no valid line leave list and mark as they were (success).
// The replacement is atomic: a failed insert keeps the old list.
asio::awaitable<Result<>> refresh_all_stock(const framework::App& app, const StockInitFetch& fetch);

}  // namespace kovraplus::store
