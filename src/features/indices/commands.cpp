// The feature's table: REST rows for the calls that are one request, and the bodies of the
// domestic index quote (its body is computed) and of the stock-summary list (two requests, joined).
#include "features/indices/commands.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "api/sender.h"
#include "api/stock_summary.h"
#include "command/answer_json.h"
#include "command/api_answer.h"
#include "command/rest_row.h"
#include "features/indices/endpoints.h"

namespace kovraplus::indices {

namespace {

using command::Answer;
using command::Arg;
using command::Ctx;
using std::string;

// Builds the body itself because `sid` and `time` are derived here; the page supplies just `code`
// and `userid`. The decoded answer is encoded again for the page, so what it receives is the typed
// record.
asio::awaitable<Answer> get_index_domestic_quote(Ctx& ctx, string code, string userid) {
  framework::App app = ctx.app();
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // `userid` is copied, not moved, because `sid` is built from it afterwards: "U1" gives the sid
  // "ADR+U1". The time is whole milliseconds since the system clock's epoch, with the finer part
  // cut off.
  IndexDomesticRequest body{.code = std::move(code),
                            .userid = userid,
                            .sid = "ADR+" + userid,
                            .time = std::chrono::duration_cast<std::chrono::milliseconds>(now).count(),
                            .appid = "kovraplus"};
  api::ApiRequest call{.service = ApiService::IndexComV1,
                       .path = "quote/index-domestik",
                       .method = api::http::Method::post,
                       .body = api::json_body(body),
                       .app = app};
  auto answer = co_await api::send_api_request<IndexDomesticResponse>(std::move(call));
  if (!answer) co_return api::error_answer(answer.error());
  co_return command::json_answer(*answer);
}

// The v3 list, or the v4 one that leaves out stocks without trades.
template <bool WithoutZero>
asio::awaitable<Answer> post_stock_summary(Ctx& ctx, std::uint64_t page, std::uint64_t pageSize, std::uint64_t sortBy,
                                           std::uint64_t sortType, std::vector<string> stockCodes) {
  // `stockCodes` is moved into the request, so the parameter must not be read after this point.
  api::StockSummaryRequest request{
      .page = page, .pageSize = pageSize, .sortBy = sortBy, .sortType = sortType, .stockCodes = std::move(stockCodes)};
  // The flag comes from the template argument, not from the page: each of the two table rows fixes
  // it by naming its own instantiation, and both rows take the same five arguments.
  auto answer = co_await api::fetch_stock_summary_list(ctx.app(), std::move(request), WithoutZero);
  if (!answer) co_return api::error_answer(answer.error());
  co_return command::json_answer(*answer);
}

// ASYNC rows list their arguments in the order of the handler's parameters after `ctx`. The four
// paging and sorting values share one type, so the compiler would not notice two of them swapped.
// The names given to `get_index_chart_data` are the query keys of its descriptor and have to
// change together with them.
constexpr auto TABLE = command::table({
    REST("get_ihsg_board_data", GET_IHSG_BOARD_DATA),
    REST("get_ihsg_init_data", GET_IHSG_INIT_DATA),
    ASYNC("get_index_domestic_quote", get_index_domestic_quote, Arg<string>{"code"}, Arg<string>{"userid"}),
    REST("get_index_global_quote", GET_INDEX_GLOBAL_QUOTE),
    REST("get_currency_quote", GET_CURRENCY_QUOTE),
    REST("get_commodity_quote", GET_COMMODITY_QUOTE),
    REST("get_index_chart_data", GET_INDEX_CHART_DATA, Arg<string>{"symbol"}, Arg<string>{"resolution"},
         Arg<std::int64_t>{"from"}, Arg<std::int64_t>{"to"}),
    ASYNC("post_stock_summary", post_stock_summary<false>, Arg<std::uint64_t>{"page"}, Arg<std::uint64_t>{"pageSize"},
          Arg<std::uint64_t>{"sortBy"}, Arg<std::uint64_t>{"sortType"}, Arg<std::vector<string>>{"stockCodes"}),
    ASYNC("post_stock_summary_without_zero", post_stock_summary<true>, Arg<std::uint64_t>{"page"},
          Arg<std::uint64_t>{"pageSize"}, Arg<std::uint64_t>{"sortBy"}, Arg<std::uint64_t>{"sortType"},
          Arg<std::vector<string>>{"stockCodes"}),
});

constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

// The reference is to a namespace-scope constant, so it stays valid for the whole run and callers
// need no copy.
const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::indices
