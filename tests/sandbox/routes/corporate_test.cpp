// The corporate actions and news, read with the client's own records: every route names the same
// events (the calendar by month and by range, a category, the stock list, the per-stock lists, all
// actions, the news by kind and the news list), and what the sandbox cannot answer it refuses.
#include <map>
#include <set>
#include <string>
#include <variant>

#include "features/corporate/records.h"
#include "market/snapshot.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace corporate = kovraplus::corporate;
namespace market = kovraplus::sandbox::market;

// The tests here treat the full calendar answer as the reference and check the other
// corporate-action and news routes against it. EVERYTHING asks for the widest date range; the
// helpers below reduce each item of the answer, a variant, to a kind, a stock code and a date.
// From these the first test builds a multiset of (code, kind) pairs and groups the dates by month,
// then compares counts, pairs and figures route by route. The other tests compare the news
// engine's price figures with the gateway's own market state, and check the status codes of
// refusals.
constexpr const char* EVERYTHING = "/kp-sectors/v1/corporate-action?startDate=1900-01-01&endDate=9999-12-31";

// The null pointer is passed only for its type; the names come back in the order of the variant's
// alternatives, so the item's index picks its name. Rule out the unknown kind before calling this,
// as the first test does.
std::string tag_of(const corporate::CorporateActionItem& item) {
  return std::string(kovraplus_json_tagged(static_cast<corporate::CorporateActionItem*>(nullptr)).names[item.index()]);
}

std::string code_of(const corporate::CorporateActionItem& item) {
  return std::visit(
      [](const auto& a) -> std::string {
        // The check is made at compile time for each alternative, so a kind without a stockCode
        // still compiles and yields an empty code.
        if constexpr (requires { a.stockCode; }) return a.stockCode;
        return {};
      },
      item);
}

// The leading date of an item, as the calendar places it.
std::string date_of(const corporate::CorporateActionItem& item) {
  return std::visit(
      [](const auto& a) -> std::string {
        // The first of the three members that the type declares decides, even when its value is
        // missing: a kind with an empty cumDate gives an empty string and does not fall through to
        // date. The length check in the test catches such an item.
        if constexpr (requires { a.cumDate; }) return a.cumDate.value_or("");
        if constexpr (requires { a.date; }) return a.date.value_or("");
        if constexpr (requires { a.tradingStart; }) return a.tradingStart.value_or("");
        return {};
      },
      item);
}

class CorporateRoutes : public SandboxRoutes {
 protected:
  // Sends the application token alone, with no user's access token, so the tests also show that
  // these routes need no sign-in.
  HttpsReply get(const std::string& target) { return send("GET", target, {token}); }
  // GoogleTest builds a new fixture object for each test, after the suite's set-up has started the
  // gateway, so each test fetches its own token here.
  std::string token = bearer(app_token());
};

