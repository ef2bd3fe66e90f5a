// The feature configuration (every setting the page reads, each replaceable through the settings
// rows of the state, as `--feature-config NAME=JSON` writes them) and the last-update dates of
// market information and broker summary from the market's clock.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "api/envelope.h"
#include "brokerage/desk.h"
#include "features/settings/records.h"
#include "json/json.h"
#include "routes/helpers.h"
#include "routes/registry.h"
#include "routes/settings.h"

namespace kovraplus::sandbox {
namespace {

constexpr std::string_view FEATURE_CONFIG_OWNER = "feature-config";

using FeatureEntry = settings::FeatureConfig;

// The settings the page reads, with the values a broker would run the desktop client with.
std::vector<FeatureEntry> built_in_features() {
  return {
      {"ADVANCED_ORDER", true},
      {"PIN_LIFE_TIME", 180},
      {"MAX_ORDER_LIMIT_DAYS", 90},
      {"SPLIT_ORDER", true},
      {"FAST_ORDER", true},
      {"MIN_ORDER_FEE_PERCENT", 0.3},
      {"BASE_URL_LOGO_PRODUCT", "https://logo.sandbox.localhost/product/"},
      {"BASE_URL_LOGO_COMMODITY", "https://logo.sandbox.localhost/commodity/"},
      {"BASE_URL_LOGO_INDEX", "https://logo.sandbox.localhost/index/"},
      {"BASE_URL_LOGO_BANK", "https://logo.sandbox.localhost/bank/"},
      {"BASE_URL_LOGO_CURRENCY", "https://logo.sandbox.localhost/currency/"},
  };
}

https::Response feature_config(const SandboxState& state, const FeatureStore& store, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  std::vector<FeatureEntry> data = built_in_features();
  auto set = store.list(FEATURE_CONFIG_OWNER);
  if (!set) return json_answer(500, error_record(500, set.error().message));
  for (auto& [name, text] : *set) {
    auto value = json::parse(text);
    if (!value) continue;  // written checked; a hand-edited row that is no JSON is left out
    auto it = std::find_if(data.begin(), data.end(), [&](const FeatureEntry& e) { return e.feature == name; });
    if (it != data.end()) {
      it->config = std::move(*value);
    } else {
      data.push_back({name, std::move(*value)});
    }
  }
  const auto length = static_cast<std::int64_t>(data.size());
  return json_answer(200, json::encode(api::Envelope<std::vector<FeatureEntry>>{
                              .status = 200, .message = "success", .length = length, .data = std::move(data)}));
}

// The last trading day up to today, as "DD-MM-YYYY": the market's data of that day is the latest.
std::string last_trading_day() {
  auto day = brokerage::trading_time(Clock::now()).date;
  while (std::chrono::weekday(day) == std::chrono::Saturday || std::chrono::weekday(day) == std::chrono::Sunday) {
    day -= std::chrono::days(1);
  }
  const std::string text = brokerage::date_text(day);  // YYYYMMDD
  return text.substr(6, 2) + "-" + text.substr(4, 2) + "-" + text.substr(0, 4);
}

https::Response last_date(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return unauthorized();
  return json_answer(200, json::encode(api::Envelope<std::string>{
                              .status = 200, .message = "success", .length = 1, .data = last_trading_day()}));
}

}  // namespace

Result<> set_feature_config(SandboxState& state, std::string_view feature, std::string_view config) {
  auto value = json::parse(config);
  if (!value) return fail("the setting " + std::string(feature) + " is no JSON: " + value.error().message);
  return state.feature_store("settings").put(FEATURE_CONFIG_OWNER, feature, json::write(*value));
}

void install_settings_routes(const RouteSetup& setup) {
  const SandboxState& state = setup.state;
  const FeatureStore& store = setup.store;
  add_route(setup.server, "GET", "/kp-feature-config/v1/feature/config",
            [&state, &store](const https::Request& request) { return feature_config(state, store, request); });
  for (const char* path : {"/kp-feature-config/v1/last-date/broker-summary", "/kp-feature-config/v1/last-date/market-info"}) {
    add_route(setup.server, "GET", path, [&state](const https::Request& request) { return last_date(state, request); });
  }
}

}  // namespace kovraplus::sandbox
