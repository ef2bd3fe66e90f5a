// The feature's table: every command is one REST call of endpoints.h.
#include "features/statistics/commands.h"

#include <string>

#include "command/rest_row.h"
#include "features/statistics/endpoints.h"

namespace kovraplus::statistics {

namespace {

using command::Arg;
using std::string;

// Binds each command name to its endpoint descriptor and to the text arguments a caller must
// supply. The names in Arg are the ones the descriptors use in a path, query or body: "stock" here
// fills {stock:form} in GET_KEY_STATISTICS. Renaming an argument on one side alone breaks that
// link.
constexpr auto TABLE = command::table({
    REST("company_detail", COMPANY_DETAIL, Arg<string>{"code"}),
    REST("get_key_statistics", GET_KEY_STATISTICS, Arg<string>{"stock"}),
    REST("get_seasonality", GET_SEASONALITY, Arg<string>{"userid"}, Arg<string>{"stock"}, Arg<string>{"startyear"},
         Arg<string>{"endyear"}, Arg<string>{"requestid"}),
    REST("post_stock_all_statistic", POST_STOCK_ALL_STATISTIC, Arg<string>{"x"}, Arg<string>{"userId"},
         Arg<string>{"stock"}),
    REST("post_stock_statistic_by_ops", POST_STOCK_STATISTIC_BY_OPS, Arg<string>{"x"}, Arg<string>{"userId"},
         Arg<string>{"stock"}, Arg<string>{"ops"}),
});
constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// The reference is to a constant with static storage, so a caller may keep it.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::statistics
