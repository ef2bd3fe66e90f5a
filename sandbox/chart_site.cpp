/*
 * Answers a request with one HTML page: a stock's bars as an SVG drawn on the server, a header
 * with interval buttons, and a script that reports to the parent window and opens other pages.
 * chart_page() checks the access token, then the interval, then the stock, answering 401, 400 or
 * 404, before it reads the market. Weekly and monthly bars are built here from daily ones. No
 * state is kept here between requests; the SandboxState is only referred to, so it must outlive
 * the server's route.
 */
#include "chart_site.h"

#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brokerage/desk.h"
#include "routes/chart_bars.h"
#include "routes/helpers.h"

namespace kovraplus::sandbox {
namespace {

constexpr std::string_view EXCHANGE = "IDX";

// How far back an interval's page reaches, and whether its bars are days grouped into weeks or months.
struct IntervalSpan {
  // `interval` is the value in the address and on the button, `resolution` is what chart_bars() is
  // asked for, and `label` is the button's text.
  std::string_view interval, resolution, label;
  std::int64_t seconds;
  enum Group { None, Week, Month } group = None;
};

constexpr std::int64_t DAY = 86400;
// The order here is also the order of the buttons. The spans count calendar days, weekends
// included: "W" asks for 730 days of daily bars, which make about 104 weeks, and "M" for 1825
// days, about 60 months.
constexpr IntervalSpan INTERVALS[] = {
    {"1", "1", "1m", 3 * DAY},
    {"5", "5", "5m", 10 * DAY},
    {"15", "15", "15m", 20 * DAY},
    {"60", "60", "1h", 60 * DAY},
    {"D", "1D", "1D", 180 * DAY},
    {"W", "1D", "1W", 730 * DAY, IntervalSpan::Week},
    {"M", "1D", "1M", 1825 * DAY, IntervalSpan::Month},
};

// Returns a pointer into INTERVALS, or null for an unknown text; chart_page() compares that
// address to find the pressed button. The match is case-sensitive, so "d" is unknown.
const IntervalSpan* interval_span(std::string_view interval) {
  if (interval == "1D") interval = "D";
  for (const IntervalSpan& i : INTERVALS) {
    if (i.interval == interval) return &i;
  }
  return nullptr;
}

// The bare code of "IDX:BBCA" or "BBCA", upper case; nothing for a text that is no stock code.
std::optional<std::string> stock_code_of(std::string_view symbol) {
  // Whatever stands before the first colon is dropped unchecked, so "ABC:BBCA" also gives BBCA. A
  // second colon stays in the text and is refused below as neither letter nor digit.
  if (auto colon = symbol.find(':'); colon != std::string_view::npos) symbol.remove_prefix(colon + 1);
  if (symbol.empty() || symbol.size() > 12) return std::nullopt;
  std::string code;
  for (char c : symbol) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
    code += c;
  }
  return code;
}

std::int64_t group_of(std::int64_t time, IntervalSpan::Group group) {
  // Day 0, 1 January 1970, was a Thursday, so adding 3 makes the number change on Mondays: Sunday
  // the 4th is day 3 and gives 6 / 7 = 0, Monday the 5th is day 4 and gives 7 / 7 = 1. Days are
  // counted in UTC.
  if (group == IntervalSpan::Week) return (time / DAY + 3) / 7;  // weeks from Monday
  const std::time_t t = time;
  std::tm tm{};
  gmtime_r(&t, &tm);
  // Months numbered without a gap across years: December 1999 is 99 * 12 + 11 = 1199 and January
  // 2000 is 1200.
  return tm.tm_year * 12 + tm.tm_mon;
}

// Needs the days oldest first, since only neighbours are merged and the last one gives the close.
// Open 100, high 110, low 95, close 105, followed in the same week by 106, 120, 104, 118, becomes
// 100, 120, 95, 118. The time, like the open, stays that of the group's first day.
std::vector<ChartBar> grouped(const std::vector<ChartBar>& days, IntervalSpan::Group group) {
  if (group == IntervalSpan::None) return days;
  std::vector<ChartBar> out;
  std::int64_t current = -1;
  for (const ChartBar& d : days) {
    const std::int64_t g = group_of(d.time, group);
    if (out.empty() || g != current) {
      out.push_back(d);
      current = g;
      continue;
    }
    ChartBar& b = out.back();
    b.close = d.close;
    b.high = std::max(b.high, d.high);
    b.low = std::min(b.low, d.low);
  }
  return out;
}

// Rounds to a whole number, halves away from zero, then inserts separators from the right so that
// the positions still to come do not shift: 1234567.5 becomes 1234568, then "1234,568", then
// "1,234,568". The sign is taken off first, or -123456 would become "-,123,456". An empty
// separator gives plain digits.
std::string thousands(double value, std::string_view separator = ",") {
  std::string digits = std::to_string(static_cast<std::int64_t>(value + (value < 0 ? -0.5 : 0.5)));
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.erase(0, 1);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), separator);
  return negative ? "-" + digits : digits;
}