TEST_F(CorporateRoutes, EveryRouteNamesTheSameEvents) {
  const auto everything = read_as<corporate::CorporateActionResponse>(get(EVERYTHING));
  ASSERT_TRUE(everything.data);
  const auto& items = *everything.data;
  // The later calls to front() and back() also need a list that is not empty.
  ASSERT_GE(items.size(), 10u) << "a few dozen stocks should have actions";

  // Every kind is one the client knows, every stock one the market lists.
  std::multiset<std::pair<std::string, std::string>> events;  // (code, tag)
  std::map<std::string, std::vector<std::string>> months;     // "YYYY-MM" -> dates
  // A separate market made from the built-in listings, used just to look up codes; it is not the
  // gateway's own.
  market::Market listed(market::built_in_listings());
  for (const auto& item : items) {
    // The last alternative of the variant stands for a kind the client does not know. This must
    // stop the test before tag_of is called on the item.
    ASSERT_NE(item.index(), std::variant_size_v<corporate::CorporateActionItem> - 1) << "an unknown kind";
    const std::string code = code_of(item), date = date_of(item);
    EXPECT_TRUE(std::ranges::any_of(listed.stocks(), [&](const market::Stock& s) { return s.listing.code == code; }))
        << code;
    // Ten characters is the length of YYYY-MM-DD. The month key and the cuts at positions 4, 5 and
    // 7 below depend on it.
    ASSERT_EQ(date.size(), 10u) << code;
    // A multiset keeps duplicates, so two dividends of one stock count as two events in the
    // comparisons below.
    events.emplace(code, tag_of(item));
    months[date.substr(0, 7)].push_back(date);
  }

  // The months' calendars hold those events, and the range of their first and last day all of them.
  std::size_t in_months = 0;
  for (const auto& [month, dates] : months) {
    // The month goes out without its leading zero: for the key "2025-03", substr(5) is "03", stoi
    // makes it 3, and the query reads month=3&year=2025.
    const std::string target = "/kp-sectors/v1/corporate-action?month=" + std::to_string(std::stoi(month.substr(5))) +
                               "&year=" + month.substr(0, 4);
    const auto answer = read_as<corporate::CorporateActionResponse>(get(target));
    ASSERT_TRUE(answer.data);
    EXPECT_EQ(answer.data->size(), dates.size()) << month;
    for (const auto& item : *answer.data) EXPECT_EQ(date_of(item).substr(0, 7), month);
    in_months += answer.data->size();
  }
  // Together with the check on each month, this shows that no event is lost or counted twice
  // between calendars.
  EXPECT_EQ(in_months, items.size());
  // Taking the ends of the list as the earliest and latest dates relies on the calendar being
  // sorted by date. Were it not, the range below would miss events and the count would differ.
  const std::string first = date_of(items.front()), last = date_of(items.back());
  const auto range = read_as<corporate::CorporateActionResponse>(
      get("/kp-sectors/v1/corporate-action?endDate=" + last + "&startDate=" + first));
  EXPECT_EQ(range.data->size(), items.size());
  // With the same day at both ends the answer must hold that day's events, which shows that both
  // bounds are inclusive.
  const auto inner = read_as<corporate::CorporateActionResponse>(
      get("/kp-sectors/v1/corporate-action?endDate=" + first + "&startDate=" + first));
  EXPECT_EQ(inner.data->size(), static_cast<std::size_t>(std::ranges::count_if(items, [&](const auto& i) {
              return date_of(i) == first;
            })));

  // One category: exactly the events of that kind.
  const auto categories = read_as<corporate::CorporateActionCategoriesResponse>(get("/kp-sectors/v1/corporate-action/categories"));
  ASSERT_TRUE(categories.data);
  EXPECT_EQ(categories.data->size(), 8u);
  for (const auto& category : *categories.data) {
    const auto one = read_as<corporate::CorporateActionResponse>(get(std::string(EVERYTHING) + "&type=" + category.type));
    // The expected count comes from the unfiltered calendar, so a filter that drops events fails
    // here, and one that lets others in also fails in the loop below.
    EXPECT_EQ(one.data->size(), static_cast<std::size_t>(std::ranges::count_if(
                                    events, [&](const auto& e) { return e.second == category.type; })))
        << category.type;
    for (const auto& item : *one.data) EXPECT_EQ(tag_of(item), category.type);
  }

  // All actions: the same (code, kind) pairs.
  const auto all = read_as<corporate::CorporateNewsActionResponse>(get("/kp-stock-info/v2/corporate-action/all"));
  ASSERT_TRUE(all.data);
  std::multiset<std::pair<std::string, std::string>> all_events;
  for (const auto& a : *all.data) all_events.emplace(a.stockCode, a.action);
  // Comparing multisets ignores the order of the two answers but not how often a pair occurs.
  EXPECT_EQ(all_events, events);
  EXPECT_EQ(all.length, static_cast<std::int64_t>(all.data->size()));

  // The stock list: each stock with an event, no other.
  const auto stock_list = read_as<corporate::CorpActionStockListResponse>(get("/kp-sectors/v1/corporate-action/stock-list"));
  std::set<std::string> with_events, in_list;
  for (const auto& [code, tag] : events) with_events.insert(code);
  for (const auto& s : stock_list.data.value_or(std::vector<corporate::CorpActionStockItem>{})) in_list.insert(s.symbol);
  EXPECT_EQ(in_list, with_events);

  // Per stock: its list of the six per-stock kinds, its news by kind and its news list agree with
  // the calendar's figures.
  const std::map<std::string, std::string> per_stock_tag = {{"DIVIDEND", "Dividend"}, {"STOCK-SPLIT", "Stock Split"},
                                                            {"REVERSE-SPLIT", "Reverse Split"}, {"RIGHT-ISSUE", "Right Issue"},
                                                            {"WARRANT", "Warrant"}, {"RUPS", "RUPS"}};
  for (const std::string& code : with_events) {
    std::multiset<std::string> expected;
    std::vector<std::string> amounts, venues;
    for (const auto& item : items) {
      if (code_of(item) != code) continue;
      // Kinds without an entry in the map, such as PUBLIC-EXPOSE, are left out of the expected
      // list because the per-stock route does not give them.
      if (auto t = per_stock_tag.find(tag_of(item)); t != per_stock_tag.end()) expected.insert(t->second);
      // Amounts and venues are kept in calendar order and later compared as vectors, so the
      // dividend and meeting routes must list their entries in that same order.
      if (const auto* d = std::get_if<corporate::CorporateActionDividend>(&item)) amounts.push_back(d->amount.value_or(""));
      if (const auto* r = std::get_if<corporate::CorporateActionRups>(&item)) venues.push_back(r->venue.value_or(""));
    }
    const auto own = read_as<corporate::CorpActionsResponse>(get("/kp-sectors/v1/corp-actions?stock=" + code));
    EXPECT_EQ(own.stock, code);
    std::multiset<std::string> seen;
    for (const auto& item : own.list) {
      seen.insert(std::string(kovraplus_json_tagged(static_cast<corporate::CorpActionItem*>(nullptr)).names[item.index()]));
    }
    EXPECT_EQ(seen, expected) << code;

    const auto dividends = read_as<corporate::CorporateNewsDevidenResponse>(
        get("/kp-stock-info/v2/corporate-action/deviden?stockCode=" + code));
    std::vector<std::string> cash;
    for (const auto& d : dividends.data.value_or(std::vector<corporate::DevidenData>{})) cash.push_back(d.cashDividen);
    EXPECT_EQ(cash, amounts) << code;
    // This is the status inside the body; read_as has already required HTTP 200. A stock without
    // dividends gets 1, one with dividends gets 200.
    EXPECT_EQ(dividends.status, amounts.empty() ? 1 : 200);
    const auto meetings = read_as<corporate::CorporateNewsRupsResponse>(
        get("/kp-stock-info/v2/corporate-action/rups?stockCode=" + code));
    std::vector<std::string> places;
    for (const auto& m : meetings.data.value_or(std::vector<corporate::RupsData>{})) places.push_back(m.place);
    EXPECT_EQ(places, venues) << code;

    const auto news = read_as<corporate::CorporateNews>(get("/kp-stock-util/v1/newsengine?history=0&ops=1&stock=" + code));
    ASSERT_TRUE(news.data);
    EXPECT_EQ(news.data->size(), static_cast<std::size_t>(std::ranges::count_if(
                                     events, [&](const auto& e) { return e.first == code; })));
    for (const auto& item : *news.data) EXPECT_TRUE(item.title.starts_with(code + ": ")) << item.title;
    // A public expose's title carries markup, some of it hostile, for the page to sanitise.
    const bool exposes = std::ranges::any_of(events, [&](const auto& e) { return e.first == code && e.second == "PUBLIC-EXPOSE"; });
    const auto marked = std::ranges::count_if(*news.data, [](const corporate::NewsItem& n) { return n.title.find("<script>") != std::string::npos; });
    // Checked both ways: a stock with a public expose has at least one such title, and a stock
    // without one has none.
    EXPECT_EQ(marked > 0, exposes) << code;
  }
  // A stock without events has empty lists, and says so.
  const auto none = read_as<corporate::CorporateNewsRupsResponse>(get("/kp-stock-info/v2/corporate-action/rups?stockCode=ZZZZ9"));
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(read_as<corporate::CorpActionsResponse>(get("/kp-sectors/v1/corp-actions?stock=ZZZZ9")).list.empty());
}

