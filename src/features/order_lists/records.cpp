// The JSON mapping of the feature's records, compiled once here.
#include "command/rest_record.h"
#include "features/order_lists/records.h"

KOVRAPLUS_REST_RECORD(kovraplus::order_lists::StockNotationResponse)
KOVRAPLUS_REST_RECORD(kovraplus::order_lists::TradeStatusResponse)
KOVRAPLUS_REST_RECORD(kovraplus::order_lists::TradingSessionResponse)
KOVRAPLUS_REST_RECORD(kovraplus::order_lists::FraksiResponse)
