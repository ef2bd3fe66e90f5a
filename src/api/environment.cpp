/*
 * Turns the application's environment number into a base address and appends a service prefix or a
 * raw path to it. The number sits in the application's shared state, and the base comes from its
 * deployment. A number without a base gives an empty string, which build_api_url passes on
 * unchecked, while parse_api_url and build_auth_url turn it into a failure.
 */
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
  // Atomic, so a set on one thread and a read on another need no lock.
  std::atomic<std::int32_t> value{0};
};

struct ServiceRow {
  std::string_view prefix;
  bool takes_path;
};

// Expanded from the same list as ApiService, so a row's index equals its enumerator's value; row()
// depends on that order.
constexpr auto SERVICES = std::to_array<ServiceRow>({
#define KOVRAPLUS_API_SERVICE_ROW(name, prefix, takes_path) {prefix, takes_path},
    KOVRAPLUS_API_SERVICES(KOVRAPLUS_API_SERVICE_ROW)
#undef KOVRAPLUS_API_SERVICE_ROW
});

const ServiceRow& row(ApiService service) {
  // at() throws std::out_of_range for a value cast from outside the enum.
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
      // With no base, "/kp-ideas/v1/x" has no scheme and fails is_absolute_url.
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
  // Checked before the query is added; the pair goes in form-encoded.
  if (!is_absolute_url(url)) return fail("Failed to parse base URL");
  if (query) {
    std::string pair = form_encode(query->first) + "=" + form_encode(query->second);
    auto fragment = url.find('#');
    std::string tail = fragment == std::string::npos ? "" : url.substr(fragment);
    if (fragment != std::string::npos) url.resize(fragment);
    auto q = url.find('?');
    // For the pair a=1, "/t" becomes "/t?a=1", "/t?" becomes "/t?a=1" and "/t?b=2" becomes
    // "/t?b=2&a=1".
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
