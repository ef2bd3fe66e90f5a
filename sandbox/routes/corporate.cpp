// Corporate actions and news of the sandbox market's stocks. The actions are made up from each
// stock's code and reference price alone (the same every run, whatever the market's seed), and
// dated around the exchange's date: one list, so that the calendar, the range, the stock list, the
// per-stock lists, the news by kind and the news list all name the same events. The news engine's
// figures are the market's last tick (the market as it opens before one).
#include <boost/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brokerage/desk.h"
#include "json/json.h"
#include "market/session_clock.h"
#include "market/simulator.h"
#include "market/snapshot.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

using std::chrono::days;
using std::chrono::sys_days;

// The order carries meaning: name_of uses an enumerator's value as an index into KINDS,
// actions_around picks a kind by its number, and the sort breaks ties by it. Moving an enumerator
// without moving its row gives kinds each other's names, and moving both still changes which
// made-up actions the stocks get.
enum class Kind { Dividend, StockSplit, ReverseSplit, RightIssue, Warrant, Bonus, Rups, PublicExpose };

// The same kind is spelled differently by different answers, so the spellings stand side by side
// here instead of in each answer.
struct KindName {
  Kind kind;
  const char* category;  // the calendar's tag and the category type
  const char* label;
  const char* per_stock;  // the per-stock list's tag; null: that list has no such kind
};

// One row per Kind, in the enum's order. The row count is also the modulus that draws a kind in
// actions_around, so a new row changes the kinds drawn for existing stocks.
constexpr KindName KINDS[] = {
    {Kind::Dividend, "DIVIDEND", "Dividend", "Dividend"},
    {Kind::StockSplit, "STOCK-SPLIT", "Stock Split", "Stock Split"},
    {Kind::ReverseSplit, "REVERSE-SPLIT", "Reverse Split", "Reverse Split"},
    {Kind::RightIssue, "RIGHT-ISSUE", "Right Issue", "Right Issue"},
    {Kind::Warrant, "WARRANT", "Warrant", "Warrant"},
    {Kind::Bonus, "BONUS", "Bonus", nullptr},
    {Kind::Rups, "RUPS", "RUPS", "RUPS"},
    {Kind::PublicExpose, "PUBLIC-EXPOSE", "Public Expose", nullptr},
};

// Indexes without a search or a bounds check; it relies on the kind being one of the enumerators,
// which holds because actions_around casts a remainder of the table's own size.
const KindName& name_of(Kind kind) {
  return KINDS[static_cast<std::size_t>(kind)];
}

constexpr const char* VENUES[] = {"Hotel Mulia, Jakarta", "Gedung Bursa Efek, Jakarta", "Shangri-La, Surabaya",
                                  "Kantor Pusat Perseroan"};

// One corporate action. `date` is its leading date: the cum date, a meeting's or expose's day, the
// first trading day of a warrant.
struct Action {
  std::string code;
  Kind kind;
  sys_days date;
  // Stays 0 for the kinds without a price: splits, bonus shares, meetings and exposes.
  std::int64_t price;  // the dividend per share, the issue or exercise price (rupiah)
  // From 2 to 5. A stock split is written the other way round, "1:parts", by the code that prints
  // it.
  std::int64_t parts;  // the ratio's first term ("parts:1")
  // Drawn for all kinds, though the answers print it just for general meetings and public exposes.
  std::string venue;
  // Six digits, 100000 to 999999, taken from the same hash as the action, so it stays the same
  // from one request to the next.
  std::string id;  // the news item's identifier
};

// Mixes in one byte at a time by XOR and multiply, letting the unsigned product wrap. std::hash
// would not do here: its values may differ between libraries and runs, while these must repeat.
// Changing either constant redraws the actions of the whole market.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  // Reading the bytes as unsigned keeps the result the same where plain char is signed.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string date_text(sys_days date) {
  const std::chrono::year_month_day ymd{date};
  char text[16];
  // Zero padding gives the fixed-width form that parse_date reads back; ten characters and the
  // terminator fit the 16 bytes.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

