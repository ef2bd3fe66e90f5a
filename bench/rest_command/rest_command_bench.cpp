// One list command with a 100-row answer, page -> core -> FakeGateway -> page through the
// dispatcher (the headless backend's bridge stands in for the page), against a bare libcurl request
// of the same URL on the same server, a fresh connection each as the REST client makes (trusting
// the gateway's root, and once more with the client's own four-certificate CA list, to show what
// that list costs); batches alternate so that the machine's load falls on all alike. Then the
// decode throughput of a 1 MB pass-through answer against Boost.JSON's parse of the same text.
//
//   bench_rest_command [calls=400] [decode rounds=40]
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "command/dispatcher.h"
#include "command/rest.h"
#include "fake_gateway/fake_gateway.h"
#include "fake_gateway/gateway_deployment.h"
#include "features/order_lists/commands.h"
#include "support/headless_app.h"
#include "round_trips.h"
#include "support/temp_dir.h"

namespace kovraplus {
namespace {

using Clock = std::chrono::steady_clock;
using bench::keep_body;
using bench::median;
using bench::micros_since;

// Rows as the order list answers them: keys out of order, numbers, text, nulls.
std::string order_rows(std::size_t count) {
  boost::json::array rows;
  for (std::size_t i = 0; i < count; ++i) {
    rows.push_back(boost::json::object{{"stockCode", "BBCA"},
                                       {"orderId", "ORD" + std::to_string(100000 + i)},
                                       {"price", 9125.0 + static_cast<double>(i)},
                                       {"lot", static_cast<std::int64_t>(i % 50 + 1)},
                                       {"side", i % 2 ? "SELL" : "BUY"},
                                       {"status", "OPEN"},
                                       {"clientCode", "A1"},
                                       {"remark", nullptr},
                                       {"createdAt", "2026-12-15T09:00:00+07:00"}});
  }
  return boost::json::serialize(boost::json::object{{"status", 200}, {"message", "OK"}, {"data", rows}});
}

// One GET over a fresh handle and connection, trusting the gateway's root only.
bool bare_get(const std::string& url, const std::string& root_pem) {
  CURL* easy = curl_easy_init();
  if (!easy) return false;
  std::string body;
  curl_blob roots{
      .data = const_cast<char*>(root_pem.data()), .len = root_pem.size(), .flags = CURL_BLOB_NOCOPY};
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  CURLcode rc = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  return rc == CURLE_OK && status == 200 && !body.empty();
}

int round_trip(int calls) {
  test::TempDir dir;
  test::FakeGateway gateway;
  const std::string path = "/kp-order-stock/v3/list/A1";
  gateway.on("GET", path, test::FakeResponse::json(200, order_rows(100)));
  test::HeadlessApp headless({.invoke_handler =
                                  [](framework::Invocation&& invocation) {
                                    return command::dispatch(order_lists::commands(), std::move(invocation));
                                  },
                              .deployment = test::deployment_for_gateway(gateway.base(), dir.path()),
                              .session = test::known_session(),
                              .window = "main"});
  const std::string url = gateway.base() + path;
  const std::string& root = test::FakeGateway::pinned_chain().old_root_pem;
  // The REST client's own CA list: the four built-in certificates, which curl parses per connection.
  const std::string bundle = test::FakeGateway::pinned_chain().bundle_pem();

  auto command = [&] {
    auto answer = headless.call("get_order_list_stock", R"({"clientCode":"A1"})");
    return answer && answer->ok;
  };
  auto bare = [&] { return bare_get(url, root); };
  auto bare_bundle = [&] { return bare_get(url, bundle); };
  for (int i = 0; i < 20; ++i) {
    if (!command() || !bare()) {
      std::fprintf(stderr, "warm-up failed\n");
      return 1;
    }
  }
  std::vector<std::vector<double>> times;
  if (!bench::time_alternating(calls, 10, times, command, bare, bare_bundle)) return 1;
  const std::vector<double>& through_command = times[0];
  const std::vector<double>& through_curl = times[1];
  const std::vector<double>& through_curl_bundle = times[2];
  double c = median(through_command), b = median(through_curl);
  std::printf("get_order_list_stock, 100 rows (%zu bytes), %d calls each\n", order_rows(100).size(),
              static_cast<int>(through_command.size()));
  std::printf("  page -> core -> gateway -> page  median %9.1f us\n", c);
  std::printf("  bare libcurl GET                 median %9.1f us\n", b);
  std::printf("  bare libcurl GET, the client's CA list  median %9.1f us\n", median(through_curl_bundle));
  std::printf("  ratio %.2fx (goal <= 1.3x)\n", b > 0 ? c / b : 0);
  return 0;
}

int decode(int rounds) {
  const std::size_t one = order_rows(1).size(), per_row = order_rows(2).size() - one;
  std::string body = order_rows(((std::size_t{1} << 20) - (one - per_row)) / per_row);
  std::vector<double> kit, parse;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    auto answer = command::rest::untyped(body);
    kit.push_back(micros_since(t0));
    if (!answer.ok) {
      std::fprintf(stderr, "the pass-through answer failed\n");
      return 1;
    }
    t0 = Clock::now();
    boost::json::value parsed = boost::json::parse(body);
    parse.push_back(micros_since(t0));
    if (!parsed.is_object()) return 1;
  }
  double mb = static_cast<double>(body.size()) / (1 << 20);
  double kit_rate = mb / (median(kit) / 1e6), parse_rate = mb / (median(parse) / 1e6);
  std::printf("pass-through decode of %.2f MB, %d rounds\n", mb, rounds);
  std::printf("  untyped answer (parse, sort keys, write)  %8.1f MB/s\n", kit_rate);
  std::printf("  boost::json::parse alone                  %8.1f MB/s\n", parse_rate);
  std::printf("  ratio %.2fx (goal >= 0.5x)\n", kit_rate / parse_rate);
  return 0;
}

}  // namespace
}  // namespace kovraplus

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 400;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 40;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int rc = kovraplus::round_trip(calls);
  if (rc == 0) rc = kovraplus::decode(rounds);
  curl_global_cleanup();
  return rc;
}
