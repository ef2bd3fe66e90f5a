// The writer of the watchlist names answer, shared by every feature whose call answers with it.
#include "api/watchlist_names.h"
#include "command/rest_record.h"

KOVRAPLUS_REST_RECORD(kovraplus::api::WatchlistNamesResponse)
