// The JSON mapping of the feature's records, compiled once here.
#include "command/rest_record.h"
#include "features/trading_rules/records.h"

KOVRAPLUS_REST_RECORD(kovraplus::trading_rules::StockNotationResponse)
KOVRAPLUS_REST_RECORD(kovraplus::trading_rules::TradeStatusResponse)
KOVRAPLUS_REST_RECORD(kovraplus::trading_rules::TradingSessionResponse)
KOVRAPLUS_REST_RECORD(kovraplus::trading_rules::FraksiResponse)
