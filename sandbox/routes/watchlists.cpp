// The signed-in user's named stock watchlists: each list's entries ("RG.BBCA") kept in the feature's
// rows of the state file under the user's name, and each entry's price snapshot from the running
// market's last tick (none while no market runs, or for a code the market does not list).
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/envelope.h"
#include "features/watchlists/records.h"
#include "json/json.h"
#include "market/session_clock.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

using watchlists::WatchlistWithData;
using watchlists::WatchlistWithDataLastPrice;
using Entries = std::vector<std::string>;

// read_list cuts this many characters off the request path, so the routes have to be registered
// under this same text.
constexpr std::string_view BASE = "/kp-account-detail/v2/oltuserprofile/watchlist";
// Counted in bytes of the decoded name: a letter that takes two bytes in UTF-8 uses up two of the
// 50.
constexpr std::size_t MAX_NAME_BYTES = 50;

// The body of the replacement of a list's entries.
struct UpdateBody {
  // The member names are the keys of the JSON body, since the description below hands them to the
  // decoder; renaming one changes what clients must send.
  std::string name;
  Entries stockCodes;
};
BOOST_DESCRIBE_STRUCT(UpdateBody, (), (name, stockCodes))

// The store and one lock over every read-modify-write of it, so two calls on one list cannot
// interleave.
struct Lists {
  // Both references come from the route setup and must outlive the handlers, which share one
  // object of this type.
  const SandboxState& state;
  FeatureStore& store;
  // The calls that change a list hold it from their existence check to their last write, and
  // read_list holds it while it loads the entries.
  std::mutex mutex;
};

// The caller passes the length because it has to be taken before the data is moved in here; a call
// with no data to return passes null and 0.
template <class Data>
https::Response success(Data data, std::int64_t length) {
  return json_answer(200, json::encode(api::Envelope<Data>{
                              .status = 200, .message = "success", .length = length, .data = std::move(data)}));
}

// Has three outcomes that callers must tell apart: a failure when the store or the stored text
// cannot be read, an empty optional when the user has no such list, and the entries, which may
// themselves be empty. Callers hold the mutex.
Result<std::optional<Entries>> entries_of(const FeatureStore& store, const DemoUser& user, std::string_view name) {
  auto text = store.get(user.username, name);
  if (!text) return fail(text.error());
  if (!*text) return std::optional<Entries>();
  auto entries = json::decode<Entries>(**text);
  if (!entries) return fail("the stored list " + std::string(name) + " does not read: " + entries.error().message);
  return std::optional<Entries>(std::move(*entries));
}

// A list name the user may give: not empty, not too long, no control character.
std::optional<std::string> name_refusal(std::string_view name) {
  if (name.empty()) return "Watchlist name is required";
  if (name.size() > MAX_NAME_BYTES) return "Watchlist name is too long";
  // Read as unsigned, because with a signed char the bytes of a UTF-8 letter would be negative,
  // fall below 0x20 and be refused.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "Watchlist name is invalid";
  }
  return std::nullopt;
}

// Uses only the row names and does not decode the entries, so a list whose stored text does not
// read is still named here.
https::Response list_names(Lists& lists, const DemoUser& user) {
  auto rows = lists.store.list(user.username);
  if (!rows) return store_failure(rows.error());
  Entries out;
  for (auto& [name, entries] : *rows) out.push_back(name);
  const auto length = static_cast<std::int64_t>(out.size());
  return success(std::move(out), length);
}

https::Response create_list(Lists& lists, const DemoUser& user, const https::Request& request) {
  // A missing parameter becomes an empty name, which name_refusal turns into a 400.
  const std::string name = decoded_form_value(query_of(request), "watchlistName").value_or("");
  if (auto refusal = name_refusal(name)) return refused(400, *refusal);
  std::lock_guard lock(lists.mutex);
  auto known = entries_of(lists.store, user, name);
  if (!known) return store_failure(known.error());
  if (*known) return refused(400, "Watchlist already exist");
  // An empty JSON array is stored rather than an empty text, so that entries_of decodes it as a
  // list without entries.
  if (auto put = lists.store.put(user.username, name, "[]"); !put) return store_failure(put.error());
  return success(boost::json::value(nullptr), 0);
}