// "YYYY-MM-DD", a real date.
std::optional<sys_days> parse_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  unsigned parts[3] = {};
  for (std::size_t i = 0, part = 0; i < text.size(); ++i) {
    if (text[i] == '-') {
      ++part;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    parts[part] = parts[part] * 10 + static_cast<unsigned>(text[i] - '0');
  }
  const std::chrono::year_month_day ymd{std::chrono::year{static_cast<int>(parts[0])}, std::chrono::month{parts[1]},
                                        std::chrono::day{parts[2]}};
  // Digits alone do not make a date: 30 February gets this far, and in a common year the
  // conversion to sys_days would turn it into 2 March.
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd};
}

// The next weekday on or after the date.
sys_days weekday_from(sys_days date) {
  // Only weekends are skipped, a Saturday or a Sunday becoming the Monday after; exchange holidays
  // are not known here.
  const std::chrono::weekday day{date};
  if (day == std::chrono::Saturday) return date + days{2};
  if (day == std::chrono::Sunday) return date + days{1};
  return date;
}

// Every action of the listed stocks, by date, then code: about two stocks in five have one or two,
// from 20 days before the exchange's date to 40 days after it.
std::vector<Action> actions_around(sys_days today) {
  std::vector<Action> out;
  for (const market::Listing& listing : market::built_in_listings()) {
    const std::uint64_t h = fnv1a(listing.code);
    // Remainders 0 and 1 of 5 are kept, which is where the two in five come from.
    if (h % 5 >= 2) continue;
    const int count = 1 + static_cast<int>((h >> 3) % 2);
    for (int i = 0; i < count; ++i) {
      // Each action hashes the code with its own index, such as "ABCD#0" and "ABCD#1", so a
      // stock's second action is drawn apart from its first. The fields below read g at different
      // shifts so that they vary separately.
      const std::uint64_t g = fnv1a(listing.code + "#" + std::to_string(i));
      const auto kind = static_cast<Kind>(g % std::size(KINDS));
      // The remainder 0 to 60 becomes -20 to 40. The cast comes before the subtraction because in
      // unsigned arithmetic 5 - 20 would wrap to a huge number instead of -15. Moving off a
      // weekend can then add up to two days.
      const auto offset = static_cast<int>((g >> 8) % 61) - 20;
      // The floor of 50 keeps the prices worked out below above zero for a listing with a tiny or
      // zero reference price.
      const std::int64_t reference = std::max<std::int64_t>(listing.reference_price, 50);
      // The initializers must follow the order of Action's members, as the language requires.
      Action a{.code = listing.code,
               .kind = kind,
               .date = weekday_from(today + days{offset}),
               .price = 0,
               .parts = static_cast<std::int64_t>(2 + (g >> 16) % 4),
               .venue = VENUES[(g >> 24) % std::size(VENUES)],
               .id = std::to_string(100000 + g % 900000)};
      switch (kind) {
        // One to five percent of the reference, multiplied before dividing so that the integer
        // division loses less: 1250 at 3 percent is 3750 / 100 = 37. At reference 50 and 1 percent
        // the division gives 0, which the floor lifts to 1.
        case Kind::Dividend: a.price = std::max<std::int64_t>(1, reference * static_cast<std::int64_t>(1 + (g >> 32) % 5) / 100); break;
        // Four fifths of the reference, so rights are priced below it: 1250 gives 1000.
        case Kind::RightIssue: a.price = std::max<std::int64_t>(1, reference * 8 / 10); break;
        // A tenth above the reference: 1250 gives 1375.
        case Kind::Warrant: a.price = reference * 11 / 10; break;
        default: break;
      }
      out.push_back(std::move(a));
    }
  }
  // The answers keep this order: stock_list takes a stock's first action as its earliest, and
  // corp_actions numbers the list by it. Two actions of one stock on the same date fall back to
  // the order of Kind.
  std::ranges::sort(out, [](const Action& x, const Action& y) {
    return x.date != y.date ? x.date < y.date : x.code != y.code ? x.code < y.code : x.kind < y.kind;
  });
  return out;
}

