// The JSON mapping of the feature's records, compiled once here.
#include "features/watchlists/records.h"

#include "command/answer_json.h"
#include "command/rest_record.h"

namespace kovraplus::watchlists {

// Finishes the answers of the calls that change a watchlist: it sorts the members of the data in
// place, then turns the whole record into the command's answer. The sort has to come first, or the
// JSON would keep the received order.
template <class R>
command::Answer with_sorted_data(R&& answer) {
  json::sort_members(answer.data);
  return command::json_answer(answer);
}

// The template's body is visible only here, so each record type used elsewhere needs its
// instantiation to link.
template command::Answer with_sorted_data(CreateNewDefaultWatchlistResponse&&);
template command::Answer with_sorted_data(UpdateStockToWatchlistResponse&&);

}  // namespace kovraplus::watchlists

// Plain records need only the mapping; those with the sorting step are registered with it as a
// hook.
KOVRAPLUS_REST_RECORD(kovraplus::watchlists::StockListByWatchlistNameResponse)
KOVRAPLUS_REST_RECORD(kovraplus::watchlists::WatchlistWithDataResponse)
KOVRAPLUS_REST_HOOK(kovraplus::watchlists::CreateNewDefaultWatchlistResponse,
                    kovraplus::watchlists::with_sorted_data<kovraplus::watchlists::CreateNewDefaultWatchlistResponse>)
KOVRAPLUS_REST_HOOK(kovraplus::watchlists::UpdateStockToWatchlistResponse,
                    kovraplus::watchlists::with_sorted_data<kovraplus::watchlists::UpdateStockToWatchlistResponse>)
