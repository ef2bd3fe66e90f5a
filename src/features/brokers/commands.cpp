// The feature's table. The market-capitalisation request is shared with the stock-summary list
// (api/stock_summary.h), so its command is a body over it rather than a REST row.
#include "features/brokers/commands.h"

#include <string>
#include <vector>

#include "api/stock_summary.h"
#include "command/answer_json.h"
#include "command/api_answer.h"
#include "command/row.h"

namespace kovraplus::brokers {

namespace {

using command::Answer;
using command::Arg;
using command::Ctx;

asio::awaitable<Answer> get_market_cap(Ctx& ctx, std::vector<std::string> stockList) {
  auto answer = co_await api::fetch_market_cap(ctx.app(), std::move(stockList));
  if (!answer) co_return api::error_answer(answer.error());
  co_return command::json_answer(*answer);
}

constexpr auto TABLE = command::table({
    ASYNC("get_market_cap", get_market_cap, Arg<std::vector<std::string>>{"stockList"}),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::brokers