// Built anew on each call, with nothing stored. Answers given on the same exchange date agree, and
// when that date moves on the offsets are counted from the new one.
std::vector<Action> actions_today() {
  return actions_around(brokerage::trading_time(Clock::now()).date);
}

// The many-to-one form: parts 4 gives "4:1". Stock splits do not use it.
std::string ratio(const Action& a) {
  return std::to_string(a.parts) + ":1";
}

// The dates that follow the leading one.
struct Dates {
  // Already formatted, so the answers can insert them as they are. They are filled for all kinds,
  // and each answer picks the ones its kind needs.
  std::string cum, ex, recording, payment, trading_start, trading_end, exercise_start, exercise_end;
};
Dates dates_of(const Action& a) {
  // Each offset counts calendar days from the leading date, not from the date before it, and is
  // then moved off a weekend. With a cum date on a Thursday, ex is Friday, while recording, two
  // days on, falls on Saturday and moves to Monday.
  return {.cum = date_text(a.date),
          .ex = date_text(weekday_from(a.date + days{1})),
          .recording = date_text(weekday_from(a.date + days{2})),
          .payment = date_text(weekday_from(a.date + days{16})),
          .trading_start = date_text(weekday_from(a.date + days{3})),
          .trading_end = date_text(weekday_from(a.date + days{10})),
          .exercise_start = date_text(weekday_from(a.date + days{180})),
          .exercise_end = date_text(weekday_from(a.date + days{720}))};
}

// Meant for the two kinds held as meetings; anything but Rups gets the afternoon hour.
const char* meeting_time(const Action& a) {
  return a.kind == Kind::Rups ? "10:00" : "14:00";
}

// A warrant's members, the same in both unions.
void add_warrant(boost::json::object& o, const Action& a, const Dates& d) {
  // A warrant's leading date is its first trading day, so tradingStart takes a.date and not
  // d.trading_start, which lies days later. Trading ends with the exercise period, so both ends
  // print the same date.
  o.insert({{"tradingStart", date_text(a.date)}, {"tradingEnd", d.exercise_end},
            {"exercisePrice", std::to_string(a.price)}, {"exerciseStart", d.exercise_start},
            {"exerciseEnd", d.exercise_end}});
}

// One element of the calendar answers.
boost::json::object calendar_item(const Action& a) {
  const Dates d = dates_of(a);
  boost::json::object o{{"type", name_of(a.kind).category}, {"stockCode", a.code}};
  // With no default branch, a compiler can warn when a new Kind has no case here.
  switch (a.kind) {
    case Kind::Dividend:
      // The amount goes out as text, as prices do in the other kinds' items.
      o.insert({{"cumDate", d.cum}, {"exDate", d.ex}, {"recordingDate", d.recording}, {"paymentDate", d.payment},
                {"currency", "IDR"}, {"amount", std::to_string(a.price)}});
      break;
    case Kind::StockSplit:
    case Kind::ReverseSplit:
      // With parts 5, a stock split reads "1:5" (one share becomes five) and a reverse split
      // "5:1".
      o.insert({{"ratio", a.kind == Kind::StockSplit ? "1:" + std::to_string(a.parts) : ratio(a)},
                {"cumDate", d.cum}, {"exDate", d.ex}, {"recordingDate", d.recording}});
      break;
    case Kind::RightIssue:
      o.insert({{"ratio", ratio(a)}, {"price", std::to_string(a.price)}, {"cumDate", d.cum}, {"exDate", d.ex},
                {"recordingDate", d.recording}, {"tradingStart", d.trading_start}, {"tradingEnd", d.trading_end}});
      break;
    case Kind::Warrant:
      add_warrant(o, a, d);
      break;
    case Kind::Bonus:
      o.insert({{"ratio", ratio(a)}, {"cumDate", d.cum}, {"exDate", d.ex}, {"recordingDate", d.recording},
                {"paymentDate", d.payment}});
      break;
    case Kind::Rups:
    case Kind::PublicExpose:
      o.insert({{"date", date_text(a.date)}, {"time", meeting_time(a)}, {"venue", a.venue}});
      break;
  }
  return o;
}

