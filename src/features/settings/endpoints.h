// The REST calls of the feature-configuration service, one descriptor each (command/rest.h). Its
// gateway reads camel-case header names beside the usual set, so both forms go out.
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

}  // namespace kovraplus::settings
