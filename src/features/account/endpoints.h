// The REST calls of the account feature, one descriptor each (command/rest.h).
#pragma once

#include "command/rest.h"
#include "features/account/records.h"

namespace kovraplus::account {

namespace rest = command::rest;
using api::ApiService;

inline constexpr rest::Endpoint GET_ACCOUNT_INFO{
    .service = ApiService::AccountDetailV2,
    .path = "oltuseraccount/info",
    .answer = rest::typed_then<AccountInfoResponse, account_info_answer>};
// The client code is one path segment (percent-encoded, so it cannot reach another path); the
// answer is the checked wrap, which answers a failed call too.
inline constexpr rest::Endpoint GET_ACCOUNT_CASH_POSITION{
    .service = ApiService::AccountPortfolioV3,
    .path = "accCashPos/{clientCode}",
    .answer = rest::checked<"AccCashPos", AccountCashResponse>,
    .failure = rest::checked_error};

}  // namespace kovraplus::account
