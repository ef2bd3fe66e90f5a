// The fund list kept as a persisted page store in the session table's "mutual-fund-store" row.
#pragma once

#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "features/funds/records.h"
#include "framework/app.h"

namespace kovraplus::funds {

namespace asio = boost::asio;

inline constexpr const char* MUTUAL_FUND_STORE_ROW = "mutual-fund-store";

// The stored document read strictly, or the text that names what failed.
Result<MutualFundState> decode_stored_funds(std::string_view content);

// The row's state: "No row found for `mutual-fund-store` in the database." when there is none,
// the database's own texts when it cannot be read.
asio::awaitable<Result<MutualFundState>> read_all_mutual_fund(framework::App app);

}  // namespace kovraplus::funds