// One element of the per-stock list; `sort` is its place in the stock's list.
boost::json::object per_stock_item(const Action& a, std::int64_t sort) {
  const Dates d = dates_of(a);
  // The kind must have a per_stock name, since a null pointer is no text to build a value from;
  // corp_actions drops the kinds without one before calling.
  boost::json::object o{{"type", name_of(a.kind).per_stock}};
  switch (a.kind) {
    case Kind::Dividend:
      o.insert({{"cumDate", d.cum}, {"exDate", d.ex}, {"recordingDate", d.recording},
                {"dividend", std::to_string(a.price)}, {"paymentDate", d.payment}});
      break;
    case Kind::StockSplit:
    case Kind::ReverseSplit: {
      const std::string r = a.kind == Kind::StockSplit ? "1:" + std::to_string(a.parts) : ratio(a);
      // splitFactor repeats the varying term of the ratio alone: "1:5" and "5:1" both give "5", so
      // the type is what tells the direction.
      o.insert({{"ratio", r}, {"cumDate", d.cum}, {"exDate", d.ex}, {"recordingDate", d.recording},
                {"splitFactor", std::to_string(a.parts)}});
      break;
    }
    case Kind::RightIssue:
      o.insert({{"ratio", ratio(a)}, {"factor", std::to_string(a.parts)}, {"price", std::to_string(a.price)},
                {"cumDate", d.cum}, {"exDate", d.ex}, {"recordingDate", d.recording},
                {"tradingStart", d.trading_start}, {"tradingEnd", d.trading_end}});
      break;
    case Kind::Warrant:
      add_warrant(o, a, d);
      break;
    case Kind::Rups:
      o.insert({{"date", date_text(a.date)}, {"time", meeting_time(a)}, {"venue", a.venue}});
      break;
    case Kind::Bonus:
    case Kind::PublicExpose:
      break;  // not kinds of this list
  }
  // Written as a number, unlike the prices and factors above, which are text.
  o["sortNumber"] = sort;
  return o;
}

// A service's news text may carry markup, not all of it harmless: the public exposes' titles carry
// some of both, so that the page's sanitising meets it through the real core.
constexpr const char* HOSTILE_MARKUP =
    "<img src=\"https://sandbox.invalid/pixel.png\" onerror=\"document.title='hostile'\">"
    "<script>document.title='hostile'</script>";

std::string title_of(const Action& a) {
  const Dates d = dates_of(a);
  switch (a.kind) {
    case Kind::Dividend: return a.code + ": cash dividend of Rp " + std::to_string(a.price) + " per share, cum date " + d.cum;
    case Kind::StockSplit: return a.code + ": stock split 1:" + std::to_string(a.parts) + ", cum date " + d.cum;
    case Kind::ReverseSplit: return a.code + ": reverse split " + ratio(a) + ", cum date " + d.cum;
    case Kind::RightIssue:
      return a.code + ": rights issue " + ratio(a) + " at Rp " + std::to_string(a.price) + ", cum date " + d.cum;
    case Kind::Warrant: return a.code + ": warrants at Rp " + std::to_string(a.price) + ", trading from " + d.cum;
    case Kind::Bonus: return a.code + ": bonus shares " + ratio(a) + ", cum date " + d.cum;
    case Kind::Rups: return a.code + ": general meeting of shareholders on " + d.cum + ", " + a.venue;
    // The one title with markup; those of the other kinds are put together from code, numbers,
    // dates and venue.
    case Kind::PublicExpose: return a.code + ": public expose on " + d.cum + ", <b>" + a.venue + "</b>" + HOSTILE_MARKUP;
  }
  // Reached only by a value outside the enumerators; it gives the function a result on all paths.
  return a.code;
}

