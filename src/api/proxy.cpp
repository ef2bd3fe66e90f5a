/*
 * Carries a frame's request to a fixed site and brings the answer back. The handler joins the
 * request's path and query onto the origin it is given, builds the headers from the token, the
 * flag, the frame's own headers and a per-origin cookie map, then awaits the HTTP core. Set-cookie
 * values in the answer both feed that map and go back to the frame in reduced form, so the next
 * request to the same origin carries them. Failures before or during the exchange end as an error
 * text and leave the cookie map untouched.
 */
#include "api/proxy.h"

#include <boost/url/parse.hpp>
#include <map>
#include <mutex>

#include "common/text.h"
#include "framework/app_state.h"
#include "log/log.h"
#include "store/session_cache.h"

namespace kovraplus::api {

namespace {

spdlog::logger& proxy_log() {
  return log::get("kovraplus::api");
}

// The result is a view into the argument's characters, so it must not outlive them; a string of
// blanks alone gives an empty view.
std::string_view trim_space(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Printable ASCII and tab only.
bool is_text(std::string_view s) {
  for (unsigned char c : s) {
    if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
  }
  return true;
}

// Outer key: the origin string, matched exactly; inner key: the cookie name. Hold the mutex for
// every access to sites.
struct Jar {
  std::mutex mutex;
  std::map<std::string, std::map<std::string, std::string>> sites;
};
std::shared_ptr<Jar> jar_of(const framework::App& app) {
  return framework::shared_state<Jar>(app);
}

// Not forwarded: the core sets its own authorization and isuat, the cookies come from the jar,
// and the client negotiates its own encoding (the frame must get the body decoded).
bool forwarded(std::string_view lower_name) {
  return lower_name != "host" && lower_name != "isuat" && lower_name != "cookie" && lower_name != "authorization" &&
         lower_name != "content-length" && lower_name != "accept-encoding";
}

void store_set_cookie(const framework::App& app, std::string_view origin, std::string_view value) {
  // Only the first piece counts for the jar: "sid=ab==; Path=/; Max-Age=60" stores sid with
  // "ab==", cut at the first "=". Path and expiry have no effect here. A piece without "=" or
  // without a name is ignored, and "sid=" removes sid.
  std::string_view first = value.substr(0, value.find(';'));
  first = trim_space(first);
  auto eq = first.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view name = trim_space(first.substr(0, eq));
  if (name.empty()) return;
  set_proxy_cookie(app, origin, std::string(name), std::string(trim_space(first.substr(eq + 1))));
}

}  // namespace

// Environment -1 goes to staging for "ipo" but to production for "tradingview". Any other pairing
// gives "", which the handler refuses.
std::string proxy_origin(const context::Deployment& deployment, std::string_view scheme, std::int32_t environment) {
  if (scheme == "ipo") {
    if (environment == 0) return deployment.ipo_production_origin;
    if (environment == 1 || environment == -1) return deployment.ipo_staging_origin;
  } else if (scheme == "tradingview") {
    if (environment == 0 || environment == -1) return deployment.chart_production_origin;
    if (environment == 1) return deployment.chart_development_origin;
  }
  return "";
}

void set_proxy_cookie(const framework::App& app, std::string_view origin, std::string name, std::string value) {
  // Declared before the lock, so the mutex is released before this hold on the jar is dropped.
  auto j = jar_of(app);
  std::lock_guard lock(j->mutex);
  auto& site = j->sites[std::string(origin)];
  if (value.empty()) {
    site.erase(name);
  } else {
    site.insert_or_assign(std::move(name), std::move(value));
  }
}

void clear_proxy_cookies(const framework::App& app) {
  auto j = jar_of(app);
  std::lock_guard lock(j->mutex);
  j->sites.clear();
}

std::string proxy_cookie_header(const framework::App& app, std::string_view origin) {
  auto j = jar_of(app);
  std::lock_guard lock(j->mutex);
  auto it = j->sites.find(std::string(origin));
  std::string out;
  if (it == j->sites.end()) return out;
  // The map is sorted, so cookies go out in order of name, not of arrival.
  for (const auto& [name, value] : it->second) {
    if (!out.empty()) out += "; ";
    out += name;
    out += '=';
    out += value;
  }
  return out;
}

std::string rewrite_set_cookie(std::string_view value) {
  std::string out;
  std::size_t pos = 0;
  bool first = true;
  // "<=" lets the piece after a last ";" be seen, even when empty; the last piece sets pos to size
  // + 1, which ends the loop.
  while (pos <= value.size()) {
    auto semi = value.find(';', pos);
    std::string_view piece =
        trim_space(value.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    pos = semi == std::string_view::npos ? value.size() + 1 : semi + 1;
    if (!first) {
      // Lower case serves the comparison only; kept pieces retain their spelling. "sid=a;
      // Domain=x; Path=/; Secure" becomes "sid=a; Path=/". The first piece is the cookie itself
      // and is never tested.
      std::string l = text::to_ascii_lower(piece);
      if (l.starts_with("domain=") || l.starts_with("secure") || l.starts_with("samesite")) continue;
      out += "; ";
    }
    out += piece;
    first = false;
  }
  return out;
}

// The client is held by reference across the awaits, so it must outlive the coroutine; the other
// arguments are its own copies.
asio::awaitable<Result<ProxyAnswer>> api_proxy_handler(framework::App app, ProxyRequest request,
                                                       const http::Client& client, std::string origin,
                                                       bool environment_flag) {
  proxy_log().debug("RAW URL: {}", request.uri);
  auto parsed = boost::urls::parse_uri(request.uri);
  if (!parsed) co_return fail(parsed.error().message());
  std::string path(parsed->encoded_path());
  if (parsed->has_query()) {
    path += '?';
    path += parsed->encoded_query();
  }
  // The target must stay on the configured site: a path that does not start at "/" would join
  // onto the host name.
  if (origin.empty()) co_return fail("no site is configured for this environment");
  if (!path.starts_with('/')) path.insert(path.begin(), '/');
  std::string target = origin + path;
  proxy_log().debug("TARGET URL: {}", target);

  auto token = co_await store::get_user_access_token(app);
  std::string authorization = token ? *token : "Cannot access access token: " + token.error().message;

  http::Request out{.method = request.method, .url = target};
  out.headers.emplace_back("authorization", std::move(authorization));
  out.headers.emplace_back("isuat", environment_flag ? "true" : "false");
  std::optional<std::string> incoming_cookie;
  for (auto& [name, value] : request.headers) {
    std::string l = text::to_ascii_lower(name);
    if (l == "cookie" && !incoming_cookie) incoming_cookie = value;
    if (forwarded(l)) out.headers.emplace_back(l, value);
  }
  // Returns a finished string with the jar's lock already released, so no lock is held while the
  // request is awaited.
  std::string cookie = proxy_cookie_header(app, origin);
  if (incoming_cookie && !incoming_cookie->empty() && is_text(*incoming_cookie)) {
    // Jar cookies come first, then the frame's first cookie header as it came; a name in both is
    // sent twice.
    cookie = cookie.empty() ? *incoming_cookie : cookie + "; " + *incoming_cookie;
  }
  if (!cookie.empty()) out.headers.emplace_back("cookie", std::move(cookie));
  if (!request.body.empty()) out.body = std::move(request.body);

  auto answer = co_await http::send(client, std::move(out));
  if (!answer) co_return fail(answer.error().text);
  // The head arrived but the body broke off: the partial answer is dropped, and its cookies are
  // not stored.
  if (answer->body_error) co_return fail(answer->body_error->text);

  ProxyAnswer result{.status = answer->status};
  auto content_type = answer->header("content-type");
  result.headers.emplace_back("content-type",
                              content_type && is_text(*content_type) ? *content_type : "application/octet-stream");
  // Our own page is the only other origin that may read these answers.
  result.headers.emplace_back("Access-Control-Allow-Origin", "app://localhost");
  // Of the site's own headers, just content-type and set-cookie reach the frame.
  for (const auto& value : answer->header_values("set-cookie")) {
    if (!is_text(value)) continue;
    store_set_cookie(app, origin, value);
    result.headers.emplace_back("set-cookie", rewrite_set_cookie(value));
  }
  result.body = std::move(answer->body);
  co_return result;
}

}  // namespace kovraplus::api
