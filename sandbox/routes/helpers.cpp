/*
 * Registers routes on the gateway and gives their handlers shared tools for answers, sign-in
 * checks, query and form text, and stock lookups. Error answers all pass through one record
 * builder, so they have the same JSON shape whatever their status. Sign-in checks run in layers:
 * the application bearer first, then the user's access token, with account ownership tested
 * separately on the user found. Stock lookups share one opening market, which also stands in when
 * the running market has no price.
 */
#include "routes/helpers.h"

#include <cctype>
#include <chrono>

#include "brokerage/desk.h"
#include "json/json.h"
#include "log/log.h"
#include "market/snapshot.h"

namespace kovraplus::sandbox {

namespace {

// The handler, logging each answer's method, path and status.
Handler logged(std::string method, std::string path, Handler handler) {
  return [method = std::move(method), path = std::move(path), handler = std::move(handler)](
             const https::Request& request) {
    // The log line is written after the handler returns, so a handler that throws leaves none.
    https::Response response = handler(request);
    log::get("kovraplus::sandbox").info("{} {} -> {}", method, path, response.status);
    return response;
  };
}

}  // namespace

void add_route(https::Server& gateway, std::string method, std::string path, Handler handler) {
  // Method and path are copied into the wrapper, not moved, because the same call also passes them
  // to the gateway and argument evaluation order is unspecified.
  gateway.on_handler(method, path, logged(method, path, std::move(handler)));
}

void add_prefix_route(https::Server& gateway, std::string method, std::string prefix, Handler handler) {
  // The log shows the registered prefix with "...", not the request's target, so values carried in
  // the path stay out of it.
  gateway.on_prefix_handler(method, prefix, logged(method, prefix + "...", std::move(handler)));
}

https::Response not_served(std::string_view route) {
  return json_answer(501, error_record(501, "The sandbox does not serve " + std::string(route)));
}

https::Response json_answer(unsigned status, std::string body) {
  return https::Response::json(status, std::move(body));
}

https::Response refused(unsigned status, std::string_view message) {
  return json_answer(status, error_record(status, message));
}

https::Response unauthorized() { return refused(401, "Unauthorized"); }

https::Response store_failure(const Error& error) { return refused(500, error.message); }

std::string error_record(unsigned status, std::string_view message, std::string_view data_json) {
  std::string out = "{\"status\":" + std::to_string(status) + ",\"message\":";
  // The message is written as a JSON string, quotes and escapes included, while data_json is
  // spliced in as it stands and must already be valid JSON.
  out += json::write(boost::json::value(message));
  out += ",\"data\":";
  out += data_json;
  out += ",\"error\":true}";
  return out;
}

bool has_app_bearer(const SandboxState& state, const https::Request& request) {
  auto authorization = request.header("authorization");
  return authorization && state.app_bearer_valid(*authorization, Clock::now());
}

const DemoUser* signed_in_user(const SandboxState& state, const https::Request& request) {
  if (!has_app_bearer(state, request)) return nullptr;
  auto token = request.header("accessToken");
  return token ? state.access_user(*token, Clock::now()) : nullptr;
}

bool owns_account(const DemoUser& user, std::string_view account) {
  // A user without a profile owns no account; otherwise the code must match exactly, letter case
  // included.
  if (!user.profile) return false;
  for (const std::string& code : user.profile->list_acc) {
    if (code == account) return true;
  }
  return false;
}

std::string query_of(const https::Request& request) {
  const auto q = request.target.find('?');
  return q == std::string::npos ? std::string() : request.target.substr(q + 1);
}

namespace {

std::optional<std::string_view> raw_form_value(std::string_view form, std::string_view name) {
  // The first pair with the name wins. Looking for "b" in "a=1&b=2" drops four characters, then
  // returns "2" as a view into the caller's text. A name without "=" counts as present with an
  // empty value, unlike an absent one.
  while (!form.empty()) {
    const auto amp = form.find('&');
    const std::string_view pair = form.substr(0, amp);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (amp == std::string_view::npos) break;
    form.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string form_value(std::string_view form, std::string_view name) {
  // Absent and empty values look the same here; decoded_form_value keeps them apart.
  return std::string(raw_form_value(form, name).value_or(std::string_view()));
}

std::string percent_decoded(std::string_view text, bool plus_is_blank) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_is_blank) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
      // "%2B" gives 2 * 16 + 11 = 43, a literal plus; skipping both digits keeps the result from
      // being decoded again. A cut-off or non-hex escape such as "%4" or "%zz" stays as written.
      out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> decoded_form_value(std::string_view form, std::string_view name) {
  const auto raw = raw_form_value(form, name);
  if (!raw) return std::nullopt;
  return percent_decoded(*raw, true);
}

const std::vector<market::Stock>& opening_stocks() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid.
  static const market::Market opening(market::built_in_listings());
  return opening.stocks();
}

std::optional<market::Company> listed_company(std::string_view code) {
  std::string upper(code);
  // The cast to unsigned char matters: toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const market::Stock& stock : opening_stocks()) {
    if (stock.listing.code != upper) continue;
    const std::chrono::year_month_day today{brokerage::trading_time(Clock::now()).date};
    return market::company_of(stock, static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
  }
  return std::nullopt;
}

std::int64_t market_price(const SandboxState& state, std::string_view code) {
  std::string upper(code);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto view = state.market().view();
  // Falls through to the opening list's previous close before the first tick, and also when the
  // running market lacks the code or has no positive last price. An unknown code ends at 0.
  if (view->tick > 0) {
    if (const market::Stock* s = view->find(upper); s && s->last > 0) return s->last;
  }
  for (const market::Stock& stock : opening_stocks()) {
    if (stock.listing.code == upper) return stock.prev;
  }
  return 0;
}

std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace kovraplus::sandbox