// An empty list is still a success here, unlike in news_envelope.
https::Response sectors_answer(boost::json::array data) {
  return json_answer(200, json::write(boost::json::object{{"error", false}, {"message", "success"}, {"data", std::move(data)}}));
}

// Keeps the three members of sectors_answer, with data null, so a reader finds the same shape on
// failure.
https::Response sectors_refusal(std::string_view message) {
  return json_answer(400, json::write(boost::json::object{{"error", true}, {"message", message}, {"data", nullptr}}));
}

// The news envelope; "status" 1 says there is nothing to show.
https::Response news_envelope(boost::json::array data) {
  const auto length = static_cast<std::int64_t>(data.size());
  // The HTTP status is 200 even with nothing to show; only the body tells. Braced members are
  // evaluated in order, so data must stay last: moved in earlier, it would already look empty to
  // the checks of status and message.
  return json_answer(200, json::write(boost::json::object{{"status", data.empty() ? 1 : 200},
                                                          {"message", data.empty() ? "data not found" : "success"},
                                                          {"length", length},
                                                          {"data", std::move(data)}}));
}

https::Response categories() {
  boost::json::array data;
  // Lists the whole table, including the kinds that the per-stock list leaves out.
  for (const KindName& k : KINDS) data.push_back(boost::json::object{{"type", k.category}, {"label", k.label}});
  return sectors_answer(std::move(data));
}