TEST_F(CorporateRoutes, TheNewsEngineGivesTheMarketsFigures) {
  market::Market running(market::built_in_listings());
  const market::Stock& stock = running.stocks().at(0);
  const std::string target = "/kp-stock-util/v1/newsengine?ops=4&stock=" + stock.listing.code;
  // The first round expects the stock's prev as the price, provided the gateway's market has not
  // ticked yet. The steps at the end of that round are handed to the gateway, so the second round
  // expects the last price from its view.
  for (int round = 0; round < 2; ++round) {
    // Before the market runs, the market as it opens; then its last tick.
    const auto figures = read_as<corporate::quote::NewsEngineResponse>(get(target));
    ASSERT_EQ(figures.index(), 0u) << "the figures, not the failure form";
    const auto& success = std::get<corporate::quote::Success>(figures);
    const auto view = broker_->state().market().view();
    const market::Stock* now = view->tick > 0 ? view->find(stock.listing.code) : &stock;
    ASSERT_NE(now, nullptr);
    const auto price = static_cast<double>(view->tick > 0 ? now->last : now->prev);
    EXPECT_EQ(success.stock, stock.listing.code);
    EXPECT_DOUBLE_EQ(success.lastprice, price);
    EXPECT_DOUBLE_EQ(success.outshared, static_cast<double>(stock.shares));
    EXPECT_DOUBLE_EQ(success.marketcap, price * static_cast<double>(stock.shares));
    market::Rng rng(5);
    market::Tick tick;
    // The 200 steps run from OPEN_PIN to OPEN_PIN + 199. Each overwrites tick, so just the final
    // one reaches the gateway.
    for (int i = 0; i < 200; ++i) tick = running.step({0, market::OPEN_PIN + i}, rng);
    broker_->state().market().update(running, tick);
  }
  const auto unknown = read_as<corporate::quote::NewsEngineResponse>(get("/kp-stock-util/v1/newsengine?ops=4&stock=ZZZZ9"));
  // Index 1 is the failure form. An unknown stock is still answered with HTTP 200, which read_as
  // requires.
  EXPECT_EQ(unknown.index(), 1u);
}

