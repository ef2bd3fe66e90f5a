// The e-IPO site the page's frame shows through the core's "ipo" scheme: the start page lists the
// offerings (made from the stock list: every tenth stock of the regular board, five at most) and
// each offering has a page of its own. The core's proxy sends the user's access token as the whole
// "authorization" value; a page asked with a token that is not (or no longer) a user's tells the
// frame's parent "token_expire" with its own address, so the page fetches a fresh token and opens
// the frame there again.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "brokerage/desk.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

constexpr std::string_view OFFERING_PAGE = "/e-ipo/offering";
constexpr std::size_t MAX_OFFERINGS = 5;

struct Offering {
  std::string code, name, sector;
  std::int64_t price = 0;
  std::int64_t lot_size = 100;
};

std::vector<Offering> offerings() {
  std::vector<Offering> out;
  std::size_t regular = 0;
  for (const market::Stock& s : opening_stocks()) {
    if (s.listing.board != "RG" || s.listing.suspended) continue;
    if (regular++ % 10 != 0) continue;
    out.push_back({s.listing.code, s.listing.name, s.listing.sector, s.listing.reference_price, s.listing.lot_size});
    if (out.size() == MAX_OFFERINGS) break;
  }
  return out;
}

// A day `days` after the broker's today, as "DD-MM-YYYY".
std::string day_after(int days) {
  const std::string t = brokerage::date_text(brokerage::trading_time(Clock::now()).date + std::chrono::days(days));
  return t.substr(6, 2) + "-" + t.substr(4, 2) + "-" + t.substr(0, 4);
}

std::string page(std::string_view title, std::string_view content) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escaped(title) +
         "</title><style>body{font-family:sans-serif;background:#161a25;color:#e8e8e8;margin:16px}"
         "a{color:#f28c28}table{border-collapse:collapse}td,th{padding:4px 12px;text-align:left}</style></head><body>" +
         std::string(content) + "</body></html>";
}

// The page's own address as the frame's parent keeps it: its path and query without the leading "/".
std::string last_page_of(const https::Request& request) {
  std::string_view target = request.target;
  while (!target.empty() && target.front() == '/') target.remove_prefix(1);
  return std::string(target);
}

// What a page asked with a stale token answers: the parent is told, with the page to reopen.
https::Response token_expired(const https::Request& request) {
  std::string last_page;
  // A JSON string inside a script: only characters that cannot end it or the script.
  for (char c : last_page_of(request)) {
    if (c == '"' || c == '\\' || c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20) continue;
    last_page += c;
  }
  return https::Response::html(
      401, page("e-IPO", "<p data-testid=\"ipo-token-expired\">Session expired, signing in again…</p><script>"
                         "parent.postMessage({instruksi:\"token_expire\",lastPage:\"" +
                             last_page + "\"},\"*\");</script>"));
}

const DemoUser* frame_user(const SandboxState& state, const https::Request& request) {
  auto token = request.header("authorization");
  return token ? state.access_user(*token, Clock::now()) : nullptr;
}

https::Response offering_list(const DemoUser& user) {
  std::string rows;
  for (const Offering& o : offerings()) {
    rows += "<tr><td><a href=\"e-ipo/offering?code=" + html_escaped(o.code) + "\">" + html_escaped(o.code) + "</a></td><td>" +
            html_escaped(o.name) + "</td><td>" + std::to_string(o.price) + "</td><td>" + day_after(1) + " – " +
            day_after(5) + "</td></tr>";
  }
  return https::Response::html(
      200, page("e-IPO", "<h1>e-IPO</h1><p data-testid=\"ipo-user\">Signed in as " + html_escaped(user.username) +
                             "</p><table data-testid=\"ipo-offerings\"><tr><th>Code</th><th>Company</th>"
                             "<th>Offer price</th><th>Book building</th></tr>" +
                             rows + "</table>"));
}

https::Response offering_page(const https::Request& request) {
  const std::string code = decoded_form_value(query_of(request), "code").value_or("");
  for (const Offering& o : offerings()) {
    if (o.code != code) continue;
    return https::Response::html(
        200, page(o.code, "<h1 data-testid=\"ipo-offering\">" + html_escaped(o.code) + " · " + html_escaped(o.name) +
                              "</h1><p>Sector: " + html_escaped(o.sector) + "</p><p>Offer price: " +
                              std::to_string(o.price) + " per share, " + std::to_string(o.lot_size) +
                              " shares a lot</p><p>Book building: " + day_after(1) + " – " + day_after(5) +
                              "</p><p>Listing: " + day_after(8) + "</p><p><a href=\"../\">All offerings</a></p>"));
  }
  return https::Response::html(404, page("e-IPO", "<p>No such offering</p><p><a href=\"../\">All offerings</a></p>"));
}

}  // namespace

void install_ipo_routes(const RouteSetup& setup) {
  const SandboxState& state = setup.state;
  add_route(setup.server, "GET", "/", [&state](const https::Request& request) {
    const DemoUser* user = frame_user(state, request);
    return user ? offering_list(*user) : token_expired(request);
  });
  add_route(setup.server, "GET", std::string(OFFERING_PAGE), [&state](const https::Request& request) {
    return frame_user(state, request) ? offering_page(request) : token_expired(request);
  });
}

}  // namespace kovraplus::sandbox
