// The feature's table: every command is one REST call of endpoints.h.
#include "features/corporate/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "command/rest_row.h"
#include "features/corporate/endpoints.h"

namespace kovraplus::corporate {

namespace {

using command::Arg;
using std::optional;
using std::string;

// Ties each command name to an endpoint descriptor and the typed arguments it takes. The argument
// names are the link: "stock" fills {stock:query} in a path, and "categoryType" supplies the query
// entry "type". For the calendar, month 5 and year 2024 without a category send just those two,
// since an empty type is skipped. Renaming an argument therefore means changing endpoints.h too.
// The finished set leaves through commands().
constexpr auto TABLE = command::table({
    REST("get_all_corporate_action", GET_ALL_CORPORATE_ACTION),
    REST("get_corp_actions", GET_CORP_ACTIONS, Arg<string>{"stock"}),
    REST("get_corporate_action_calendar", GET_CORPORATE_ACTION_CALENDAR, Arg<optional<string>>{"categoryType"},
         Arg<std::int64_t>{"month"}, Arg<std::int64_t>{"year"}),
    REST("get_corporate_action_categories", GET_CORPORATE_ACTION_CATEGORIES),
    REST("get_corporate_action_range", GET_CORPORATE_ACTION_RANGE, Arg<optional<string>>{"categoryType"},
         Arg<string>{"startDate"}, Arg<string>{"endDate"}),
    REST("get_corporate_action_stock_list", GET_CORPORATE_ACTION_STOCK_LIST),
    REST("get_corporate_news", GET_CORPORATE_NEWS, Arg<string>{"stockCode"}, Arg<string>{"ops"}, Arg<string>{"history"}),
    REST("get_corporate_news_deviden", GET_CORPORATE_NEWS_DEVIDEN, Arg<string>{"stockCode"}),
    REST("get_corporate_news_public_expose", GET_CORPORATE_NEWS_PUBLIC_EXPOSE, Arg<string>{"stockCode"}),
    REST("get_corporate_news_right_issue", GET_CORPORATE_NEWS_RIGHT_ISSUE, Arg<string>{"stockCode"}),
    REST("get_corporate_news_rups", GET_CORPORATE_NEWS_RUPS, Arg<string>{"stockCode"}),
    REST("get_news_engine", GET_NEWS_ENGINE, Arg<string>{"ops"}, Arg<string>{"stock"}),
    REST("news_engine", NEWS_ENGINE, Arg<string>{"ops"}, Arg<string>{"stock"}),
});
// Built from TABLE at compile time, so it has to stay below it.
constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// Returns a reference to a constant with static storage, so callers may keep it; TABLE and
// COMMANDS themselves are local to this file.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::corporate
