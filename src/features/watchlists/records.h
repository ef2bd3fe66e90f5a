// The answer records of the watchlist commands: one four-member envelope whose "data" differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "api/watchlist_names.h"
#include "command/answer.h"

namespace kovraplus::watchlists {

// The names of the user's lists (the record the fund watchlist answers with too).
using api::WatchlistNamesResponse;

// The answer to a create, delete or rename: "data" is required and passed on as received.
struct CreateNewDefaultWatchlistResponse : api::Envelope<boost::json::value> {};
BOOST_DESCRIBE_STRUCT(CreateNewDefaultWatchlistResponse, (api::Envelope<boost::json::value>), ())

// The entries of one list ("RG.BBCA"), in the server's order; "data" missing or null: no list.
struct StockListByWatchlistNameResponse : api::Envelope<std::optional<std::vector<std::string>>> {};
BOOST_DESCRIBE_STRUCT(StockListByWatchlistNameResponse, (api::Envelope<std::optional<std::vector<std::string>>>), ())

// The answer to a replacement of a list's entries: "data" is required and passed on as received.
struct UpdateStockToWatchlistResponse : api::Envelope<boost::json::value> {};
BOOST_DESCRIBE_STRUCT(UpdateStockToWatchlistResponse, (api::Envelope<boost::json::value>), ())

// The server's latest price snapshot of one entry: seven required members, eleven optional.
struct WatchlistWithDataLastPrice {
  std::string boardcode;
  std::string seccode;
  std::int64_t last = 0;
  std::int64_t change = 0;
  double changepct = 0;
  std::int64_t prev = 0;
  std::string lastupdate;
  std::optional<std::string> time;
  std::optional<std::int64_t> tradevalue;
  std::optional<std::int64_t> tradelot;
  std::optional<std::int64_t> bbid;
  std::optional<std::int64_t> bofr;
  std::optional<std::int64_t> bbidqty;
  std::optional<std::int64_t> bofrqty;
  std::optional<std::int64_t> freq;
  std::optional<double> avg;
  std::optional<std::int64_t> iep;
  std::optional<std::int64_t> iev;
};
BOOST_DESCRIBE_STRUCT(WatchlistWithDataLastPrice, (),
                      (boardcode, seccode, last, change, changepct, prev, lastupdate, time, tradevalue, tradelot, bbid,
                       bofr, bbidqty, bofrqty, freq, avg, iep, iev))

// One entry of a list with its snapshot, when the server has one.
struct WatchlistWithData {
  std::string stockCode;
  std::optional<WatchlistWithDataLastPrice> lastPrice;
};
BOOST_DESCRIBE_STRUCT(WatchlistWithData, (), (stockCode, lastPrice))

struct WatchlistWithDataResponse : api::Envelope<std::vector<WatchlistWithData>> {};
BOOST_DESCRIBE_STRUCT(WatchlistWithDataResponse, (api::Envelope<std::vector<WatchlistWithData>>), ())

// The answer with the members of objects inside the passed-on "data" in ascending order.
template <class R>
command::Answer with_sorted_data(R&& answer);

}  // namespace kovraplus::watchlists