https::Response delete_list(Lists& lists, const DemoUser& user, const https::Request& request) {
  const std::string name = decoded_form_value(query_of(request), "watchlistName").value_or("");
  std::lock_guard lock(lists.mutex);
  auto known = entries_of(lists.store, user, name);
  if (!known) return store_failure(known.error());
  if (!*known) return refused(404, "Watchlist not found");
  if (auto erased = lists.store.erase(user.username, name); !erased) return store_failure(erased.error());
  return success(boost::json::value(nullptr), 0);
}

// Only the new name goes through name_refusal; the old one merely has to exist. The store is keyed
// by name, so a rename writes the entries under the new name and erases the old row.
https::Response rename_list(Lists& lists, const DemoUser& user, const https::Request& request) {
  const std::string query = query_of(request);
  const std::string old_name = decoded_form_value(query, "watchlistNameOld").value_or("");
  const std::string new_name = decoded_form_value(query, "watchlistNameNew").value_or("");
  if (auto refusal = name_refusal(new_name)) return refused(400, *refusal);
  std::lock_guard lock(lists.mutex);
  auto old_entries = entries_of(lists.store, user, old_name);
  if (!old_entries) return store_failure(old_entries.error());
  if (!*old_entries) return refused(404, "Watchlist not found");
  // This has to come before the check for a taken name, which would find the list itself, and
  // before the put and erase, which would together delete it.
  if (new_name == old_name) return success(boost::json::value(nullptr), 0);
  auto taken = entries_of(lists.store, user, new_name);
  if (!taken) return store_failure(taken.error());
  if (*taken) return refused(400, "Watchlist already exist");
  // Written before the old row is erased: if the erase fails, the entries stand under both names
  // instead of being lost.
  if (auto put = lists.store.put(user.username, new_name, json::encode(**old_entries)); !put) {
    return store_failure(put.error());
  }
  if (auto erased = lists.store.erase(user.username, old_name); !erased) return store_failure(erased.error());
  return success(boost::json::value(nullptr), 0);
}

// Replaces the whole list; nothing is merged with the old entries. The entries are stored as sent,
// so an unknown code is accepted and later simply reads back without a snapshot. A list must
// already exist, otherwise the answer is 404.
https::Response update_list(Lists& lists, const DemoUser& user, const https::Request& request) {
  auto body = json::decode<UpdateBody>(request.body);
  if (!body) return refused(400, "Invalid request body");
  std::lock_guard lock(lists.mutex);
  auto known = entries_of(lists.store, user, body->name);
  if (!known) return store_failure(known.error());
  if (!*known) return refused(404, "Watchlist not found");
  if (auto put = lists.store.put(user.username, body->name, json::encode(body->stockCodes)); !put) {
    return store_failure(put.error());
  }
  const auto length = static_cast<std::int64_t>(body->stockCodes.size());
  return success(boost::json::value_from(body->stockCodes), length);
}

