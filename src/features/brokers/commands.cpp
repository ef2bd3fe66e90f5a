// The feature's table: every command but the market capitalisation is one REST descriptor of
// endpoints.h. The market-capitalisation request is shared with the stock-summary list
// (api/stock_summary.h), so its command is a body over it rather than a REST row.
#include "features/brokers/commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/stock_summary.h"
#include "command/answer_json.h"
#include "command/api_answer.h"
#include "command/rest_row.h"
#include "features/brokers/endpoints.h"

namespace kovraplus::brokers {

namespace {

using command::Answer;
using command::Arg;
using command::Ctx;
using std::int64_t;
using std::optional;
using std::string;

// Takes the stock list by value, so the coroutine frame owns it while the call is suspended and
// can move it into the fetch. The context is only a reference and has to outlive the coroutine.
asio::awaitable<Answer> get_market_cap(Ctx& ctx, std::vector<std::string> stockList) {
  auto answer = co_await api::fetch_market_cap(ctx.app(), std::move(stockList));
  // A failed fetch still produces an answer, built from its error; the result may be dereferenced
  // only after this check.
  if (!answer) co_return api::error_answer(answer.error());
  co_return command::json_answer(*answer);
}

// Arguments are matched to the descriptors by name, so their order here is free:
// get_broker_activity lists sumNet first, yet its path ends with it, and brokerCode "AB" with
// sumNet "1" gives activity/AB/.../1. With page 2 and size 50, get_foreign_top_transaction ends
// its path in /2/50 and carries trxType in the query. Only broker and investorType of
// get_broker_flow are optional. Values fixed in a descriptor, such as ops=2 of get_top_broker, are
// not arguments, so that row declares none.
constexpr auto TABLE = command::table({
    ASYNC("get_market_cap", get_market_cap, Arg<std::vector<std::string>>{"stockList"}),
    REST("get_top_stock", GET_TOP_STOCK, Arg<string>{"ops"}, Arg<string>{"top"}, Arg<string>{"board"},
         Arg<string>{"invtype"}, Arg<string>{"from"}, Arg<string>{"to"}, Arg<string>{"bos"}, Arg<string>{"reptype"}),
    REST("get_top_broker", GET_TOP_BROKER),
    REST("get_history_top_broker", GET_HISTORY_TOP_BROKER, Arg<string>{"userid"}, Arg<string>{"accno"},
         Arg<string>{"startdate"}, Arg<string>{"enddate"}, Arg<string>{"ops"}),
    REST("get_broker_list", GET_BROKER_LIST),
    REST("get_broker_summary", GET_BROKER_SUMMARY, Arg<string>{"sumNet"}, Arg<string>{"stockCode"},
         Arg<string>{"dateFrom"}, Arg<string>{"dateTo"}, Arg<string>{"category"}, Arg<string>{"trxType"}),
    REST("get_broker_activity", GET_BROKER_ACTIVITY, Arg<string>{"sumNet"}, Arg<string>{"brokerCode"},
         Arg<string>{"dateFrom"}, Arg<string>{"dateTo"}, Arg<string>{"category"}, Arg<string>{"trxType"}),
    REST("get_foreign_activity", GET_FOREIGN_ACTIVITY, Arg<string>{"stockCode"}, Arg<string>{"dateFrom"},
         Arg<string>{"dateTo"}, Arg<string>{"trxType"}),
    REST("get_broker_flow", GET_BROKER_FLOW, Arg<string>{"stockCode"}, Arg<string>{"filter"}, Arg<string>{"dateFrom"},
         Arg<string>{"dateTo"}, Arg<optional<string>>{"broker"}, Arg<optional<string>>{"investorType"}),
    REST("get_foreign_top_transaction", GET_FOREIGN_TOP_TRANSACTION, Arg<string>{"orderType"},
         Arg<string>{"dateFrom"}, Arg<string>{"dateTo"}, Arg<int64_t>{"page"}, Arg<int64_t>{"size"},
         Arg<string>{"trxType"}),
    REST("ideas_news", IDEAS_NEWS, Arg<int64_t>{"page"}),
    REST("ideas_stock_picks", IDEAS_STOCK_PICKS),
    REST("info_promo", INFO_PROMO, Arg<string>{"username"}),
});

// Derived from the table at compile time, so a new row in it is all a further command needs here.
constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// The one symbol this file exports; the reference is to a constant with static storage and never
// dangles.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::brokers
