// The answer that names a watchlist's items: the stock watchlists' names and the fund watchlist's
// item codes come in this one record, and both are written back to the page by the one instance
// of command/watchlist_names.cpp.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "api/envelope.h"

namespace kovraplus::api {

// The items in the server's order; "data" missing or null: no list.
struct WatchlistNamesResponse : Envelope<std::optional<std::vector<std::string>>> {};
BOOST_DESCRIBE_STRUCT(WatchlistNamesResponse, (Envelope<std::optional<std::vector<std::string>>>), ())

}  // namespace kovraplus::api
