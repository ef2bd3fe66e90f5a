// The connectivity probe and the broker's fixed pages.
#include <boost/url/parse.hpp>

#include "command/general/commands.h"
#include "context/app_context.h"
#include "log/log.h"
#include "platform/browser.h"
#include "platform/tcp_probe.h"
#include "runtime/runtime.h"

namespace kovraplus::command::general {

namespace {

// The hosts of the broker's own pages. They are settings of the deployment; these are the
// sandbox's stand-ins.
constexpr std::string_view REGISTRATION_FORM_HOST = "forms.sandbox.localhost";
constexpr std::string_view WEBSITE_HOST = "www.sandbox.localhost";

constexpr auto SERVER_PROBE_TIMEOUT = std::chrono::seconds(5);

void open_page(const std::string& url) {
  // Whether a browser opened is not reported; open_in_browser logs its own failure.
  (void)platform::open_in_browser(url);
}

}  // namespace

std::string websocket_url() {
  return "wss://" + std::string(context::SANDBOX_HOSTS.nats_production);
}

std::string registration_page_url() {
  return "https://" + std::string(REGISTRATION_FORM_HOST) + "/nmb/";
}

std::string contact_us_page_url() {
  return "https://" + std::string(WEBSITE_HOST) + "/contact-us";
}

bool probe_url_host(std::string_view url, std::chrono::seconds timeout) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  // The explicit port only: the scheme's default does not count.
  if (!parsed->has_port() || parsed->port().empty() || parsed->host().empty()) return false;
  return platform::tcp_connect_with_timeout(parsed->host(), std::to_string(parsed->port_number()), timeout);
}

asio::awaitable<bool> check_server_connection() {
  co_return co_await runtime::spawn_blocking(
      [] { return probe_url_host(websocket_url(), SERVER_PROBE_TIMEOUT); });
}

asio::awaitable<void> open_registration_page() {
  open_page(registration_page_url());
  co_return;
}

asio::awaitable<void> open_contact_us_page() {
  open_page(contact_us_page_url());
  co_return;
}

}  // namespace kovraplus::command::general
