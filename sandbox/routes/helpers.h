// Small pieces every route file uses.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "market/companies.h"
#include "market/simulator.h"
#include "state.h"
#include "https_server/server.h"

namespace kovraplus::sandbox {

using Handler = std::function<https::Response(const https::Request&)>;

// Registers the handler and logs each answer's method, path and status (never headers or bodies,
// which carry credentials).
void add_route(https::Server& gateway, std::string method, std::string path, Handler handler);

// The same for every path that starts with `prefix` (paths that carry values).
void add_prefix_route(https::Server& gateway, std::string method, std::string prefix, Handler handler);

https::Response json_answer(unsigned status, std::string body);
// The broker's error record under `status`.
https::Response refused(unsigned status, std::string_view message);
// 401 "Unauthorized": no signed-in user of this sandbox.
https::Response unauthorized();
// 500 with what the sandbox's own store reported.
https::Response store_failure(const Error& error);

// 501 with the broker's error record naming the route, for what the sandbox cannot answer truly.
https::Response not_served(std::string_view route);

// The broker's usual error record {"status", "message", "data", "error": true}; `data_json` is
// compact JSON ("null" for none).
std::string error_record(unsigned status, std::string_view message, std::string_view data_json = "null");

// True when the request carries "authorization: Bearer <application token of this sandbox>".
bool has_app_bearer(const SandboxState& state, const https::Request& request);

// The user whose access token the request's "accessToken" header carries, when it also carries
// the application bearer; nullptr otherwise.
const DemoUser* signed_in_user(const SandboxState& state, const https::Request& request);
// True when `account` is one of the user's accounts.
bool owns_account(const DemoUser& user, std::string_view account);

// The request's query, without the "?"; empty when it has none.
std::string query_of(const https::Request& request);

// The value of `name` in a query or form text ("a=1&b=2"), undecoded; empty when absent.
std::string form_value(std::string_view form, std::string_view name);
// The same form-decoded ("+" a blank, "%XX" a byte); nothing when absent.
std::optional<std::string> decoded_form_value(std::string_view form, std::string_view name);
// The text as HTML content or a quoted attribute value.
std::string html_escaped(std::string_view text);

// "%XX" as the byte it names (and "+" as a blank in form text); other characters as they stand.
std::string percent_decoded(std::string_view text, bool plus_is_blank = false);

// The market as it opens (the built-in listings before any step), for a route asked before the
// market runs.
const std::vector<market::Stock>& opening_stocks();

// The listed company of a stock code, in any letter case, as every route that shows its statements,
// statistics or profile reads it; nothing for a code the stock list lacks.
std::optional<market::Company> listed_company(std::string_view code);
// The stock's last price in the running market, or its previous close before the first tick.
std::int64_t market_price(const SandboxState& state, std::string_view code);

}  // namespace kovraplus::sandbox
