// The feature's table: every command is one REST call of endpoints.h.
#include "features/financials/commands.h"

#include <string>

#include "command/rest_row.h"
#include "features/financials/endpoints.h"

namespace kovraplus::financials {

namespace {

using command::Arg;
using std::string;

// Offers the financial statements as commands of two shapes. The get commands put stock and period
// into the path text, so stock "ABCD" and period "Q1" give stockCode=ABCD&period=Q1. The post
// commands send x in the query and userId, stock and ops in the body. Argument names must match
// those used in endpoints.h.
constexpr auto TABLE = command::table({
    REST("get_financial_balance", GET_FINANCIAL_BALANCE, Arg<string>{"stock"}, Arg<string>{"period"}),
    REST("get_financial_cash_flow", GET_FINANCIAL_CASH_FLOW, Arg<string>{"stock"}, Arg<string>{"period"}),
    REST("get_financial_income", GET_FINANCIAL_INCOME, Arg<string>{"stock"}, Arg<string>{"period"}),
    REST("post_balance_sheet", POST_BALANCE_SHEET, Arg<string>{"x"}, Arg<string>{"userId"}, Arg<string>{"stock"},
         Arg<string>{"ops"}),
    REST("post_cash_flow", POST_CASH_FLOW, Arg<string>{"x"}, Arg<string>{"userId"}, Arg<string>{"stock"},
         Arg<string>{"ops"}),
    REST("post_income_statement", POST_INCOME_STATEMENT, Arg<string>{"x"}, Arg<string>{"userId"},
         Arg<string>{"stock"}, Arg<string>{"ops"}),
});
constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// The reference stays valid for the whole run, as COMMANDS is a namespace-scope constant.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::financials
