// The REST calls of the watchlists feature, one descriptor each (command/rest.h). A list's name in a
// path is one segment with every byte but letters and digits escaped; in a query it is
// form-encoded by the sender; in the update's body it travels as it came.
#pragma once

#include "command/rest.h"
#include "features/watchlists/records.h"

namespace kovraplus::watchlists {

namespace rest = command::rest;
using api::ApiService;
using rest::Method;

// Describes the watchlist calls as compile-time constants that the command table refers to.
// Reading the names, creating, deleting and renaming share the path "watchlist" and are told apart
// by method, so a wrong method would ask for a different operation. Calls that change something
// read the answer into a record and then sort its data; the reading calls stop at the record.
inline constexpr rest::Endpoint GET_WATCHLIST_NAMES{
    .service = ApiService::AccountDetailV2Profile, .path = "watchlist", .answer = rest::typed<WatchlistNamesResponse>};

// Shared by create, delete and rename. The second step is a template whose body is in records.cpp,
// so using it with another record type also needs an instantiation there.
inline constexpr auto LIST_CHANGE_ANSWER =
    rest::typed_then<CreateNewDefaultWatchlistResponse, with_sorted_data<CreateNewDefaultWatchlistResponse>>;

inline constexpr rest::Endpoint CREATE_NEW_DEFAULT_WATCHLIST{.service = ApiService::AccountDetailV2Profile,
                                                             .method = Method::post,
                                                             .path = "watchlist",
                                                             .query = {{"watchlistName"}},
                                                             .answer = LIST_CHANGE_ANSWER};
inline constexpr rest::Endpoint DELETE_WATCHLIST{.service = ApiService::AccountDetailV2Profile,
                                                 .method = Method::del,
                                                 .path = "watchlist",
                                                 .query = {{"watchlistName"}},
                                                 .answer = LIST_CHANGE_ANSWER};
// Both names go in the query under their own keys. The new name stands first here and second in
// the command's arguments, which is harmless because they are matched by name.
inline constexpr rest::Endpoint RENAME_WATCHLIST{.service = ApiService::AccountDetailV2Profile,
                                                 .method = Method::put,
                                                 .path = "watchlist",
                                                 .query = {{"watchlistNameNew"}, {"watchlistNameOld"}},
                                                 .answer = LIST_CHANGE_ANSWER};

// Escaping keeps the name to one path segment: for a list called "A/B", a bare slash would split
// it in two and address another resource.
inline constexpr rest::Endpoint GET_STOCK_LIST_BY_WATCHLIST_NAME{
    .service = ApiService::AccountDetailV2Profile,
    .path = "watchlist/{watchlistName:alnum}",
    .answer = rest::typed<StockListByWatchlistNameResponse>};
// The list's name travels in the body beside its entries, so the path is fixed and needs no
// escaping. The entries sent are the whole new content, not an addition to the old.
inline constexpr rest::Endpoint UPDATE_STOCK_TO_WATCHLIST{
    .service = ApiService::AccountDetailV2Profile,
    .method = Method::put,
    .path = "watchlist/details",
    .body = {.kind = rest::BodyKind::record, .args = {"name", "stockCodes"}},
    .answer = rest::typed_then<UpdateStockToWatchlistResponse, with_sorted_data<UpdateStockToWatchlistResponse>>};

// The literal "/with-data" follows the escaped name, so a slash within the name can't be confused
// with this suffix.
inline constexpr rest::Endpoint GET_WATCHLIST_WITHDATA{
    .service = ApiService::AccountDetailV2Profile,
    .path = "watchlist/{watchlistName:alnum}/with-data",
    .answer = rest::typed<WatchlistWithDataResponse>};

}  // namespace kovraplus::watchlists
