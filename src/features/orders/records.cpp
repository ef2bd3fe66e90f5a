// The JSON mapping of the feature's records, compiled once here.
#include "features/orders/records.h"

#include "command/args_record.h"
#include "command/rest_record.h"

// Provides the JSON mapping for the types that the order endpoints name. A record used as the body
// type of `order_post` has a REQUEST line and an answer type has a RECORD line, so a descriptor
// with a new type goes with a line here. BuySellRequest also has a READ line, because its command
// looks at `split` before it sends. Nested records such as CancelItem have no line of their own
// and are reached through the record that holds them.
KOVRAPLUS_RECORD_ARG(std::vector<kovraplus::orders::BulkSellItem>)
KOVRAPLUS_REST_REQUEST(kovraplus::orders::BuySellAdvancedRequest)
KOVRAPLUS_REST_REQUEST(kovraplus::orders::BuySellRequest)
KOVRAPLUS_REST_READ(kovraplus::orders::BuySellRequest)
KOVRAPLUS_REST_REQUEST(kovraplus::orders::AmendRequest)
KOVRAPLUS_REST_REQUEST(kovraplus::orders::AmendBulkRequest)
KOVRAPLUS_REST_REQUEST(kovraplus::orders::AmendTradingLimitRequest)
KOVRAPLUS_REST_REQUEST(kovraplus::orders::WithdrawRequest)
KOVRAPLUS_REST_REQUEST(kovraplus::orders::BulkWithdrawRequest)
KOVRAPLUS_REST_REQUEST(kovraplus::orders::WithdrawSmartRequest)
KOVRAPLUS_REST_REQUEST(kovraplus::orders::WithdrawAdvanceOrderRequest)
KOVRAPLUS_REST_RECORD(kovraplus::orders::BuySellResponse)
KOVRAPLUS_REST_RECORD(kovraplus::orders::BulkSellResponse)
KOVRAPLUS_REST_RECORD(kovraplus::orders::AmendRespose)
KOVRAPLUS_REST_RECORD(kovraplus::orders::AmendTradingLimitRespose)
KOVRAPLUS_REST_RECORD(kovraplus::orders::WithdrawRespose)
KOVRAPLUS_REST_RECORD(kovraplus::orders::WithdrawSmartRespose)
KOVRAPLUS_REST_RECORD(kovraplus::orders::WithdrawAdvanceResponse)
KOVRAPLUS_REST_RECORD(kovraplus::orders::OrderBuyingPowerByStockCodeResponse)
KOVRAPLUS_REST_RECORD(kovraplus::orders::BudgetResponse)
KOVRAPLUS_REST_RECORD(kovraplus::auth::ValidatePinResponse)