std::optional<std::int64_t> whole_number(const std::optional<std::string>& text) {
  // Six digits at most keep the value under a million, so neither the sum below nor the caller's
  // cast to int can overflow. An absent value and a malformed one come back alike, as nothing.
  if (!text || text->empty() || text->size() > 6) return std::nullopt;
  std::int64_t v = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A month (month and year) or a range of days (startDate to endDate, both included), of all
// categories or of the one "type" names.
https::Response calendar(const https::Request& request) {
  const std::string query = query_of(request);
  const std::optional<std::string> type = decoded_form_value(query, "type");
  sys_days from, to;
  // Either of the two parameters selects the month form, even when startDate and endDate are also
  // sent; the other one is then required, and its absence is refused below.
  if (decoded_form_value(query, "month") || decoded_form_value(query, "year")) {
    const auto month = whole_number(decoded_form_value(query, "month"));
    const auto year = whole_number(decoded_form_value(query, "year"));
    // These bounds also make sure the year and month built next are valid.
    if (!month || !year || *month < 1 || *month > 12 || *year < 1900 || *year > 9999) {
      return sectors_refusal("month must be 1 to 12 and year a year");
    }
    const std::chrono::year_month ym{std::chrono::year{static_cast<int>(*year)},
                                     std::chrono::month{static_cast<unsigned>(*month)}};
    from = sys_days{ym / 1};
    // chrono::last finds the month's real end, so February ends on 28 or 29 as the year demands.
    to = sys_days{ym / std::chrono::last};
  } else {
    const auto start = parse_date(decoded_form_value(query, "startDate").value_or(""));
    const auto end = parse_date(decoded_form_value(query, "endDate").value_or(""));
    if (!start || !end) return sectors_refusal("startDate and endDate must be dates written YYYY-MM-DD");
    from = *start;
    to = *end;
  }
  boost::json::array data;
  for (const Action& a : actions_today()) {
    // Only the leading date counts: a dividend with its cum date on the last day of a month is
    // listed in that month, though its ex date falls in the next. A start later than the end
    // matches nothing and gives an empty success.
    if (a.date < from || a.date > to) continue;
    // The tag must match exactly; an unknown one gives an empty list, not a refusal.
    if (type && !type->empty() && *type != name_of(a.kind).category) continue;
    data.push_back(calendar_item(a));
  }
  return sectors_answer(std::move(data));
}

// Each stock with an action, under the kind of its first one.
https::Response stock_list() {
  boost::json::array data;
  std::vector<std::string> listed;
  for (const Action& a : actions_today()) {
    // The actions come sorted by date, so the first one met for a code is its earliest, and later
    // ones are skipped.
    if (std::ranges::find(listed, a.code) != listed.end()) continue;
    listed.push_back(a.code);
    data.push_back(boost::json::object{{"symbol", a.code}, {"type", name_of(a.kind).category}});
  }
  return sectors_answer(std::move(data));
}

https::Response corp_actions(const https::Request& request) {
  // A missing or unknown stock is not refused; it gives an empty list under status 200.
  const std::string stock = decoded_form_value(query_of(request), "stock").value_or("");
  boost::json::array list;
  for (const Action& a : actions_today()) {
    if (a.code != stock || !name_of(a.kind).per_stock) continue;
    // The list's size before the push plus one numbers the kept items 1, 2, 3 with no gap where a
    // kind was dropped.
    list.push_back(per_stock_item(a, static_cast<std::int64_t>(list.size()) + 1));
  }
  return json_answer(200, json::write(boost::json::object{{"stock", stock}, {"list", std::move(list)}}));
}

// One element per action, so a stock with two appears twice, where stock_list would name it once.
https::Response all_actions() {
  boost::json::array data;
  for (const Action& a : actions_today()) {
    data.push_back(boost::json::object{{"stockCode", a.code}, {"action", name_of(a.kind).category}});
  }
  return news_envelope(std::move(data));
}

// The corporate news of one kind of one stock.
https::Response news_of_kind(const https::Request& request, Kind kind) {
  const std::string code = decoded_form_value(query_of(request), "stockCode").value_or("");
  boost::json::array data;
  for (const Action& a : actions_today()) {
    if (a.code != code || a.kind != kind) continue;
    const Dates d = dates_of(a);
    switch (kind) {
      case Kind::Dividend:
        data.push_back(boost::json::object{{"cashDividen", std::to_string(a.price)}, {"cumDate", d.cum}, {"exDate", d.ex},
                                           {"recordingDate", d.recording}, {"paymentDate", d.payment}});
        break;
      case Kind::RightIssue:
        data.push_back(boost::json::object{{"ratio", ratio(a)}, {"price", std::to_string(a.price)}, {"cumDate", d.cum},
                                           {"exDate", d.ex}, {"recordingDate", d.recording},
                                           {"period", d.trading_start + " - " + d.trading_end}});
        break;
      // Serves general meetings and public exposes, the other two kinds install_corporate_routes
      // gives a path. A path added for a further kind would land here and answer with a time and a
      // place, so it needs its own case.
      default:
        data.push_back(boost::json::object{{"date", d.cum}, {"time", meeting_time(a)}, {"place", a.venue}});
        break;
    }
  }
  return news_envelope(std::move(data));
}

// The news engine: with "history", the stock's news list; with ops 4, its figures.
https::Response news_engine(const SandboxState& state, const https::Request& request) {
  const std::string query = query_of(request);
  const std::string stock = decoded_form_value(query, "stock").value_or("");
  const std::string ops = decoded_form_value(query, "ops").value_or("");
  const auto time = brokerage::trading_time(Clock::now());
  const std::string now = date_text(time.date) + " " + market::clock_text(time.seconds);
  // The presence of "history" decides, whatever its value, and it wins over ops.
  if (decoded_form_value(query, "history")) {
    boost::json::array data;
    for (const Action& a : actions_today()) {
      if (a.code != stock) continue;
      // Code, category and date make the name, and the same text ends file_location, so the two
      // members agree.
      const std::string file = a.code + "-" + name_of(a.kind).category + "-" + date_text(a.date) + ".pdf";
      data.push_back(boost::json::object{{"created_date", date_text(a.date - days{7}) + " 08:00:00"},
                                         {"title", title_of(a)},
                                         {"filename", file},
                                         {"file_location", "corporate-news/" + file},
                                         {"news_info_id", a.id}});
    }
    return json_answer(200, json::write(boost::json::object{{"stock", stock}, {"lastupdate", now}, {"data", std::move(data)}}));
  }
  // Checked after history, so a news list needs no ops.
  if (ops != "4") return not_served("GET /kp-stock-util/v1/newsengine?ops=" + ops);
  // One view serves the tick check, the stock list and the price, so the figures belong together.
  const auto view = state.market().view();
  const std::vector<market::Stock>& stocks = view->tick > 0 ? view->stocks : opening_stocks();
  for (const market::Stock& s : stocks) {
    if (s.listing.code != stock) continue;
    // The last price counts only once the market has ticked and the stock has one above zero;
    // otherwise the previous price stands in. With 1000000 shares and a price of 250 the market
    // value is 250000000, worked out in double so that a large product cannot overflow an integer.
    const auto price = static_cast<double>(view->tick > 0 && s.last > 0 ? s.last : s.prev);
    const auto shares = static_cast<double>(s.shares);
    return json_answer(200, json::write(boost::json::object{{"stock", stock}, {"lastupdate", now}, {"lastprice", price},
                                                            {"outshared", shares}, {"marketcap", shares * price}}));
  }
  // An unknown stock is answered with HTTP 200 and status 1 in the body, not with an error code.
  return json_answer(200, json::write(boost::json::object{{"status", 1}, {"remarks", "stock not found"}}));
}

}  // namespace