TEST_F(CorporateRoutes, WhatTheSandboxCannotAnswerItRefuses) {
  // An operation the sandbox does not offer gives 501; parameters it cannot use give 400. February
  // 30 has the right form but is no calendar day, and the last case has no parameters at all.
  const std::pair<std::string, unsigned> cases[] = {
      {"/kp-stock-util/v1/newsengine?ops=7&stock=BBCA", 501},
      {"/kp-sectors/v1/corporate-action?month=13&year=2025", 400},
      {"/kp-sectors/v1/corporate-action?month=x&year=2025", 400},
      {"/kp-sectors/v1/corporate-action?startDate=2025-02-30&endDate=2025-03-01", 400},
      {"/kp-sectors/v1/corporate-action", 400},
  };
  for (const auto& [target, status] : cases) {
    const HttpsReply reply = get(target);
    EXPECT_EQ(reply.status, status) << target << " " << reply.body;
  }
  // The refusal must name the route and operation, so that whoever reads the reply can tell what
  // was asked for.
  EXPECT_NE(get("/kp-stock-util/v1/newsengine?ops=7&stock=BBCA").body.find("newsengine?ops=7"), std::string::npos);
  // Without the application token, even requests that are answered above get 401.
  EXPECT_EQ(send("GET", EVERYTHING, {}).status, 401);
  EXPECT_EQ(send("GET", "/kp-stock-util/v1/newsengine?ops=4&stock=BBCA", {}).status, 401);
}

}  // namespace
