#include "api/environment.h"

#include <array>
#include <atomic>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "api/url_encode.h"
#include "framework/app_state.h"

namespace kovraplus::api {

namespace {

struct ApiEnvironment {
  std::atomic<std::int32_t> value{0};
};

struct ServiceRow {
  std::string_view prefix;
  bool takes_path;
};

constexpr std::array<ServiceRow, API_SERVICE_COUNT> SERVICES{{
    {"kp-stock-util/v1", true},
    {"kp-stock-util/v2", true},
    {"kp-ideas/v1", true},
    {"kp-cms-api/v1", true},
    {"kp-equity-mi/v2/marketinfo", true},
    {"kp-equity-mi/v3/marketinfo", true},
    {"kp-equity-mi/v4/marketinfo", true},
    {"kp-account-detail/v2/oltuserprofile", true},
    {"kp-stock-financial/v1", true},
    {"kp-stock-financial/v2", true},
    {"kp-account-auth/v4", true},
    {"kp-account-auth/v4", true},
    {"kp-order-stock/v3", true},
    {"kp-order-stock/v4", true},
    {"kp-reksadana-mobile/v1", true},
    {"kp-stock-info/v2/corporate-action", true},
    {"kp-aperd/v2", true},
    {"kp-aperd/v3", true},
    {"kp-account-detail/v1", true},
    {"kp-account-detail/v2", true},
    {"kp-account-portfolio/v3", true},
    {"kp-account-portfolio/v2", true},
    {"kp-aperd/v1", true},
    {"kp-cash-flow/v1", true},
    {"kp-doc/v1", true},
    {"kp-stock-info/v2/stock-company-profile", false},
    {"kp-stock-util/v1/newsengine", false},
    {"kp-account-setting-alert/v1/oltuserprofile/alert", true},
    {"kp-feature-config/v1", true},
    {"kp-stock-performance/v1", true},
    {"kp-mi-util/v1/kovrami", false},
    {"kp-personal-data/v1", true},
    {"kp-broker-summary/v1", true},
    {"kp-mi-util/v1/readfile", false},
    {"kp-index-com/v1", true},
    {"kp-chart-data/v1", true},
    {"kp-my-device/v1", true},
    {"kp-sectors/v1", true},
    {"kp-workspace/v1", true},
}};

const ServiceRow& row(ApiService service) {
  return SERVICES.at(static_cast<std::size_t>(service));
}

std::string app_api_base(const framework::App& app) {
  return api_base(*context::deployment(app), read_api_environment(app));
}

bool is_absolute_url(std::string_view text) {
  auto parsed = boost::urls::parse_absolute_uri(text);
  return parsed && parsed->has_authority() && !parsed->host().empty();
}

}  // namespace

std::int32_t read_api_environment(const framework::App& app) {
  return framework::shared_state<ApiEnvironment>(app)->value.load();
}

void set_api_environment(const framework::App& app, std::int32_t value) {
  framework::shared_state<ApiEnvironment>(app)->value.store(value);
}

std::string_view service_prefix(ApiService service) {
  return row(service).prefix;
}

bool service_takes_path(ApiService service) {
  return row(service).takes_path;
}

std::string api_base(const context::Deployment& deployment, std::int32_t environment) {
  switch (environment) {
    case 0:
      return deployment.prod_api_base;
    case 1:
    case -1:
      return deployment.dev_api_base;
    default:
      return "";
  }
}

std::string build_api_url(const framework::App& app, ApiService service, std::string_view path) {
  std::string url = app_api_base(app);
  url += '/';
  url += service_prefix(service);
  if (service_takes_path(service)) {
    url += '/';
    url += path;
  }
  return url;
}

Result<std::string> parse_api_url(const framework::App& app, ApiService service, std::string_view path) {
  std::string url = build_api_url(app, service, path);
  if (!is_absolute_url(url)) return fail("Failed parsing URL");
  return url;
}

Result<std::string> build_auth_url(const framework::App& app, std::string_view path,
                                   std::optional<std::pair<std::string, std::string>> query) {
  std::string url = app_api_base(app);
  url += path;
  if (!is_absolute_url(url)) return fail("Failed to parse base URL");
  if (query) {
    std::string pair = form_encode(query->first) + "=" + form_encode(query->second);
    auto fragment = url.find('#');
    std::string tail = fragment == std::string::npos ? "" : url.substr(fragment);
    if (fragment != std::string::npos) url.resize(fragment);
    auto q = url.find('?');
    if (q == std::string::npos) {
      url += '?';
    } else if (q + 1 < url.size()) {
      url += '&';
    }
    url += pair;
    url += tail;
  }
  return url;
}

}  // namespace kovraplus::api
