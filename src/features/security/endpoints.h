// The REST calls of the security feature, one descriptor each (command/rest.h).
#pragma once

#include "command/rest.h"
#include "features/security/records.h"

namespace kovraplus::security {

namespace rest = command::rest;
using api::ApiService;
using rest::Method;

// Sent and checked by validate_pin itself (commands.cpp): the answer's signature decides.
inline constexpr rest::Endpoint VALIDATE_PIN{.service = ApiService::AccountAuthV4A,
                                             .method = Method::post,
                                             .path = "auth/pin/with-data",
                                             .body = {.kind = rest::BodyKind::record, .args = {"username", "pin"}},
                                             .answer = rest::untyped,
                                             .headers = {{"content-type", "application/json"}, {"source", "KPLUS"}}};

// Each args entry reads body name = argument name: the page's oldPin argument leaves as the body
// member oldPIN. The right-hand side has to match the Arg names that the command table declares
// for change_pin. A failed call and an undecodable answer both reach the page as the same error
// record, because .failure and .answer both end in server_error_answer.
inline constexpr rest::Endpoint CHANGE_PIN{.service = ApiService::AccountDetailV2,
                                           .method = Method::put,
                                           .path = "oltuser/pin/change",
                                           .body = {.kind = rest::BodyKind::record, .args = {"oldPIN=oldPin", "newPIN=newPin"}},
                                           .answer = typed_or_server_error<PinTextResponse>,
                                           .failure = server_error_answer};

// The answer shaper is a template whose body lives in records.cpp, so a record type used here
// needs an explicit instantiation there or the program does not link.
inline constexpr rest::Endpoint RESET_PIN_REQUEST{.service = ApiService::AccountDetailV2,
                                                  .method = Method::post,
                                                  .path = "oltuser/pin/otp-send",
                                                  .answer = typed_or_server_error<api::SuccessResponse>,
                                                  .failure = server_error_answer};

// Unlike the other PIN calls here, this one names no .failure and uses rest::typed, so its errors
// do not take the status 500 record.
inline constexpr rest::Endpoint RESET_PIN_VERIFICATION{
    .service = ApiService::AccountDetailV2,
    .method = Method::post,
    .path = "oltuser/pin/otp-verify",
    .body = {.kind = rest::BodyKind::record, .args = {"otp"}},
    .answer = rest::typed<api::SuccessResponse>};

// An args entry without "=" uses one name for both the command's argument and the body member.
inline constexpr rest::Endpoint RESET_PIN_SET_NEW_PIN{.service = ApiService::AccountDetailV2,
                                                      .method = Method::put,
                                                      .path = "oltuser/pin/set",
                                                      .body = {.kind = rest::BodyKind::record, .args = {"pin"}},
                                                      .answer = typed_or_server_error<api::SuccessResponse>,
                                                      .failure = server_error_answer};

// The table's two Arg names double as the wire names, so renaming one there means changing it here
// too.
inline constexpr rest::Endpoint CHANGE_PASSWORD{
    .service = ApiService::AccountDetailV2,
    .method = Method::put,
    .path = "account/password/change",
    .body = {.kind = rest::BodyKind::record, .args = {"oldPassword", "newPassword"}},
    .answer = rest::typed<ChangePasswordResponseOk>};

// No method is named, so the Endpoint's default applies, and with no body or query the command
// takes no arguments.
inline constexpr rest::Endpoint GET_MY_DEVICES{
    .service = ApiService::MyDeviceV1, .path = "list", .answer = rest::typed<DeviceListResponse>};

}  // namespace kovraplus::security