// The snapshot of one entry ("RG.BBCA"): the market's stock of that code on that board.
std::optional<WatchlistWithDataLastPrice> snapshot(const market::MarketView& view, std::string_view entry) {
  const auto dot = entry.find('.');
  // An entry without a dot has no board to compare, and at tick 0 the market has not run yet.
  if (dot == std::string_view::npos || view.tick == 0) return std::nullopt;
  const market::Stock* s = view.find(entry.substr(dot + 1));
  // For "RG.BBCA" the dot is at 2, so the code looked up is "BBCA" and the board must be exactly
  // "RG"; the same code under another board gives no snapshot.
  if (!s || s->listing.board != entry.substr(0, dot)) return std::nullopt;
  // Stands in for an empty side of the book. The two references below may point at it, so it has
  // to live as long as they do.
  const market::Level none;
  const market::Level& bid = s->bids.empty() ? none : s->bids.front();
  const market::Level& offer = s->offers.empty() ? none : s->offers.front();
  const std::int64_t shares = s->volume_lots * s->listing.lot_size;
  WatchlistWithDataLastPrice p;
  p.boardcode = s->listing.board;
  p.seccode = s->listing.code;
  p.last = s->last;
  p.change = s->change();
  p.changepct = s->change_pct();
  p.prev = s->prev;
  p.lastupdate = market::clock_text(s->last_update);
  p.time = market::trade_time_text(s->last_update);
  p.tradevalue = s->value;
  p.tradelot = s->volume_lots;
  p.bbid = bid.price;
  p.bofr = offer.price;
  p.bbidqty = bid.lot;
  p.bofrqty = offer.lot;
  p.freq = s->freq;
  // The value traded per share: 10 lots of 100 shares worth 9500000 give 9500. Without any volume
  // the last price is used, which avoids a division by zero.
  p.avg = shares > 0 ? static_cast<double>(s->value) / static_cast<double>(shares) : static_cast<double>(s->last);
  p.iep = s->iep;
  p.iev = s->iev;
  return p;
}

// "watchlist/{name}" and "watchlist/{name}/with-data": the name is one percent-encoded segment.
https::Response read_list(Lists& lists, const DemoUser& user, const https::Request& request) {
  const std::string path = request.path();
  // The prefix route ends in "/", so the path is at least this long; the extra 1 skips that slash.
  std::string_view rest = std::string_view(path).substr(BASE.size() + 1);
  constexpr std::string_view WITH_DATA = "/with-data";
  const bool with_data = rest.ends_with(WITH_DATA);
  if (with_data) rest.remove_suffix(WITH_DATA.size());
  // Checked before decoding, so a real further segment is not served, while a slash encoded as %2F
  // stays part of the name.
  if (rest.find('/') != std::string_view::npos) {
    return not_served("GET " + path);
  }
  const std::string name = percent_decoded(rest);
  // Filled under the lock and used after it, so that building the price rows does not hold up
  // other calls.
  std::optional<Entries> entries;
  {
    std::lock_guard lock(lists.mutex);
    auto known = entries_of(lists.store, user, name);
    if (!known) return store_failure(known.error());
    entries = std::move(*known);
  }
  if (!entries) return refused(404, "Watchlist not found");
  const auto length = static_cast<std::int64_t>(entries->size());
  if (!with_data) return success(std::move(*entries), length);
  // One view serves all rows, so their prices belong to the same tick.
  const auto view = lists.state.market().view();
  std::vector<WatchlistWithData> rows;
  // An entry without a snapshot keeps its row, so the rows match the stored entries in number and
  // order.
  for (const std::string& entry : *entries) rows.push_back({entry, snapshot(*view, entry)});
  return success(std::move(rows), length);
}

// The handler for the signed-in user; 401 without a valid session.
template <class F>
Handler for_user(const std::shared_ptr<Lists>& lists, F answer) {
  return [lists, answer](const https::Request& request) {
    const DemoUser* user = signed_in_user(lists->state, request);
    if (!user) return refused(401, "Unauthorized");
    return answer(*lists, *user, request);
  };
}

}  // namespace

void install_watchlists_routes(const RouteSetup& setup) {
  // Made once for all six routes; separate objects would have separate mutexes and no longer keep
  // the calls apart.
  auto lists = std::make_shared<Lists>(setup.state, setup.store);
  const std::string base(BASE);
  add_route(setup.server, "GET", base,
            for_user(lists, [](Lists& l, const DemoUser& user, const https::Request&) { return list_names(l, user); }));
  add_route(setup.server, "POST", base, for_user(lists, create_list));
  add_route(setup.server, "DELETE", base, for_user(lists, delete_list));
  add_route(setup.server, "PUT", base, for_user(lists, rename_list));
  add_route(setup.server, "PUT", base + "/details", for_user(lists, update_list));
  // Takes the paths below the base, which carry a list name; the bare base path goes to list_names
  // above.
  add_prefix_route(setup.server, "GET", base + "/", for_user(lists, read_list));
}

}  // namespace kovraplus::sandbox
