// The REST calls of order entry, one descriptor each (command/rest.h). Order bodies are the page's
// request text read strictly as its record and written again: keys in record order, unknown keys
// dropped. No descriptor sets a time-out or resends: an order that times out has an unknown outcome,
// and only the sender's one resend after a renewed token goes out again, with the same bytes.
#pragma once

#include "command/rest.h"
#include "features/orders/records.h"

namespace kovraplus::orders {

namespace rest = command::rest;
using api::ApiService;
using rest::Method;

// A POST of the order service whose body is the `requestBody` text read as R, answered as A.
template <class R, class A>
constexpr rest::Endpoint order_post(std::string_view path) {
  return {.service = ApiService::OrderStockV3,
          .method = Method::post,
          .path = path,
          .body = {.kind = rest::BodyKind::json_text, .args = {"requestBody"}, .parse = rest::request_record<R>},
          .answer = rest::typed<A>};
}

// A POST of the order service whose body the command's function encodes, answered as A.
template <class A>
constexpr rest::Endpoint order_post_given(std::string_view path) {
  return {.service = ApiService::OrderStockV3,
          .method = Method::post,
          .path = path,
          .body = {.kind = rest::BodyKind::given},
          .answer = rest::typed<A>};
}

// post_buy_sell_order reads the order, then sends it to one of the two by its `split`.
inline constexpr rest::Endpoint PLACE_ORDER = order_post_given<BuySellResponse>("");
inline constexpr rest::Endpoint PLACE_SPLIT_ORDER = order_post_given<BuySellResponse>("split");
inline constexpr rest::Endpoint PLACE_SMART_ORDER = order_post<BuySellRequest, BuySellResponse>("split-smart");
inline constexpr rest::Endpoint PLACE_ADVANCED_ORDER =
    order_post<BuySellAdvancedRequest, BuySellResponse>("advanced");

inline constexpr rest::Endpoint PLACE_MARKET_ORDER{
    .service = ApiService::OrderStockV3,
    .method = Method::post,
    .path = "market",
    .body = {.kind = rest::BodyKind::record,
             .args = {"clOrderRef", "buySell", "stockCode", "ordType", "ordQty", "clientCode"}},
    .answer = rest::typed<BuySellResponse>};

// The body is a BulkSellRequest built by the command from its two arguments.
inline constexpr rest::Endpoint MARKET_BULK_SELL = order_post_given<BulkSellResponse>("market/bulk/sell");

inline constexpr rest::Endpoint AMEND_ORDER = order_post<AmendRequest, AmendRespose>("amend");
inline constexpr rest::Endpoint AMEND_BULK_ORDER = order_post<AmendBulkRequest, AmendRespose>("amend/bulk");
inline constexpr rest::Endpoint AMEND_TRADING_LIMIT =
    order_post<AmendTradingLimitRequest, AmendTradingLimitRespose>("amendTradingLimit");

inline constexpr rest::Endpoint WITHDRAW_ORDER = order_post<WithdrawRequest, WithdrawRespose>("cancel");
inline constexpr rest::Endpoint WITHDRAW_BULK_ORDER = order_post<BulkWithdrawRequest, WithdrawRespose>("cancel/bulk");
inline constexpr rest::Endpoint WITHDRAW_SMART_ORDER =
    order_post<WithdrawSmartRequest, WithdrawSmartRespose>("split-smart/cancel");
inline constexpr rest::Endpoint WITHDRAW_ADVANCED_ORDER =
    order_post<WithdrawAdvanceOrderRequest, WithdrawAdvanceResponse>("advanced/stop");

inline constexpr rest::Endpoint GET_BUYING_POWER_BY_STOCK{.service = ApiService::OrderStockV3,
                                                          .path = "bpStock/{clientCode}/{stockCode}",
                                                          .answer = rest::typed<OrderBuyingPowerByStockCodeResponse>};

inline constexpr rest::Endpoint GET_USER_BUDGET{
    .service = ApiService::AccountDetailV1, .path = "oltuserprofile/budget", .answer = rest::typed<BudgetResponse>};
// The body is a BudgetRequest built by the command from its five arguments.
inline constexpr rest::Endpoint UPDATE_USER_BUDGET{.service = ApiService::AccountDetailV1,
                                                   .method = Method::put,
                                                   .path = "oltuserprofile/budget",
                                                   .body = {.kind = rest::BodyKind::given},
                                                   .answer = rest::typed<BudgetResponse>};

// The acceptance of the advanced-order terms; its body is built from the session and the device.
inline constexpr rest::Endpoint ACCEPT_ADVANCED_ORDER_TERMS{
    .service = ApiService::AccountAuthV4B,
    .method = Method::post,
    .path = "auth/sku-adv-order",
    .body = {.kind = rest::BodyKind::given},
    .answer = rest::typed<auth::ValidatePinResponse>,
    .headers = {{"accept", "application/json"}, {"content-type", "application/json"}}};

}  // namespace kovraplus::orders
