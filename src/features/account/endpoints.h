// The REST calls of the account feature, one descriptor each (command/rest.h).
#pragma once

#include <chrono>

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

// The withdrawal is read from the page's text as its record and sent within 5 s; the text is never
// logged, since it holds the user's account and amount.
inline constexpr rest::Endpoint POST_ONLINE_WITHDRAWAL{
    .service = ApiService::CashFlowV1,
    .method = rest::Method::post,
    .path = "rpcoms?x=0",
    .body = {.kind = rest::BodyKind::json_text,
             .args = {"requestBody"},
             .parse = rest::request_record<PostOnlineWithdrawalRequest>},
    .answer = rest::typed<PostOnlineWithdrawalResponse>,
    .timeout = std::chrono::seconds(5)};

// The personal-data service's request: its members in the service's order.
inline constexpr rest::Endpoint POST_RDN_HISTORY{
    .service = ApiService::PersonalDataV1,
    .method = rest::Method::post,
    .path = "rekrdn?x=1",
    .body = {.kind = rest::BodyKind::record, .args = {"accno", "enddate", "ops", "requestid", "startdate", "userid"}},
    .answer = rest::typed<RDNHistoryDataResponse>};
inline constexpr rest::Endpoint POST_NOTIFICATION{.service = ApiService::PersonalDataV1,
                                                  .method = rest::Method::post,
                                                  .path = "notifikasi?x=x",
                                                  .body = {.kind = rest::BodyKind::record,
                                                           .args = {"ops", "userid", "requestid"}},
                                                  .answer = rest::typed<NotificationDataResponse>};
inline constexpr rest::Endpoint POST_NOTIFICATION_UPDATE{.service = ApiService::PersonalDataV1,
                                                         .method = rest::Method::post,
                                                         .path = "notifikasi?x=x",
                                                         .body = {.kind = rest::BodyKind::record,
                                                                  .args = {"ops", "userid", "requestid", "notifid"}},
                                                         .answer = rest::typed<NotificationUpdateDataResponse>};

// "1" asks for the files themselves, "0" for an e-mail of them.
inline constexpr rest::Endpoint GET_REPORT_DOWNLOAD{
    .service = ApiService::DocV1,
    .path = "quendral-report/{docType}/1/{fullDate}",
    .answer = rest::typed_then<GetQuendralReportDownloadResponse, download_report_answer>};
inline constexpr rest::Endpoint GET_REPORT_EMAIL{
    .service = ApiService::DocV1,
    .path = "quendral-report/{docType}/0/{fullDate}",
    .answer = rest::typed_then<GetQuendralReportSendEmailResponse, send_email_report_answer>};

}  // namespace kovraplus::account