void install_corporate_routes(const RouteSetup& setup) {
  // The handlers below keep a reference to this state, so it must outlive the server's use of
  // them; setup itself is not kept.
  const SandboxState& state = setup.state;
  // Each answer asks the application bearer, as the broker does.
  auto guarded = [&state](auto answer) {
    // The answer is copied into the handler, since guarded's parameter is gone once it returns.
    // The bearer is checked first, so a refused request never reaches the answer.
    return [&state, answer](const https::Request& request) {
      if (!has_app_bearer(state, request)) return unauthorized();
      return answer(request);
    };
  };
  https::Server& s = setup.server;
  // The lambda only drops the request, giving a function without parameters the signature that
  // guarded calls.
  add_route(s, "GET", "/kp-sectors/v1/corporate-action/categories", guarded([](const https::Request&) { return categories(); }));
  add_route(s, "GET", "/kp-sectors/v1/corporate-action", guarded(calendar));
  add_route(s, "GET", "/kp-sectors/v1/corporate-action/stock-list", guarded([](const https::Request&) { return stock_list(); }));
  add_route(s, "GET", "/kp-sectors/v1/corp-actions", guarded(corp_actions));
  add_route(s, "GET", "/kp-stock-info/v2/corporate-action/all", guarded([](const https::Request&) { return all_actions(); }));
  // The spellings are the served paths themselves, so changing one changes the address a client
  // must ask for.
  const std::pair<const char*, Kind> by_kind[] = {
      {"deviden", Kind::Dividend}, {"publicExpose", Kind::PublicExpose}, {"rightIssue", Kind::RightIssue}, {"rups", Kind::Rups}};
  for (const auto& [path, kind] : by_kind) {
    // kind is captured by value because the handler runs long after this loop's variables are
    // gone.
    add_route(s, "GET", std::string("/kp-stock-info/v2/corporate-action/") + path,
              guarded([kind](const https::Request& request) { return news_of_kind(request, kind); }));
  }
  add_route(s, "GET", "/kp-stock-util/v1/newsengine",
            guarded([&state](const https::Request& request) { return news_engine(state, request); }));
}

}  // namespace kovraplus::sandbox
