// The feature's table: every command is one REST descriptor of endpoints.h.
#include "features/order_lists/commands.h"

#include "command/rest_row.h"
#include "features/order_lists/endpoints.h"

namespace kovraplus::order_lists {

namespace {

using command::Arg;
using std::int64_t;
using std::string;

// Each argument name also appears in the row's descriptor in endpoints.h, either as a
// `{placeholder}` in the path or as a query key, so a rename has to be made in both places. In
// `get_trade_list_history`, for example, `clientCode` belongs to the path, while `dateFrom`,
// `dateTo`, `page` and `stockCode` are query keys. Page numbers and the limit are integers; dates
// are taken as plain strings and are not checked here.
constexpr auto TABLE = command::table({
    REST("get_order_list_stock", GET_ORDER_LIST_STOCK, Arg<string>{"clientCode"}),
    REST("get_order_list_stock_paging", GET_ORDER_LIST_STOCK_PAGING, Arg<string>{"clientCode"},
         Arg<int64_t>{"page"}),
    REST("get_order_list_per_stock", GET_ORDER_LIST_PER_STOCK, Arg<string>{"clientCode"}, Arg<string>{"stockCode"}),
    REST("get_fast_order_list", GET_FAST_ORDER_LIST, Arg<string>{"clientCode"}, Arg<string>{"stockCode"}),
    REST("get_active_order_list", GET_ACTIVE_ORDER_LIST, Arg<string>{"clientCode"}),
    REST("get_market_order_list_stock", GET_MARKET_ORDER_LIST_STOCK, Arg<string>{"clientCode"}),
    REST("get_order_list_split_smart_stock", GET_ORDER_LIST_SPLIT_SMART_STOCK, Arg<string>{"clientCode"}),
    REST("get_advanced_order_list_stock", GET_ADVANCED_ORDER_LIST_STOCK, Arg<string>{"clientCode"}),
    REST("get_order_list_history_stock", GET_ORDER_LIST_HISTORY_STOCK, Arg<string>{"clientCode"}),
    REST("get_trade_list_stock", GET_TRADE_LIST_STOCK, Arg<string>{"clientCode"}, Arg<string>{"dateFrom"},
         Arg<string>{"dateTo"}, Arg<int64_t>{"limit"}, Arg<int64_t>{"page"}),
    REST("get_trade_list_history", GET_TRADE_LIST_HISTORY, Arg<string>{"clientCode"}, Arg<string>{"dateFrom"},
         Arg<string>{"dateTo"}, Arg<int64_t>{"page"}, Arg<string>{"stockCode"}),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// Hands out the constant itself, which lives as long as the program, so the reference may be kept.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::order_lists
