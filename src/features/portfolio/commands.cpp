// The feature's table: one REST descriptor of endpoints.h per command, and the priced positions,
// which join the position list with one latest-price request for all its codes.
#include "features/portfolio/commands.h"

#include <utility>

#include "command/api_answer.h"
#include "command/rest_row.h"
#include "features/portfolio/endpoints.h"
#include "features/portfolio/priced_positions.h"

namespace kovraplus::portfolio {

namespace {

using command::Answer;
using command::Arg;
using command::Ctx;
using std::string;

// Describes the single argument that the function below sends by hand. The key must equal the
// {clientCode} placeholder in the path of GET_ALL_ACC_STOCK_POS, and the entry pairs by position
// with the `code` array.
constexpr command::ArgInfo CLIENT_CODE[] = {{.key = "clientCode", .type = command::ArgType::text}};

// One price request even for an empty list; a failure of either request fails the whole answer.
asio::awaitable<Answer> get_formatted_all_acc_stock_pos(Ctx& ctx, string clientCode) {
  // ctx is a reference and is read only here, before the first suspension; the later steps use
  // this local.
  framework::App app = ctx.app();
  // clientCode is a by-value parameter, so it lives in the coroutine frame and outlasts the
  // awaited request.
  const rest::Value code[] = {rest::value_of(clientCode)};
  auto positions_body = co_await rest::send(app, GET_ALL_ACC_STOCK_POS, CLIENT_CODE, code);
  if (!positions_body) co_return api::error_answer(positions_body.error());
  auto positions = read_positions(*positions_body);
  // This error is already an Answer and is moved out as it is, whereas the errors of `send` go
  // through error_answer first.
  if (!positions) co_return std::move(positions).error();
  // With no positions the body is {"list":[]}.
  std::string list = price_list_body(position_codes(*positions));
  auto prices_body = co_await rest::send(app, POST_LATEST_PRICE_LIST, std::move(list));
  if (!prices_body) co_return api::error_answer(prices_body.error());
  co_return priced_positions_answer(*positions, *prices_body);
}

// Argument keys must match the placeholders or body args of the row's descriptor. The order of the
// Args need not be the body's order: get_historical_return starts with userid, its body with
// accno. In the ASYNC row the Args follow the function's parameters after ctx.
constexpr auto TABLE = command::table({
    REST("get_all_acc_stock_pos", GET_ALL_ACC_STOCK_POS, Arg<string>{"clientCode"}),
    REST("get_acc_stock_pos", GET_ACC_STOCK_POS, Arg<string>{"clientCode"}, Arg<string>{"stockCode"}),
    ASYNC("get_formatted_all_acc_stock_pos", get_formatted_all_acc_stock_pos, Arg<string>{"clientCode"}),
    REST("get_stock_portfolio_asset_allocation", GET_ASSET_ALLOCATION, Arg<string>{"clientCode"}),
    REST("get_account_asset_position", GET_ASSET_POSITION),
    REST("post_portofolio_settlement_detail", POST_SETTLEMENT_DETAIL, Arg<string>{"userid"}, Arg<string>{"ops"},
         Arg<string>{"accno"}, Arg<string>{"t03"}),
    REST("post_portofolio_settlement_schedule", POST_SETTLEMENT_SCHEDULE, Arg<string>{"userid"}, Arg<string>{"ops"},
         Arg<string>{"accno"}),
    REST("post_realize_today_perstock", POST_REALIZE_TODAY, Arg<string>{"userid"}, Arg<string>{"ops"},
         Arg<string>{"accno"}),
    REST("get_investment_journey", GET_INVESTMENT_JOURNEY, Arg<string>{"clientCode"}, Arg<string>{"year"}),
    REST("get_investment_journey_year", GET_INVESTMENT_JOURNEY_YEAR, Arg<string>{"clientCode"}),
    REST("get_gain_loss_summary", GET_GAIN_LOSS_SUMMARY, Arg<string>{"clientCode"}, Arg<string>{"dateFrom"},
         Arg<string>{"dateTo"}),
    REST("get_gain_loss_detail", GET_GAIN_LOSS_DETAIL, Arg<string>{"clientCode"}, Arg<string>{"dateFrom"},
         Arg<string>{"dateTo"}, Arg<string>{"page"}, Arg<string>{"size"}),
    REST("get_historical_return", POST_HISTORICAL_RETURN, Arg<string>{"userid"}, Arg<string>{"accno"},
         Arg<string>{"requestid"}, Arg<string>{"ops"}, Arg<string>{"startdate"}, Arg<string>{"enddate"}),
    REST("get_stock_movement", POST_STOCK_MOVEMENT, Arg<string>{"userid"}, Arg<string>{"requestid"},
         Arg<string>{"ops"}, Arg<string>{"accno"}, Arg<string>{"startdate"}, Arg<string>{"enddate"}),
});

// A compile-time constant, so it is ready before any dynamic initialisation runs, and the
// reference that commands() returns stays valid for the whole run.
constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::portfolio
