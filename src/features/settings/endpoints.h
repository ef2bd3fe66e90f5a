// The REST calls of the feature's three services, one descriptor each (command/rest.h): the feature
// configuration (its gateway reads camel-case header names beside the usual set, so both forms go
// out), the saved workspaces and the alert settings.
#pragma once

#include <string_view>

#include "command/rest.h"
#include "context/app_context.h"
#include "features/settings/records.h"

namespace kovraplus::settings {

namespace rest = command::rest;
using api::ApiService;

// A GET of the service with its extra headers.
constexpr rest::Endpoint feature_config_get(std::string_view path, rest::ShapeFn answer) {
  return rest::Endpoint{.service = ApiService::FeatureConfigV1,
                        .path = path,
                        .answer = answer,
                        .headers = {{"content-type", "application/json"},
                                    {"appVersion", context::VERSION.data()},
                                    {"deviceType", "DESKTOP"},
                                    {"source", "KPLUS"}}};
}

inline constexpr rest::Endpoint GET_FEATURE_CONFIG =
    feature_config_get("feature/config", rest::typed_then<GetFeatureConfigResponse, feature_config_answer>);
inline constexpr rest::Endpoint GET_LAST_DATE_BROKER_SUMMARY =
    feature_config_get("last-date/broker-summary", rest::typed<GetBrokerSummaryLastDateResponse>);
inline constexpr rest::Endpoint GET_LAST_DATE_MARKET_INFO =
    feature_config_get("last-date/market-info", rest::typed<GetMarketInfoLastDateResponse>);

// The customer's saved workspaces and the back end's templates; the save's body is the page's
// workspace record, encoded by save_workspace.
inline constexpr rest::Endpoint GET_WORKSPACE{
    .service = ApiService::WorkspaceV1, .path = "workspace", .answer = rest::typed<WorkspaceListView>};
inline constexpr rest::Endpoint GET_WORKSPACE_TEMPLATE{
    .service = ApiService::WorkspaceV1, .path = "workspace-template", .answer = rest::typed<WorkspaceListView>};
inline constexpr rest::Endpoint SAVE_WORKSPACE{.service = ApiService::WorkspaceV1,
                                               .method = rest::Method::post,
                                               .path = "workspace/save",
                                               .body = {.kind = rest::BodyKind::given},
                                               .answer = rest::typed<WorkspaceSaveResponseData>};
// Whatever the delete answers, with any status, is the page's answer as text.
inline constexpr rest::Endpoint DELETE_WORKSPACE{.service = ApiService::WorkspaceV1,
                                                 .method = rest::Method::del,
                                                 .path = "workspace",
                                                 .query = {{"id"}},
                                                 .answer = rest::plain_text,
                                                 .via = rest::Via::plain};

// The alert settings: the service's own path is empty, so the URL ends in its prefix's slash.
inline constexpr rest::Endpoint GET_ALERT{
    .service = ApiService::AccountSettingAlert, .path = "", .answer = rest::typed<SetAlertResponse>};
inline constexpr rest::Endpoint SET_ALERT{.service = ApiService::AccountSettingAlert,
                                          .method = rest::Method::put,
                                          .path = "subs",
                                          .body = {.kind = rest::BodyKind::given},
                                          .answer = rest::typed<SetAlertResponse>};

}  // namespace kovraplus::settings
