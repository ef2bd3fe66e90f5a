// One limit order placement, page -> core -> sandbox gateway -> page through the dispatcher (the
// headless backend's bridge stands in for the page), against a bare libcurl POST of the same body
// with the same tokens to the same route, a fresh connection each as the REST client makes; batches
// alternate so that the machine's load falls on all alike (the bare POST once more with the client's
// own CA list, to show what that list costs). The orders rest in the sandbox
// brokerage (a buy far below any price), so each call does the same work on the server.
//
//   bench_order_placement [calls=300]
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command/dispatcher.h"
#include "context/deployment.h"
#include "features/orders/commands.h"
#include "gateway.h"
#include "json/json.h"
#include "log/log.h"
#include "pki/pki.h"
#include "support/headless_app.h"
#include "round_trips.h"

namespace kovraplus {
namespace {

using bench::keep_body;
using bench::median;

struct Bare {
  std::string url;
  std::string root_pem;
  std::vector<std::string> headers;
};

// One POST over a fresh handle and connection, trusting the gateway's root only.
bool bare_post(const Bare& bare, const std::string& body) {
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  std::string answer;
  curl_blob roots{
      .data = const_cast<char*>(bare.root_pem.data()), .len = bare.root_pem.size(), .flags = CURL_BLOB_NOCOPY};
  curl_slist* list = nullptr;
  for (const std::string& h : bare.headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(easy, CURLOPT_URL, bare.url.c_str());
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  CURLcode rc = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(list);
  curl_easy_cleanup(easy);
  return rc == CURLE_OK && status == 200 && answer.find(R"("status":0)") != std::string::npos;
}

std::string order(int n) {
  boost::json::object o{{"buySell", "B"},      {"clOrderRef", "BENCH" + std::to_string(n)},
                        {"clientCode", "0010001T"}, {"insvtType", "I"},
                        {"ordPrice", 50},       {"ordQty", 100},
                        {"orderPeriod", 0},     {"slPrice", 0},
                        {"stockCode", "TLKM"},  {"stopLimit", "0"},
                        {"timeInForce", "0"}};
  return json::write(o);
}

int round_trip(int calls) {
  // A line per request would be timed too.
  log::get("kovraplus::sandbox").set_level(spdlog::level::warn);
  auto chain = pki::make_chain("Order Bench", {"localhost", "127.0.0.1"});
  if (!chain) {
    std::fprintf(stderr, "no chain: %s\n", chain.error().message.c_str());
    return 1;
  }
  sandbox::GatewaySettings settings;
  settings.certificate_chain_pem = chain->server_chain_pem();
  settings.private_key_pem = chain->leaf_key_pem;
  settings.config = sandbox::built_in_config(context::built_in_deployment());
  auto gateway = sandbox::Gateway::start(std::move(settings));
  if (!gateway) {
    std::fprintf(stderr, "no sandbox gateway: %s\n", gateway.error().message.c_str());
    return 1;
  }
  sandbox::SandboxState& state = (*gateway)->state();
  const auto now = sandbox::Clock::now();
  const std::string app_token = state.issue_app_token(state.config().clients.front(), now);
  const std::string user_token = state.issue_user_tokens(*state.find_user("demo"), now).access_token;

  context::Deployment deployment;
  deployment.name = "bench";
  deployment.prod_api_base = (*gateway)->base();
  deployment.dev_api_base = (*gateway)->base();
  deployment.pinned_certificates = chain->bundle_pem();
  store::Session session;
  session.apim_token = app_token;
  session.user_access_token = user_token;
  test::HeadlessApp headless({.invoke_handler =
                                  [](framework::Invocation&& invocation) {
                                    return command::dispatch(orders::commands(), std::move(invocation));
                                  },
                              .deployment = std::move(deployment),
                              .session = std::move(session),
                              .window = "main"});
  const Bare bare{.url = (*gateway)->base() + "/kp-order-stock/v3/",
                  .root_pem = chain->old_root_pem,
                  .headers = {"authorization: Bearer " + app_token, "accessToken: " + user_token,
                              "content-type: application/json"}};

  int n = 0;
  auto command = [&] {
    const std::string text = order(++n);
    const std::string args = R"({"requestBody":)" + json::write(boost::json::value(boost::json::string(text))) + "}";
    auto answer = headless.call("post_buy_sell_order", args);
    return answer && answer->ok && answer->json.find(R"("status":0)") != std::string::npos;
  };
  auto direct = [&] { return bare_post(bare, order(++n)); };
  // The REST client's own CA list: the four built-in certificates, which curl parses per connection.
  Bare bundled = bare;
  bundled.root_pem = chain->bundle_pem();
  auto direct_bundled = [&] { return bare_post(bundled, order(++n)); };
  for (int i = 0; i < 10; ++i) {
    if (!command() || !direct()) {
      std::fprintf(stderr, "warm-up failed\n");
      return 1;
    }
  }
  std::vector<std::vector<double>> times;
  if (!bench::time_alternating(calls, 10, times, command, direct, direct_bundled)) return 1;
  double c = median(times[0]), b = median(times[1]);
  std::printf("post_buy_sell_order on the sandbox gateway, %d calls each\n", static_cast<int>(times[0].size()));
  std::printf("  page -> core -> sandbox -> page  median %9.1f us\n", c);
  std::printf("  bare libcurl POST                median %9.1f us\n", b);
  std::printf("  bare libcurl POST, the client's CA list  median %9.1f us\n", median(times[2]));
  std::printf("  ratio %.2fx (goal <= 1.3x)\n", b > 0 ? c / b : 0);
  return 0;
}

}  // namespace
}  // namespace kovraplus

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 300;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int rc = kovraplus::round_trip(calls);
  curl_global_cleanup();
  return rc;
}
