// The REST calls of the financial statements, one descriptor each (command/rest.h): the sectors
// service's statements by stock and period (the query in the path text), and the stock-financial
// service's statement charts, chosen by the operation code of the posted body.
#pragma once

#include "command/rest.h"
#include "features/financials/records.h"

namespace kovraplus::financials {

namespace rest = command::rest;
using api::ApiService;

inline constexpr rest::Endpoint GET_FINANCIAL_INCOME{
    .service = ApiService::SectorsV1,
    .path = "financials/income-statement?stockCode={stock:form}&period={period:form}",
    .answer = rest::typed<FinancialIncomeResponse>};
inline constexpr rest::Endpoint GET_FINANCIAL_BALANCE{
    .service = ApiService::SectorsV1,
    .path = "financials/balance-sheet?stockCode={stock:form}&period={period:form}",
    .answer = rest::typed<FinancialBalanceResponse>};
inline constexpr rest::Endpoint GET_FINANCIAL_CASH_FLOW{
    .service = ApiService::SectorsV1,
    .path = "financials/cash-flow?stockCode={stock:form}&period={period:form}",
    .answer = rest::typed<FinancialCashflowResponse>};

// The three charts post one body to one path; x travels only in the query.
inline constexpr rest::Body STOCK_OPS_BODY{.kind = rest::BodyKind::record, .args = {"userId", "stock", "ops"}};
inline constexpr rest::Endpoint POST_BALANCE_SHEET{.service = ApiService::StockFinancialV1,
                                                   .method = rest::Method::post,
                                                   .path = "stockfinancial",
                                                   .query = {{"x"}},
                                                   .body = STOCK_OPS_BODY,
                                                   .answer = rest::typed<BalanceSheetResponse>};
inline constexpr rest::Endpoint POST_INCOME_STATEMENT{.service = ApiService::StockFinancialV1,
                                                      .method = rest::Method::post,
                                                      .path = "stockfinancial",
                                                      .query = {{"x"}},
                                                      .body = STOCK_OPS_BODY,
                                                      .answer = rest::typed<IncomeStatementResponse>};
inline constexpr rest::Endpoint POST_CASH_FLOW{.service = ApiService::StockFinancialV1,
                                               .method = rest::Method::post,
                                               .path = "stockfinancial",
                                               .query = {{"x"}},
                                               .body = STOCK_OPS_BODY,
                                               .answer = rest::typed<CashFlowResponse>};

}  // namespace kovraplus::financials