// A JSON value inside a script: nothing in it can end the script.
std::string script_json(const boost::json::value& value) {
  std::string out;
  for (char c : boost::json::serialize(value)) {
    // In JSON a '<' can only stand inside a string, where the escape reads back as the same
    // character, so the script sees the value unchanged.
    if (c == '<') out += "\\u003c";
    else out += c;
  }
  return out;
}

// The title is escaped here but the content goes in as it is: callers must escape any text they
// put into it.
std::string page(std::string_view title, std::string_view content) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + html_escaped(title) +
         "</title><style>body{font-family:sans-serif;background:#131722;color:#d1d4dc;margin:0;font-size:13px}"
         "header{display:flex;gap:12px;align-items:center;padding:6px 10px;border-bottom:1px solid #2a2e39}"
         "button{background:#1e222d;color:#d1d4dc;border:1px solid #2a2e39;border-radius:3px;padding:2px 8px;cursor:pointer}"
         "button.on{border-color:#f28c28;color:#f28c28}.up{color:#00a807}.down{color:#c8342a}"
         "svg{display:block;width:100%;height:calc(100vh - 40px)}p{padding:10px}</style></head><body>" +
         std::string(content) + "</body></html>";
}

// Needs at least one bar, as it reads the first and the last; chart_page() shows its "No data"
// text instead when there is none.
std::string candles_svg(const std::vector<ChartBar>& bars) {
  constexpr double WIDTH = 1000, HEIGHT = 500, PAD = 10;
  double low = bars.front().low, high = bars.front().high;
  for (const ChartBar& b : bars) {
    low = std::min(low, b.low);
    high = std::max(high, b.high);
  }
  // When all prices are equal the range would be 0 and y() would divide by it; with 1 the bars lie
  // flat at the top edge.
  const double range = high > low ? high - low : 1;
  // SVG counts y downwards, so the highest price maps to 10 and the lowest to 490.
  auto y = [&](double price) { return PAD + (high - price) / range * (HEIGHT - 2 * PAD); };
  const double slot = WIDTH / static_cast<double>(bars.size());
  // A body takes 60 percent of its slot: 100 bars give slots of 10 and bodies of 6. Beyond 600
  // bars the width stays at 1 so that the bodies remain visible.
  const double body = std::max(1.0, slot * 0.6);
  std::string out = "<svg data-testid=\"chart-bars\" data-count=\"" + std::to_string(bars.size()) +
                    "\" data-last-close=\"" + thousands(bars.back().close, "") +
                    "\" viewBox=\"0 0 1000 500\" preserveAspectRatio=\"none\">";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const ChartBar& b = bars[i];
    const double x = slot * (static_cast<double>(i) + 0.5);
    const char* colour = b.close >= b.open ? "#00a807" : "#c8342a";
    const double top = y(std::max(b.open, b.close)), bottom = y(std::min(b.open, b.close));
    out += "<line x1=\"" + std::to_string(x) + "\" x2=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(y(b.high)) +
           "\" y2=\"" + std::to_string(y(b.low)) + "\" stroke=\"" + colour + "\"/>";
    // A bar that closes where it opened would have height 0, which SVG does not draw; 0.5 leaves a
    // thin line.
    out += "<rect x=\"" + std::to_string(x - body / 2) + "\" width=\"" + std::to_string(body) + "\" y=\"" +
           std::to_string(top) + "\" height=\"" + std::to_string(std::max(0.5, bottom - top)) + "\" fill=\"" + colour + "\"/>";
  }
  return out + "</svg>";
}

// The frame's messages to the page: a chosen interval or stock ("symbol_interval_change", then the
// frame opens that page), a snapshot ("download") and the range shown ("date_range"). They carry
// nothing of the session.
constexpr std::string_view CHART_SCRIPT = R"(
const tell = (m) => parent.postMessage(m, "*");
function go(symbol, interval) {
  tell({ instruksi: "symbol_interval_change", symbol, interval });
  const q = new URLSearchParams(location.search);
  q.set("stockCode", symbol);
  q.set("interval", interval);
  location.search = q.toString();
}
document.querySelectorAll("[data-interval]").forEach((b) => (b.onclick = () => go(chart.symbol, b.dataset.interval)));
const search = document.getElementById("symbol-search");
if (search) search.onsubmit = (e) => {
  e.preventDefault();
  const code = search.elements.code.value.trim().toUpperCase();
  if (code) go(chart.exchange + ":" + code, chart.interval);
};
document.getElementById("snapshot").onclick = () => tell({ instruksi: "download" });
tell({ instruksi: "date_range", from: chart.from, to: chart.to, interval: chart.interval });
)";

