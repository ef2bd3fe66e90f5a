// The JSON mapping of the feature's records, compiled once here.
#include "features/financials/records.h"

#include "command/rest_record.h"

KOVRAPLUS_REST_RECORD(kovraplus::financials::FinancialIncomeResponse)
KOVRAPLUS_REST_RECORD(kovraplus::financials::FinancialBalanceResponse)
KOVRAPLUS_REST_RECORD(kovraplus::financials::FinancialCashflowResponse)
KOVRAPLUS_REST_RECORD(kovraplus::financials::BalanceSheetResponse)
KOVRAPLUS_REST_RECORD(kovraplus::financials::IncomeStatementResponse)
KOVRAPLUS_REST_RECORD(kovraplus::financials::CashFlowResponse)
