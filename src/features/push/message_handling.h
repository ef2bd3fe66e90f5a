// What the system does with each delivered push message: its id is stored as received, it is
// stored and announced as a notice, shown on the desktop by the display rules, and trade,
// order-cancel and device-verdict messages make the page reload what they changed.
//
// Threads: handle_push_message runs on the listener's task and never waits; its database and
// desktop work runs in tasks of their own on the shared runtime.
#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "features/push/records.h"
#include "framework/app.h"

namespace kovraplus::push {

inline constexpr const char* REFRESH_STOCK_POS_EVENT = "RefreshStockPos";
inline constexpr const char* REFRESH_ORDER_LIST_EVENT = "RefreshOrderList";
inline constexpr const char* REFRESH_ORDER_LIST_FAST_EVENT = "RefreshOrderListFast";
inline constexpr const char* REFRESH_TRUSTED_DEVICE_EVENT = "RefreshTrustedDevice";

Result<NotificationResponseData> decode_push_message(std::string_view payload);

// The first "dd-mm-yyyy" standing as a word in the body: none, or one that is `today` (local
// calendar date as day, month, year). A date that is no calendar day never holds.
bool date_rule_holds(std::string_view body, std::chrono::year_month_day today);

// Whether the message is shown on the desktop, given the trade-done switch and today's date.
bool shows_on_desktop(const NotificationResponseData& message, bool trade_done_on, std::chrono::year_month_day today);
// Whether the page is told to reload positions and order lists.
bool refreshes_lists(const NotificationResponseData& message, std::string_view payload);
// Whether the page is told a device verdict ("TRUSTED_DEVICE" with the code "304").
bool announces_trusted_device(const NotificationResponseData& message);

// The trade-done switch: on unless the row "notification_trade_done" holds anything but "1".
asio::awaitable<Result<bool>> check_trade_done_setting(framework::App app);

void handle_push_message(framework::App app, std::string payload, std::optional<std::string> persistent_id);

}  // namespace kovraplus::push
