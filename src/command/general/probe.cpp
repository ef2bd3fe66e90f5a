// The connectivity probe and the broker's fixed pages.
#include <boost/url/parse.hpp>

#include "command/general/commands.h"
#include "context/deployment.h"
#include "log/log.h"
#include "platform/browser.h"
#include "platform/tcp_probe.h"
#include "runtime/runtime.h"

namespace kovraplus::command::general {

namespace {

// The market-data server's WebSocket port when the deployment's base names none.
constexpr std::string_view MARKET_DATA_DEFAULT_PORT = "18080";

constexpr auto SERVER_PROBE_TIMEOUT = std::chrono::seconds(5);

void open_page(const std::string& url) {
  // Whether a browser opened is not reported; open_in_browser logs its own failure.
  (void)platform::open_in_browser(url);
}

}  // namespace

std::string websocket_url(const context::Deployment& deployment) {
  // The production server whatever the environment flag says; the host (and a port, where the
  // deployment gives one, as the sandbox does) come from the deployment.
  const std::string& base = deployment.market_data_production_base;
  std::string host = base;
  std::string port(MARKET_DATA_DEFAULT_PORT);
  if (auto parsed = boost::urls::parse_uri(base)) {
    host = std::string(parsed->encoded_host_and_port());
    if (!parsed->has_port()) host += ":" + port;
  }
  return "wss://" + host;
}

std::string registration_page_url(const context::Deployment& deployment) {
  return "https://" + deployment.registration_form_host + "/nmb/";
}

std::string contact_us_page_url(const context::Deployment& deployment) {
  return "https://" + deployment.website_host + "/contact-us";
}

bool probe_url_host(std::string_view url, std::chrono::seconds timeout) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return false;
  // The explicit port only: the scheme's default does not count.
  if (!parsed->has_port() || parsed->port().empty() || parsed->host().empty()) return false;
  return platform::tcp_connect_with_timeout(parsed->host(), std::to_string(parsed->port_number()), timeout);
}

asio::awaitable<bool> check_server_connection(Ctx& ctx) {
  auto probe = [url = websocket_url(*context::deployment(ctx.app()))] { return probe_url_host(url, SERVER_PROBE_TIMEOUT); };
  co_return co_await runtime::spawn_blocking(std::move(probe));
}

asio::awaitable<void> open_registration_page(Ctx& ctx) {
  open_page(registration_page_url(*context::deployment(ctx.app())));
  co_return;
}

asio::awaitable<void> open_contact_us_page(Ctx& ctx) {
  open_page(contact_us_page_url(*context::deployment(ctx.app())));
  co_return;
}

}  // namespace kovraplus::command::general