https::Response chart_page(const SandboxState& state, const https::Request& request) {
  if (!state.access_user(request.header("authorization").value_or(""), Clock::now())) {
    return https::Response::html(401, page("Technical Chart", "<p data-testid=\"chart-signed-out\">Session expired, waiting for a new sign-in…</p>"));
  }
  const std::string query = query_of(request);
  const auto code = stock_code_of(decoded_form_value(query, "stockCode").value_or(""));
  const std::string interval_text = decoded_form_value(query, "interval").value_or("D");
  // A missing interval has already become "D"; this also covers one that is present but empty, as
  // in "interval=".
  const IntervalSpan* interval = interval_span(interval_text.empty() ? "D" : interval_text);
  // The text comes from the request and page() does not escape its content, so it is escaped here.
  if (!interval) return https::Response::html(400, page("Technical Chart", "<p>No such interval: " + html_escaped(interval_text) + "</p>"));
  const auto company = code ? listed_company(*code) : std::nullopt;
  if (!company) return https::Response::html(404, page("Technical Chart", "<p data-testid=\"chart-unknown\">No such symbol</p>"));

  const std::string symbol = std::string(EXCHANGE) + ":" + company->code;
  // Up to the end of the exchange's day: the bars stop at the market's own time.
  const std::int64_t to = std::chrono::duration_cast<std::chrono::seconds>(
                              brokerage::trading_time(Clock::now()).date.time_since_epoch())
                              .count() -
                          market::EXCHANGE_UTC_OFFSET + DAY;
  // The spans are whole days, so the window starts at an exchange midnight as well: for "1" it
  // covers the trading date and the two days before it.
  const std::int64_t from = to - interval->seconds;
  // Held until the page is built, because `stock` below points into this view.
  const auto view = state.market().view();
  const auto days = chart_bars(*view, company->code, interval->resolution, from, to);
  // No result from chart_bars() is treated like an empty one: the page is still served with status
  // 200, header included.
  const std::vector<ChartBar> bars = days ? grouped(*days, interval->group) : std::vector<ChartBar>{};

  const std::int64_t last = market_price(state, company->code);
  const market::Stock* stock = view->find(company->code);
  // Only picks the colour of the last price. A stock that is not in the view or has no last price
  // counts as unchanged and gets no colour.
  const std::int64_t change = stock && stock->last > 0 ? stock->change() : 0;
  std::string header = "<header><b data-testid=\"chart-symbol\">" + html_escaped(symbol) + "</b><span>" +
                       html_escaped(company->name) + "</span><b data-testid=\"chart-last\" class=\"" +
                       (change > 0 ? "up" : change < 0 ? "down" : "") + "\">" + thousands(static_cast<double>(last)) +
                       "</b><span>";
  for (const IntervalSpan& i : INTERVALS) {
    // Compares addresses, so the loop must go over INTERVALS by reference; a copy would never
    // match.
    header += "<button type=\"button\" data-interval=\"" + std::string(i.interval) + "\"" +
              (&i == interval ? " class=\"on\" aria-pressed=\"true\"" : "") + ">" + std::string(i.label) + "</button>";
  }
  header += "</span>";
  // Only the exact text "true" leaves the search form out, and the script looks for the form
  // before it uses it.
  if (decoded_form_value(query, "disabledHeaderSymbolSearch").value_or("") != "true") {
    header += "<form id=\"symbol-search\"><input name=\"code\" placeholder=\"Symbol\" size=\"8\"></form>";
  }
  header += "<button type=\"button\" id=\"snapshot\">Snapshot</button></header>";
  const std::string body = bars.empty() ? "<p data-testid=\"chart-no-data\">No data</p>" : candles_svg(bars);

  // Reports the times of the first and last bar shown, or the window asked for when there are no
  // bars.
  const boost::json::object chart{{"symbol", symbol}, {"exchange", EXCHANGE},      {"interval", interval->interval},
                                  {"from", bars.empty() ? from : bars.front().time}, {"to", bars.empty() ? to : bars.back().time}};
  // `chart` must be defined before CHART_SCRIPT, which reads it, and the script must follow the
  // header, whose buttons it looks up as it runs.
  return https::Response::html(
      200, page(symbol, header + body + "<script>const chart = " + script_json(chart) + ";" + std::string(CHART_SCRIPT) + "</script>"));
}

}  // namespace

void install_chart_site(https::Server& server, const SandboxState& state) {
  add_route(server, "GET", "/", [&state](const https::Request& request) { return chart_page(state, request); });
  // Any other request is answered with its method and path, so the caller can see what was asked
  // for.
  server.on_unrouted([](const https::Request& request) { return not_served(request.method + " " + request.path()); });
}

}  // namespace kovraplus::sandbox
