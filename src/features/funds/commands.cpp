// The feature's table: every command but the stored fund list is one REST call of endpoints.h.
#include "features/funds/commands.h"

#include <cstdint>
#include <string>

#include "command/answer_json.h"
#include "command/rest_row.h"
#include "features/funds/endpoints.h"
#include "features/funds/stored_funds.h"

namespace kovraplus::funds {

namespace {

using command::Answer;
using command::Arg;
using command::Ctx;
using std::string;

asio::awaitable<Answer> read_all_mutual_fund_command(Ctx& ctx) {
  auto state = co_await read_all_mutual_fund(ctx.app());
  if (!state) co_return command::error_answer(state.error());
  co_return command::json_answer(*state);
}

constexpr auto TABLE = command::table({
    REST("get_asmg_product_list", GET_ASMG_PRODUCT_LIST, Arg<string>{"clearCache"}),
    REST("get_asmg_product_list_new", GET_ASMG_PRODUCT_LIST_NEW, Arg<string>{"clearCache"}),
    REST("get_asmg_product_some_list", GET_ASMG_PRODUCT_SOME_LIST, Arg<string>{"productIdList"},
         Arg<std::uint8_t>{"clearCache"}),
    REST("get_asmg_product_detail", GET_ASMG_PRODUCT_DETAIL, Arg<string>{"productId"}, Arg<std::uint8_t>{"clearCache"}),
    REST("get_asmg_product_composition", GET_ASMG_PRODUCT_COMPOSITION, Arg<string>{"productId"}),
    REST("get_portfolio_product_graph", GET_PORTFOLIO_PRODUCT_GRAPH, Arg<string>{"filter"}, Arg<string>{"productId"},
         Arg<std::uint8_t>{"clearCache"}),
    REST("get_portfolio_product_aum_graph", GET_PORTFOLIO_PRODUCT_AUM_GRAPH, Arg<string>{"filter"},
         Arg<string>{"productId"}, Arg<std::uint8_t>{"clearCache"}),
    REST("get_list_switch_by_mi", GET_LIST_SWITCH_BY_MI, Arg<string>{"miId"}, Arg<string>{"id"}),
    REST("get_mutual_recommendation", GET_MUTUAL_RECOMMENDATION),
    REST("get_investment_ideas", GET_INVESTMENT_IDEAS),
    ASYNC("read_all_mutual_fund", read_all_mutual_fund_command),
    REST("get_risk_profile", GET_RISK_PROFILE, Arg<string>{"cif"}, Arg<string>{"invNo"}),
    REST("update_risk_profile", UPDATE_RISK_PROFILE, Arg<string>{"riskProfileType"}, Arg<string>{"cif"},
         Arg<string>{"invNo"}),
    REST("add_favorite_mutual_fund", ADD_FAVORITE_MUTUAL_FUND, Arg<string>{"productCode"}, Arg<string>{"cif"},
         Arg<string>{"invNo"}),
    REST("delete_favorite_mutual_fund", DELETE_FAVORITE_MUTUAL_FUND, Arg<string>{"productCode"}, Arg<string>{"cif"},
         Arg<string>{"invNo"}),
    REST("add_watchlist_mf", ADD_WATCHLIST_MF, Arg<string>{"productName"}),
    REST("delete_watchlist_mf", DELETE_WATCHLIST_MF, Arg<string>{"productName"}),
    REST("get_watchlist_mf", GET_WATCHLIST_MF),
    REST("post_calc_simulation", POST_CALC_SIMULATION, Arg<string>{"productId"}, Arg<std::int64_t>{"nilaiInvestasi"},
         Arg<string>{"polaInvestasi"}, Arg<std::int64_t>{"mulaiInvestasi"}),
    REST("buy_mutual_fund", BUY_MUTUAL_FUND, Arg<string>{"productCode"}, Arg<string>{"invAmount"}, Arg<string>{"cif"},
         Arg<string>{"reffNo"}, Arg<string>{"invNo"}),
    REST("post_redeem", POST_REDEEM, Arg<string>{"productCode"}, Arg<string>{"unit"}, Arg<string>{"isFull"},
         Arg<string>{"cif"}, Arg<string>{"reffNo"}, Arg<string>{"invNo"}),
    REST("switching_mutual_fund", SWITCHING_MUTUAL_FUND, Arg<string>{"productCodeOut"}, Arg<string>{"productCodeIn"},
         Arg<string>{"unit"}, Arg<string>{"cif"}, Arg<string>{"reffNo"}, Arg<string>{"invNo"}),
    REST("post_cancel_order_mf", POST_CANCEL_ORDER_MF, Arg<string>{"docNo"}, Arg<string>{"cif"}, Arg<string>{"invNo"}),
    REST("post_cancel_order_switching_mf", POST_CANCEL_ORDER_SWITCHING_MF, Arg<string>{"docNoIn"},
         Arg<string>{"docNoOut"}, Arg<string>{"cif"}, Arg<string>{"invNo"}),
    REST("get_order_list_mf", GET_ORDER_LIST_MF, Arg<string>{"startDate"}, Arg<string>{"endDate"}, Arg<string>{"cif"},
         Arg<string>{"clientCode"}, Arg<string>{"limit"}, Arg<string>{"page"}, Arg<string>{"transactionStatus"}),
    REST("get_order_list_swithcing_mf", GET_ORDER_LIST_SWITCHING_MF, Arg<string>{"startDate"}, Arg<string>{"endDate"},
         Arg<string>{"cif"}, Arg<string>{"clientCode"}, Arg<string>{"limit"}, Arg<string>{"page"},
         Arg<string>{"transactionStatus"}),
    REST("get_transaction_order_item", GET_TRANSACTION_ORDER_ITEM, Arg<string>{"dateFrom"}, Arg<string>{"dateTo"},
         Arg<string>{"userCif"}, Arg<string>{"clientCode"}, Arg<string>{"page"}, Arg<string>{"prdCode"}),
    REST("get_mutual_fund_portfolio", GET_MUTUAL_FUND_PORTFOLIO, Arg<string>{"clientCodeF"}, Arg<string>{"userCif"}),
    REST("get_mutual_fund_portfolio_per_product", GET_MUTUAL_FUND_PORTFOLIO_PER_PRODUCT, Arg<string>{"clientCodeF"},
         Arg<string>{"userCif"}, Arg<string>{"id"}),
    REST("get_watch_list_portfolio", GET_WATCH_LIST_PORTFOLIO, Arg<string>{"clientCodeF"}, Arg<string>{"userCif"}),
});
constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::funds
