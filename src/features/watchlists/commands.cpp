// The feature's table: one REST descriptor of endpoints.h per command.
#include "features/watchlists/commands.h"

#include <string>
#include <vector>

#include "command/rest_row.h"
#include "features/watchlists/endpoints.h"

namespace kovraplus::watchlists {

namespace {

using command::Arg;
using std::string;

// Binds each watchlist command to its endpoint descriptor and to the arguments a caller must
// supply. Argument names have to equal those in the descriptor's path, query or body, since they
// are joined by name. The update alone takes a list, "stockCodes"; the other arguments are single
// texts.
constexpr auto TABLE = command::table({
    REST("get_watchlist_names", GET_WATCHLIST_NAMES),
    REST("create_new_default_watchlist", CREATE_NEW_DEFAULT_WATCHLIST, Arg<string>{"watchlistName"}),
    REST("delete_watchlist", DELETE_WATCHLIST, Arg<string>{"watchlistName"}),
    REST("rename_watchlist", RENAME_WATCHLIST, Arg<string>{"watchlistNameOld"}, Arg<string>{"watchlistNameNew"}),
    REST("get_stock_list_by_watchlist_name", GET_STOCK_LIST_BY_WATCHLIST_NAME, Arg<string>{"watchlistName"}),
    REST("update_stock_to_watchlist", UPDATE_STOCK_TO_WATCHLIST, Arg<string>{"name"},
         Arg<std::vector<string>>{"stockCodes"}),
    REST("get_watchlist_withdata", GET_WATCHLIST_WITHDATA, Arg<string>{"watchlistName"}),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// Returns a reference to a constant with static storage, so no copy is made and it stays valid
// after the call.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::watchlists
