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

// This command has its own coroutine because the list comes from stored state, not from an
// endpoint. The result must be tested before it is dereferenced, as a failed read holds an error
// and no value. ctx is a reference, so it has to outlive the start of the coroutine.
asio::awaitable<Answer> read_all_mutual_fund_command(Ctx& ctx) {
  auto state = co_await read_all_mutual_fund(ctx.app());
  if (!state) co_return command::error_answer(state.error());
  co_return command::json_answer(*state);
}

// Arguments reach the endpoint by name, not by position, so each name here must match a
// placeholder, body entry or query argument in endpoints.h. For get_risk_profile, cif "C1" and
// invNo "A9" give Account/GetRiskProfile/A9/C1, although cif is listed first. The type counts too:
// clearCache is text for the two full lists but a std::uint8_t, 0 to 255, elsewhere.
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
});
constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// Handing out a reference is sound because COMMANDS is a constexpr object at namespace scope: it
// lives as long as the program and is ready before any dynamic initialisation runs.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::funds
