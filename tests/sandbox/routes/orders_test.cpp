// Order entry: plain, split, advanced and market orders on the brokerage and the running market, the
// batches, the figures an order form shows, and the feature's own rows across a restart.
#include "routes/fixture.h"
#include "routes/order_calls.h"
#include "market/snapshot.h"
#include "stream/decode/market_updates.h"
#include "support/temp_dir.h"
#include "features/orders/records.h"

namespace {

using namespace kovraplus::sandbox::route_tests;

// The order routes as the two demo users use them: a buy that rests, a sell of the other user that
// crosses it, the lists that show both, and the refusals, with the notices each change queues.
TEST_F(SandboxRoutes, OrdersRestFillAndShowInTheLists) {
  // One instant serves both the tokens and the trading time of the tick below, so the trade falls
  // on the date that the settlement check at the end works from.
  const auto now = Clock::now();
  const std::string app = bearer(app_token());
  // Each call issues a fresh access token straight from the gateway's state, without going through
  // sign-in. The result of find_user is dereferenced unchecked, so the name must belong to a user
  // the sandbox has.
  auto user_headers = [&](const char* username) {
    return std::vector<std::string>{
        app, "content-type: application/json",
        "accessToken: " + broker_->state().issue_user_tokens(*broker_->state().find_user(username), now).access_token};
  };
  const auto demo = user_headers("demo");
  const auto demo2 = user_headers("demo2");
  (void)broker_->state().desk().take_notices();
  // Hides the order_body helper that the other tests call with a stock code and a reference. Here
  // both are fixed, TLKM and REF, and the body comes back already written as text, ready for send.
  auto order_body = [](const char* side, const char* account, std::int64_t price, std::int64_t quantity) {
    boost::json::object o{{"buySell", side},      {"clOrderRef", "REF"},   {"clientCode", account},
                          {"insvtType", "I"},     {"ordPrice", price},     {"ordQty", quantity},
                          {"orderPeriod", 0},     {"slPrice", 0},          {"stockCode", "TLKM"},
                          {"stopLimit", "0"},     {"timeInForce", "0"}};
    return json::write(o);
  };
  // Expects HTTP 200 even for a refused order, because refusals are told by the status member
  // inside the body. If the body is not an object it returns an empty one; operator[] then yields
  // null and the as_ calls throw, so the test fails there instead of reading on.
  auto answer_of = [](const HttpsReply& reply) {
    EXPECT_EQ(reply.status, 200) << reply.body;
    auto value = json::parse(reply.body);
    EXPECT_TRUE(value && value->is_object()) << reply.body;
    return value && value->is_object() ? value->as_object() : boost::json::object{};
  };
  const char* PLACE = "/kp-order-stock/v3/";

  // demo2 holds no TLKM: a sell is refused with the reason; demo buys 300 at 1000, which rests.
  auto refused = answer_of(send("POST", PLACE, demo2, order_body("S", "0010006T", 1000, 100)));
  // A refusal on the merits of the order is a normal answer with status -1 and a reason. Requests
  // that are not the caller's to make, or are not orders, get an HTTP error instead, as checked
  // further down.
  EXPECT_EQ(refused["status"].as_int64(), -1);
  EXPECT_EQ(text_of(refused["data"].as_object()["rejectReason"]), "Insufficient shares");
  auto buy = answer_of(send("POST", PLACE, demo, order_body("B", "0010001T", 1000, 300)));
  ASSERT_EQ(buy["status"].as_int64(), 0) << json::write(buy);
  // The id is kept for the whole test: the amendment changes price and quantity under the same
  // order id, so the later withdrawal still uses this one.
  const std::string buy_id = text_of(buy["data"].as_object()["orderID"]);
  EXPECT_EQ(text_of(buy["data"].as_object()["status"]), "O");

  // The amendment lowers it to 200 shares at 1010; demo2 then buys 100 of its own.
  boost::json::object amend{{"clientCode", "0010001T"}, {"newCliOrderRef", "REF2"}, {"newOrdPeriod", 0},
                            {"newPrice", 1010},         {"newQty", 200},            {"newTimeInForce", "0"},
                            {"oldCliOrderRef", "REF"},  {"orderID", buy_id},        {"parent", false}};
  auto amended = answer_of(send("POST", "/kp-order-stock/v3/amend", demo, json::write(amend)));
  ASSERT_EQ(amended["status"].as_int64(), 0) << json::write(amended);
  // The price matters later: at 1010 the order still crosses a trade at 1005 but ranks behind
  // demo2's 1020.
  EXPECT_EQ(amended["data"].as_object()["newPrice"].as_int64(), 1010);

  // Another user's account is not the caller's to trade; without a user token there is no caller;
  // a body that is not an order is refused.
  EXPECT_EQ(send("POST", PLACE, demo2, order_body("B", "0010001T", 1000, 100)).status, 400);
  // Only the application's token is sent, so no user can be derived and the answer is 401, not the
  // 400 given to a known user who names a foreign account.
  EXPECT_EQ(send("POST", PLACE, {app}, order_body("B", "0010001T", 1000, 100)).status, 401);
  EXPECT_EQ(send("POST", PLACE, demo, "{\"buySell\":\"B\"}").status, 400);

  // 100 shares at 1020 are exactly half of the 200 that the tick below trades. Changing this
  // quantity or price changes how much is left over for demo's order.
  auto demo2_buy = answer_of(send("POST", PLACE, demo2, order_body("B", "0010006T", 1020, 100)));
  ASSERT_EQ(demo2_buy["status"].as_int64(), 0);
  // demo2's buy at 1020 does not cross demo's buy; nothing filled yet.
  auto active = answer_of(send("GET", "/kp-order-stock/v4/active/0010001T", demo));
  ASSERT_EQ(active["data"].as_array().size(), 1u);
  // The active list counts in lots: the amended 200 shares at 100 per lot read as 2. The day's
  // list below gives its quantities in shares.
  EXPECT_EQ(active["data"].as_array()[0].as_object().at("volume").as_int64(), 2);  // lots

  // The market trades 200 TLKM at 1005, crossing demo2's buy first (the better price): 100 fill
  // there, the other 100 fill demo's order at its own 1010, which leaves it half matched.
  const auto time = brokerage::trading_time(now);
  {
    // A market built from the listings is enough here, since the desk is handed the trade
    // directly. It serves to find the stock's position and lot size; no price is stepped.
    kovraplus::sandbox::market::Market market(kovraplus::sandbox::market::built_in_listings());
    kovraplus::sandbox::market::Tick tick;
    const auto* tlkm = market.find("TLKM");
    ASSERT_NE(tlkm, nullptr);
    // A trade names its stock by index into market.stocks(), hence the pointer difference, which
    // is valid only while tlkm points into that same container. The quantity is in lots, so 200
    // shares become 2 at a lot size of 100.
    tick.trades.push_back({time.seconds, static_cast<std::size_t>(tlkm - market.stocks().data()), 1005,
                           200 / tlkm->listing.lot_size});
    // Matching happens inside this call, so the lists read next already show the fills. Both buys
    // are at or above 1005 and so both take part.
    broker_->state().desk().market_tick(market, tick, time);
  }
  // The stock's trades hold today's; the period's, the history of the days before, do not.
  auto trades = answer_of(send("GET", "/kp-order-stock/v3/list/tradebyhistory/0010001T?dateFrom=&dateTo=&page=1&stockCode=TLKM", demo));
  ASSERT_EQ(trades["data"].as_array().size(), 1u) << json::write(trades);
  EXPECT_TRUE(answer_of(send("GET", "/kp-order-stock/v3/list/tradebyperiod/0010001T?dateFrom=&dateTo=&limit=10&page=1", demo))["data"]
                  .as_array()
                  .empty());
  const auto& trade = trades["data"].as_array()[0].as_object();
  // The fill carries the resting order's own limit, 1010, and not the 1005 at which the market
  // traded.
  EXPECT_EQ(trade.at("tradePrice").as_int64(), 1010);
  EXPECT_EQ(trade.at("tradeQty").as_int64(), 100);
  EXPECT_EQ(text_of(trade.at("buySell")), "B");
  // The expected date is computed from the tick's own trading date with the brokerage's rule, so
  // the check holds on whichever day the test runs.
  EXPECT_EQ(text_of(trade.at("settlementDate")), brokerage::date_text(brokerage::settlement_date(time.date)));
  auto today = answer_of(send("GET", "/kp-order-stock/v3/list/0010001T", demo));
  ASSERT_EQ(today["data"].as_array().size(), 1u);
  EXPECT_EQ(text_of(today["data"].as_array()[0].as_object().at("status")), "P");
  // 200 shares after the amendment less the 100 matched leaves 100, which is also why the status
  // is P and not M.
  EXPECT_EQ(today["data"].as_array()[0].as_object().at("remainQty").as_int64(), 100);

  // demo2's filled buy cannot be withdrawn; demo's half-matched one can, once.
  auto cancel = [&](const std::string& id, const char* account, const std::vector<std::string>& headers) {
    boost::json::object body{{"orderID", id}, {"clientCode", account}, {"oldCliOrderRef", "REF"}, {"newCliOrderRef", "REF3"}};
    return answer_of(send("POST", "/kp-order-stock/v3/cancel", headers, json::write(body)));
  };
  auto filled = cancel(text_of(demo2_buy["data"].as_object()["orderID"]), "0010006T", demo2);
  // demo2's order took its 100 shares in full, so there is nothing left to withdraw. The answer
  // reports the state the order is in, M, along with the refusal.
  EXPECT_EQ(filled["status"].as_int64(), -1);
  EXPECT_EQ(text_of(filled["data"].as_object()["status"]), "M");
  auto withdrawn = cancel(buy_id, "0010001T", demo);
  EXPECT_EQ(withdrawn["status"].as_int64(), 0) << json::write(withdrawn);
  // The withdrawal answers W, and mqty keeps the 100 shares that were matched before it:
  // withdrawing ends the open rest and does not undo the trade.
  EXPECT_EQ(text_of(withdrawn["data"].as_object()["status"]), "W");
  EXPECT_EQ(withdrawn["data"].as_object()["mqty"].as_int64(), 100);
  // Repeating the same withdrawal must be refused and not quietly succeed a second time, although
  // the order id is still known.
  EXPECT_EQ(cancel(buy_id, "0010001T", demo)["status"].as_int64(), -1);
  EXPECT_TRUE(answer_of(send("GET", "/kp-order-stock/v4/active/0010001T", demo))["data"].as_array().empty());

  // Takes what has queued since the queue was emptied at the start of the test, so notices from
  // setup or from another test cannot satisfy the checks below.
  const auto notices = broker_->state().desk().take_notices();
  std::vector<std::string> subjects;
  for (const auto& m : notices) subjects.push_back(m.subject);
  // Checks presence only: the order of the notices, repeats and further subjects are left open.
  // demo2's account is included because its buy was filled by the same tick.
  for (const char* subject : {"kovra.trade.0010001T", "kovra.portfolio.0010001T", "kovra.trade.0010006T"}) {
    EXPECT_NE(std::find(subjects.begin(), subjects.end(), subject), subjects.end()) << subject;
  }
}

}  // namespace

namespace {

using namespace kovraplus::sandbox::route_tests;
// Keeps order and repeats, so a caller can count how often a subject was announced and not just
// whether it was.
std::vector<std::string> subjects_of(const std::vector<mk::Message>& messages) {
  std::vector<std::string> out;
  for (const auto& m : messages) out.push_back(m.subject);
  return out;
}

// Market orders take the running market's book, best level first, each at its own price; what
// cannot be taken is refused or killed as the order's type says, and a bulk sell answers per item.
TEST_F(SandboxRoutes, MarketOrdersFillAgainstTheRunningBook) {
  const Caller vip(*broker_, "vip");
  const std::string account = "0010003T";
  mk::Tick tick;
  const mk::Market market = running_market(tick);
  // Market orders are taken in the trading sessions only. Checking the session first makes a wrong
  // starting point show up here and not as a puzzling refusal further down.
  ASSERT_EQ(tick.session, mk::Session::Session1);
  // The routes read the book from the gateway's state, so the market must be published there
  // before the first order. The local copy stays as it was and supplies the expected prices.
  broker_->state().market().update(market, tick);
  const mk::Stock& gotoj = *market.find("GOTO");
  // The first purchase reaches into the second level, so a book with a single offer could not
  // carry this test.
  ASSERT_GE(gotoj.offers.size(), 2u);
  // Book levels are counted in lots while the routes take shares, so the lot size converts between
  // the two throughout the test.
  const std::int64_t lot = gotoj.listing.lot_size;
  const mk::Level first = gotoj.offers[0];
  const mk::Level second = gotoj.offers[1];
  auto market_body = [&](const char* side, const char* stock, std::int64_t type, std::int64_t shares) {
    return boost::json::object{{"clOrderRef", "MKT"}, {"buySell", side}, {"stockCode", stock},
                               {"ordType", type},     {"ordQty", shares}, {"clientCode", account}};
  };
  const char* MARKET = "/kp-order-stock/v3/market";
  // Read before the purchase so that the cost can be checked as a difference, whatever balance the
  // account starts with.
  const auto cash_before = at(at(vip.call("GET", "/kp-account-portfolio/v3/accCashPos/" + account), "accCashPosInfo").as_array()[0], "cashBalance").as_double();

  // The whole first level and one lot of the second: two fills at the two prices.
  const std::int64_t shares = (first.lot + 1) * lot;
  // With 50 lots on the first level and 100 shares per lot, for example, the order is 51 * 100 =
  // 5100 shares: 5000 at the first price and 100 at the second. Its status is M at once, since the
  // book covers all of it.
  auto bought = vip.post(MARKET, market_body("B", "GOTO", 3, shares));
  ASSERT_EQ(at(bought, "status").as_int64(), 0) << json::write(bought);
  EXPECT_EQ(text_of(at(at(bought, "data"), "status")), "M");
  auto trades = vip.call("GET", "/kp-order-stock/v3/list/tradebyhistory/" + account + "?dateFrom=&dateTo=&page=1&stockCode=GOTO");
  const auto& rows = at(trades, "data").as_array();
  ASSERT_EQ(rows.size(), 2u) << json::write(trades);
  // The trades are listed in the order they were filled, so the best offer comes first.
  EXPECT_EQ(at(rows[0], "tradePrice").as_int64(), first.price);
  EXPECT_EQ(at(rows[0], "tradeQty").as_int64(), first.lot * lot);
  EXPECT_EQ(at(rows[1], "tradePrice").as_int64(), second.price);
  EXPECT_EQ(at(rows[1], "tradeQty").as_int64(), lot);
  // Sum of both fills, each at its own level's price. The cash balance must fall by exactly this
  // amount, so neither an average price nor a fee may enter it.
  const double cost = static_cast<double>(first.price * first.lot * lot + second.price * lot);
  const auto cash_after = at(at(vip.call("GET", "/kp-account-portfolio/v3/accCashPos/" + account), "accCashPosInfo").as_array()[0], "cashBalance").as_double();
  EXPECT_DOUBLE_EQ(cash_before - cash_after, cost);

  // What the book cannot do, and what is not the order of a market; nothing of it trades.
  std::int64_t book_shares = 0;
  // Adds up the book as it stood before the purchase above. One lot more than this total is beyond
  // the book whether or not that purchase has already thinned it.
  for (const mk::Level& level : gotoj.offers) book_shares += level.lot * lot;
  // Each row breaks one rule and leaves the rest of the order acceptable, so the reason can be
  // compared as a whole text. A new row should keep to that, or the answer depends on which check
  // runs first.
  struct Refused {
    const char* side;
    const char* stock;
    std::int64_t type;
    std::int64_t shares;
    const char* reason;
  } refused[] = {
      {"B", "GOTO", 4, book_shares + lot, "The book cannot fill the whole order"},
      {"S", "BMRI", 3, lot, "Insufficient shares"},
      {"B", "GOTO", 7, lot, "Unknown market order type 7"},
      {"X", "GOTO", 3, lot, "Side must be B or S"},
      {"B", "WSKT", 3, lot, "Stock WSKT is suspended"},
      {"B", "GOTO", 3, 0, "Quantity must be positive"},
  };
  // A refusal arrives as an ordinary answer with status -1 and the reason inside data, the same
  // form as for a limit order.
  for (const Refused& r : refused) {
    auto answer = vip.post(MARKET, market_body(r.side, r.stock, r.type, r.shares));
    EXPECT_EQ(at(answer, "status").as_int64(), -1) << r.reason;
    EXPECT_EQ(text_of(at(at(answer, "data"), "rejectReason")), r.reason);
  }
  // The bulk sell: each item its own result, the refused one named with its reason.
  boost::json::object bulk{{"clientCode", account},
                           {"listSell", boost::json::array{
                                            {{"clOrderRef", "S1"}, {"stockCode", "GOTO"}, {"ordType", 3}, {"ordQty", lot}},
                                            {{"clOrderRef", "S2"}, {"stockCode", "BMRI"}, {"ordType", 3}, {"ordQty", lot}},
                                        }}};
  // The GOTO item can be sold because the purchase at the top of the test left shares in the
  // account, while BMRI was not bought. Moving this step before that purchase would have both
  // items refused.
  auto sold = vip.post("/kp-order-stock/v3/market/bulk/sell", bulk);
  // The answer is a bare array with one result per item in the order sent, not one envelope for
  // the batch. One refused item therefore does not hide or stop the other.
  ASSERT_TRUE(sold.is_array()) << json::write(sold);
  ASSERT_EQ(sold.as_array().size(), 2u);
  EXPECT_EQ(at(sold.as_array()[0], "status").as_int64(), 0);
  EXPECT_EQ(text_of(at(at(sold.as_array()[0], "data"), "clOrderRef")), "S1");
  EXPECT_EQ(at(sold.as_array()[1], "status").as_int64(), -1);
  EXPECT_EQ(text_of(at(sold.as_array()[1], "message")), "Insufficient shares");

  // Outside the continuous sessions it is refused; with no market running there is no book at all.
  mk::Tick closed = tick;
  // Copies the good tick and changes the session alone, so the refusal can come from nothing else:
  // book, stock and quantity are those that worked before.
  closed.session = mk::Session::Break;
  broker_->state().market().update(market, closed);
  EXPECT_EQ(text_of(at(at(vip.post(MARKET, market_body("B", "GOTO", 3, lot)), "data"), "rejectReason")),
            "Market orders are taken in the trading sessions only");
  // A default tick stands for no running market. This is the last update in the test, so the
  // gateway is left in that state when it ends.
  broker_->state().market().update(market, mk::Tick{});
  // Each route gets a body that it would otherwise accept, picked by the route's ending, so the
  // 501 comes from the missing market and not from a malformed request.
  for (const char* route : {"/kp-order-stock/v3/market", "/kp-order-stock/v3/market/bulk/sell"}) {
    const HttpsReply reply = vip.raw("POST", route, json::write(std::string(route).ends_with("sell") ? boost::json::value(bulk)
                                                                                                   : boost::json::value(market_body("B", "GOTO", 3, lot))));
    // Unlike the refusals above this is an HTTP status: with no market there is no book to judge
    // the order by, so the route itself is unavailable.
    EXPECT_EQ(reply.status, 501) << reply.body;
    EXPECT_NE(reply.body.find(std::string("The sandbox does not serve POST ") + route + " while no market runs"),
              std::string::npos)
        << reply.body;
  }
}

// Bulk amendments and withdrawals do what they can and name each order they could not.
TEST_F(SandboxRoutes, BulkAmendAndWithdrawNameTheOrdersTheyCouldNotChange) {
  const Caller vip(*broker_, "vip");
  const std::string account = "0010003M";
  std::vector<std::string> ids;
  // Both orders are identical apart from the reference. Their ids are kept in the order of
  // placement, which the price check after the amendment relies on.
  for (const char* ref : {"BA1", "BA2"}) {
    auto placed = vip.post("/kp-order-stock/v3/", order_body("B", account, "BBCA", 100, 200, ref));
    ASSERT_EQ(at(placed, "status").as_int64(), 0) << json::write(placed);
    ids.push_back(text_of(at(at(placed, "data"), "orderID")));
  }
  // The quantity stays at the 200 shares already ordered, so price is the one figure that tells an
  // amended order from an untouched one.
  auto amend_item = [](const std::string& id, std::int64_t price) {
    return boost::json::object{{"newCliOrderRef", "N" + id}, {"newOrdPeriod", 0}, {"newPrice", price}, {"newQty", 200},
                               {"newTimeInForce", "0"},      {"oldCliOrderRef", "R"}, {"orderID", id}};
  };
  // The unknown id sits between the two good ones on purpose: the last item can change only if the
  // batch carries on after a failure.
  auto amended = vip.post("/kp-order-stock/v3/amend/bulk",
                          boost::json::object{{"amendItem", {amend_item(ids[0], 110), amend_item("SB-9999999999", 110),
                                                             amend_item(ids[1], 120)}},
                                              {"clientCode", account}});
  // One failure makes the whole status -1, though length still counts the two orders that were
  // changed. A caller must therefore not take -1 to mean that nothing happened.
  EXPECT_EQ(at(amended, "status").as_int64(), -1);
  EXPECT_EQ(at(amended, "length").as_int64(), 2);
  EXPECT_EQ(text_of(at(amended, "message")), "1 of 3 orders not amended");
  // The order id is put in front of the reason, because one text has to say which order of the
  // batch it is about.
  EXPECT_EQ(text_of(at(at(amended, "data"), "rejectReason")), "SB-9999999999: Unknown order SB-9999999999");
  std::vector<std::int64_t> prices;
  for (const auto& row : vip.active(account)) prices.push_back(at(row, "price").as_int64());
  // 110 and 120 in this order show that both good items took effect and that an amendment does not
  // move an order within the active list.
  EXPECT_EQ(prices, (std::vector<std::int64_t>{110, 120}));

  auto cancel_item = [](const std::string& id) {
    return boost::json::object{{"newCliOrderRef", "C" + id}, {"oldCliOrderRef", "R"}, {"orderID", id}, {"stockCode", "BBCA"}};
  };
  // The first order is named twice. Items are worked through one after another, so its second
  // mention meets an order already withdrawn: two succeed, one is refused, and length is 2.
  auto withdrawn = vip.post("/kp-order-stock/v3/cancel/bulk",
                            boost::json::object{{"clientCode", account},
                                                {"cancelItem", {cancel_item(ids[0]), cancel_item(ids[1]), cancel_item(ids[0])}}});
  EXPECT_EQ(at(withdrawn, "status").as_int64(), -1);
  EXPECT_EQ(at(withdrawn, "length").as_int64(), 2);
  EXPECT_EQ(text_of(at(at(withdrawn, "data"), "rejectReason")), ids[0] + ": Order " + ids[0] + " is already withdrawn");
  EXPECT_TRUE(vip.active(account).empty());
  // A batch of nothing is done at once; another user's account is refused as a whole.
  auto none = vip.post("/kp-order-stock/v3/cancel/bulk", boost::json::object{{"clientCode", account}, {"cancelItem", boost::json::array{}}});
  // With no item there is no failure, so the status is 0, and data still carries the W of a
  // finished withdrawal.
  EXPECT_EQ(at(none, "status").as_int64(), 0);
  EXPECT_EQ(text_of(at(at(none, "data"), "status")), "W");
  // The list is empty here too, yet the answer is 400: ownership of the account is checked even
  // when there is no order to touch.
  EXPECT_EQ(vip.raw("POST", "/kp-order-stock/v3/amend/bulk", R"({"amendItem":[],"clientCode":"0010001T"})").status, 400);
}

// What the client reads an answer as, or why it cannot.
template <class Record>
std::string unread_as(const std::string& text) {
  // Success is the empty string, so a test can compare with "" and a failure prints the decoder's
  // own message. Fixing Record as a template argument gives every instance the same signature.
  auto read = json::decode<Record>(text);
  return read ? std::string() : read.error().message;
}

// Refusals and empty batches answer in the broker's whole form: every member written, a count or
// quantity it has no figure for as 0, never null, and the client reads each as its answer record.
TEST_F(SandboxRoutes, RefusalsAndEmptyBatchesAnswerInTheWholeForm) {
  const Caller vip(*broker_, "vip");
  const std::string account = "0010003T";
  // The expected answers below spell this id out in their texts, so the two must be changed
  // together.
  const std::string UNKNOWN = "SB-9999999999";
  // A request with the exact bytes it must be answered with, and the reader for the client's
  // record. The table ties the sandbox's output to the types the client decodes.
  struct Case {
    const char* route;
    boost::json::object body;
    // Compared as text, so member order, null against 0 and 0.0 against 0 all count. A withdrawal
    // without figures writes orderQty and mqty as 0 and avgPrice as 0.0, while an amendment writes
    // its newQty and newPrice as null.
    std::string answer;
    // A plain function pointer, so that rows for different record types fit into one table.
    std::string (*unread)(const std::string&);
  } cases[] = {
      {"/kp-order-stock/v3/", order_body("X", account, "BBCA", 100, 100, "R1"),
       R"({"status":-1,"message":"Order rejected","length":0,"data":{"orderID":null,"clOrderRef":"R1","status":"R",)"
       R"("rejectReason":"Side must be B or S","inputBy":"vip"},"error":true})",
       &unread_as<kovraplus::orders::BuySellResponse>},
      {"/kp-order-stock/v3/amend",
       {{"clientCode", account}, {"newCliOrderRef", "N1"}, {"newOrdPeriod", 0}, {"newPrice", 100}, {"newQty", 100},
        {"newTimeInForce", "0"}, {"oldCliOrderRef", "O1"}, {"orderID", UNKNOWN}, {"parent", false}},
       R"({"status":-1,"message":"Order rejected","length":0,"data":{"orderID":"SB-9999999999","newOrderID":null,)"
       R"("oldOrderID":"SB-9999999999","newQty":null,"newMQty":null,"newPrice":null,"status":"R","avgPrice":null,)"
       R"("newTimeInForce":"0","newOrdPeriod":0,"newCliOrderRef":"N1","oldCliOrderRef":"O1","newExOrdId":null,)"
       R"("oldExOrdId":null,"inputBy":"vip","rejectReason":"Unknown order SB-9999999999","stockCode":null,)"
       R"("buySell":null}})",
       &unread_as<kovraplus::orders::AmendRespose>},
      {"/kp-order-stock/v3/amend/bulk", {{"amendItem", boost::json::array{}}, {"clientCode", account}},
       R"({"status":0,"message":"success","length":0,"data":{"orderID":null,"newOrderID":null,"oldOrderID":null,)"
       R"("newQty":null,"newMQty":null,"newPrice":null,"status":"A","avgPrice":null,"newTimeInForce":null,)"
       R"("newOrdPeriod":null,"newCliOrderRef":null,"oldCliOrderRef":null,"newExOrdId":null,"oldExOrdId":null,)"
       R"("inputBy":"vip","rejectReason":null,"stockCode":null,"buySell":null}})",
       &unread_as<kovraplus::orders::AmendRespose>},
      {"/kp-order-stock/v3/cancel",
       {{"orderID", UNKNOWN}, {"clientCode", account}, {"oldCliOrderRef", "O1"}, {"newCliOrderRef", "N1"}},
       R"({"status":-1,"message":"Order rejected","length":0,"data":{"newOrderID":null,"oldOrderID":"SB-9999999999",)"
       R"("status":"R","rejectReason":"Unknown order SB-9999999999","orderQty":0,"avgPrice":0.0,)"
       R"("newCliOrderRef":"N1","oldCliOrderRef":"O1","inputBy":"vip","mqty":0}})",
       &unread_as<kovraplus::orders::WithdrawRespose>},
      {"/kp-order-stock/v3/cancel/bulk", {{"clientCode", account}, {"cancelItem", boost::json::array{}}},
       R"({"status":0,"message":"success","length":0,"data":{"newOrderID":null,"oldOrderID":null,"status":"W",)"
       R"("rejectReason":null,"orderQty":0,"avgPrice":0.0,"newCliOrderRef":null,"oldCliOrderRef":null,)"
       R"("inputBy":"vip","mqty":0}})",
       &unread_as<kovraplus::orders::WithdrawRespose>},
      {"/kp-order-stock/v3/split-smart/cancel", {{"clientCode", account}, {"orderNo", "424242"}},
       R"({"status":-1,"message":"Unknown split order 424242","length":0,"data":{"action":"withdraw","user":"vip",)"
       R"("status":-1,"message":"Unknown split order 424242","orderno":0},"error":true})",
       &unread_as<kovraplus::orders::WithdrawSmartRespose>},
      {"/kp-order-stock/v3/advanced/stop", {{"orderId", "SA-0000009999"}, {"clientCode", account}, {"clOrderRef", "R1"}},
       R"({"status":-1,"message":"Order rejected","length":0,"data":{"orderId":"SA-0000009999","status":"R",)"
       R"("rejectReason":"Unknown advanced order SA-0000009999","inputBy":"vip"}})",
       &unread_as<kovraplus::orders::WithdrawAdvanceResponse>},
  };
  // Two separate checks per row: the bytes match, and the client's record can be decoded from
  // them. The second would catch an expected text that was updated to something the client cannot
  // read.
  for (const Case& c : cases) {
    const HttpsReply reply = vip.raw("POST", c.route, json::write(c.body));
    EXPECT_EQ(reply.status, 200) << c.route;
    EXPECT_EQ(reply.body, c.answer) << c.route;
    EXPECT_EQ(c.unread(reply.body), "") << c.route;
  }
}

// Buying power by stock and the trading limit of an amendment agree with the account's cash
// position; an amended buy's limit counts what the order holds now.
TEST_F(SandboxRoutes, BuyingPowerAndTradingLimitFollowTheLedger) {
  const Caller user(*broker_, "notrusted");
  const std::string account = "0010004T";
  auto placed = user.post("/kp-order-stock/v3/", order_body("B", account, "BMRI", 100, 1000, "TL1"));
  ASSERT_EQ(at(placed, "status").as_int64(), 0) << json::write(placed);
  const std::string id = text_of(at(at(placed, "data"), "orderID"));
  // Read after the order was placed, so its figures already contain the 1000 * 100 = 100,000 that
  // the open buy ties up.
  const auto cash = at(user.call("GET", "/kp-account-portfolio/v3/accCashPos/" + account), "accCashPosInfo").as_array()[0];

  auto power = user.call("GET", "/kp-order-stock/v3/bpStock/" + account + "/BMRI");
  // The lower limit equals the cash available for withdrawal and the upper one the trading limit.
  // Both are written by the same JSON writer as the answer, so number formatting cannot cause a
  // difference.
  EXPECT_EQ(json::write(power), R"({"status":"00","stockcode":"BMRI","tradinglimitmin":)" +
                                    json::write(at(cash, "cashAvailForWithdraw")) + R"(,"tradinglimitmax":)" +
                                    json::write(at(cash, "tradingLimit")) + R"(,"rratio":0.0})");
  // The balance is untouched by an open buy; only the limit falls by its value. This holds while
  // the account has no other open order, so another buy placed here would break it.
  EXPECT_DOUBLE_EQ(at(cash, "tradingLimit").as_double(), at(cash, "cashBalance").as_double() - 100'000);

  // Returns the raw reply, because the same request is used for answers that are read and for one
  // that must fail with 400. The order is named by number here, not by its full text id.
  auto limit = [&](std::int64_t order_id) {
    return user.raw("POST", "/kp-order-stock/v3/amendTradingLimit",
                    json::write(boost::json::object{{"clientCode", account}, {"orderID", order_id}, {"stockCode", "BMRI"},
                                                    {"orderQty", 1000}, {"orderPrice", 100}}));
  };
  // Takes the digits after the dash: SB-0000000042 would give 42. Without a dash, npos + 1 wraps
  // to 0 and the whole text is parsed.
  const std::int64_t number = std::stoll(id.substr(id.find('-') + 1));
  auto of_order = json::parse(limit(number).body);
  ASSERT_TRUE(of_order);
  // The order being amended would be replaced, so the 100,000 it holds is added back: the limit
  // for the amendment is that of an account without this order.
  EXPECT_DOUBLE_EQ(at(*of_order, "tradinglimit").as_double(), at(cash, "tradingLimit").as_double() + 100'000);
  EXPECT_DOUBLE_EQ(at(*of_order, "cash").as_double(), at(cash, "cashBalance").as_double());
  auto of_none = json::parse(limit(0).body);
  ASSERT_TRUE(of_none);
  // Order number 0 names no order, so nothing is added back and the plain trading limit is
  // returned.
  EXPECT_DOUBLE_EQ(at(*of_none, "tradinglimit").as_double(), at(cash, "tradingLimit").as_double());
  // A number that is neither 0 nor one of the account's orders is an error, not treated like 0.
  EXPECT_EQ(limit(987654).status, 400);

  // In turn: another user's account, a stock that is not listed, and a path without a stock.
  for (const char* target : {"/kp-order-stock/v3/bpStock/0010001T/BMRI", "/kp-order-stock/v3/bpStock/0010004T/NOPE",
                             "/kp-order-stock/v3/bpStock/0010004T"}) {
    EXPECT_EQ(user.raw("GET", target).status, 400) << target;
  }
  EXPECT_EQ(send("GET", "/kp-order-stock/v3/bpStock/0010004T/BMRI", {bearer(app_token())}).status, 401);
}

// Split orders stand in the brokerage as their children and withdraw as one; advanced orders wait
// for their trigger on the market's tick, then stand as plain orders; both announce themselves.
TEST_F(SandboxRoutes, SplitAndAdvancedOrdersStandInTheBrokerage) {
  const Caller user(*broker_, "chgpass");
  const std::string account = "0010005T";
  (void)broker_->state().desk().take_notices();
  // The split text is count,from,to, with the sizes in lots. A range of 0,0 asks for even parts,
  // and the route decides which minimum size applies.
  auto split_order = [&](const char* route, const char* split, std::int64_t shares) {
    auto body = order_body("B", account, "ASII", 100, shares, "SPL");
    body["split"] = split;
    return user.post(route, body);
  };
  // Lots explain the rows: 1000 shares are 10 lots, split in three as 4, 3 and 3 with the
  // remainder going to the first. 900 shares in two would be 4.5 lots each, below the 5 of
  // split-smart; 500 in three fall below the 2 of split; and 3,4,5 needs at least 3 * 4 = 12 lots.
  struct Case {
    const char* route;
    const char* split;
    std::int64_t shares;
    std::vector<std::int64_t> children;  // shares; empty: refused with `reason`
    const char* reason;
  } cases[] = {
      {"/kp-order-stock/v3/split", "3,0,0", 1000, {400, 300, 300}, ""},
      {"/kp-order-stock/v3/split-smart", "2,0,0", 1000, {500, 500}, ""},
      {"/kp-order-stock/v3/split-smart", "2,0,0", 900, {}, "Min quantity per order split is 5"},
      {"/kp-order-stock/v3/split", "3,0,0", 500, {}, "Min quantity per order split is 2"},
      {"/kp-order-stock/v3/split", "3,4,5", 1000, {}, "Split range cannot hold 10 lots in 3 orders"},
      {"/kp-order-stock/v3/split", "", 1000, {}, "Split must be three whole numbers: count,from,to"},
      {"/kp-order-stock/v3/split", "1,0,0", 1000, {}, "Split count must be from 2 to 99"},
      {"/kp-order-stock/v3/split", "2,0,0", 1050, {}, "Quantity must be whole lots"},
  };
  std::vector<std::string> numbers;
  for (const Case& c : cases) {
    // Children of earlier rows are still standing, so each row is judged by what it adds to the
    // active list and not by the list's total size.
    const auto before = user.active(account).size();
    auto answer = split_order(c.route, c.split, c.shares);
    const auto after = user.active(account);
    if (c.children.empty()) {
      EXPECT_EQ(at(answer, "status").as_int64(), -1) << c.split;
      EXPECT_EQ(text_of(at(at(answer, "data"), "rejectReason")), c.reason);
      // A refused split must leave no child behind, not even the ones that would have fitted.
      EXPECT_EQ(after.size(), before) << c.split;
      continue;
    }
    ASSERT_EQ(at(answer, "status").as_int64(), 0) << json::write(answer);
    // Only accepted orders reach this line, so numbers[0] is the three-way split of the first row,
    // which the withdrawal below depends on.
    numbers.push_back(text_of(at(at(answer, "data"), "orderID")));
    std::vector<std::int64_t> children;
    // New orders are appended to the active list, so the entries from before onward are this
    // order's children. Lots are turned back into shares to compare with the table.
    for (std::size_t i = before; i < after.size(); ++i) children.push_back(at(after[i], "volume").as_int64() * 100);
    EXPECT_EQ(children, c.children) << c.split;
  }
  // A random split: sizes within the range, adding up to the order.
  {
    const auto before = user.active(account).size();
    // The range can hold the order: three children of 2 to 5 lots cover 6 to 15 lots, and 10 are
    // asked for.
    ASSERT_EQ(at(split_order("/kp-order-stock/v3/split", "3,2,5", 1000), "status").as_int64(), 0);
    const auto after = user.active(account);
    std::int64_t total = 0;
    for (std::size_t i = before; i < after.size(); ++i) {
      const std::int64_t lots = at(after[i], "volume").as_int64();
      EXPECT_TRUE(lots >= 2 && lots <= 5) << lots;
      total += lots;
    }
    // The count and the sum are checked, not the single sizes, since those are drawn at random.
    EXPECT_EQ(after.size() - before, 3u);
    EXPECT_EQ(total, 10);
  }
  const auto notices = broker_->state().desk().take_notices();
  const auto subjects = subjects_of(notices);
  // One announcement for each accepted split: two from the table and the random one. The refused
  // rows must not announce anything.
  EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "kovra.order.split.smart." + account), 3);

  // The first split order withdraws whole, once; its children leave the book.
  auto withdraw = [&](const std::string& number) {
    return user.post("/kp-order-stock/v3/split-smart/cancel", boost::json::object{{"clientCode", account}, {"orderNo", number}});
  };
  // Two other split orders stay in the book, so the withdrawal is measured as a difference:
  // exactly the three children of the first order must go.
  const auto standing = user.active(account).size();
  auto withdrawn = withdraw(numbers[0]);
  EXPECT_EQ(at(withdrawn, "error"), boost::json::value(false)) << json::write(withdrawn);
  EXPECT_EQ(at(at(withdrawn, "data"), "orderno").as_int64(), std::stoll(numbers[0]));
  EXPECT_EQ(user.active(account).size(), standing - 3);
  // A second withdrawal of the same order and a number that was not issued end alike, with error
  // set and status -1.
  for (const std::string& number : {numbers[0], std::string("424242")}) {
    auto again = withdraw(number);
    EXPECT_EQ(at(again, "error"), boost::json::value(true)) << number;
    EXPECT_EQ(at(again, "status").as_int64(), -1);
  }
  // The update as the client's stream reads it.
  const auto update = json::decode<kovraplus::stream::decode::OrderListSmartUpdateData>(
      broker_->state().desk().take_notices().back().payload);
  // The queue was emptied before the withdrawal, so its last entry is the update for that order.
  // It is decoded with the client's stream reader, which ties the payload to what the client can
  // read.
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_EQ(update->order_id, numbers[0]);
  EXPECT_EQ(update->status, "4");
  EXPECT_EQ(update->volume, 10);
  EXPECT_EQ(update->split, 3);

  // Advanced orders: one whose trigger the market meets, one it does not, one past its date.
  mk::Tick tick;
  mk::Market market = running_market(tick);
  // Triggers are set relative to the stock's current price, so the test does not depend on where
  // the running market happens to stand.
  const std::int64_t last = market.find("ASII")->last;
  const char* ADVANCED = "/kp-order-stock/v3/advanced";
  // Operator 4 triggers at or below the given price and 2 at or above it. last <= last + 500 is
  // already true, whereas last * 10 is out of reach. Even so the first order answers O: the
  // condition is tested on a tick, not on entry.
  auto met = user.post(ADVANCED, advanced_body("B", account, "ASII", 4, last + 500, 100, "ADV1"));
  auto waiting = user.post(ADVANCED, advanced_body("B", account, "ASII", 2, last * 10, 100, "ADV2"));
  auto dated_body = advanced_body("B", account, "ASII", 2, last * 10, 100, "ADV3");
  dated_body["timeInForce"] = "2";
  // Milliseconds since the epoch, so this is a date long past. The order is accepted all the same
  // and drops out on the tick that follows.
  dated_body["validUntil"] = 1000;
  auto dated = user.post(ADVANCED, dated_body);
  // Valid through today: the date's end has not come.
  auto today_body = dated_body;
  today_body["clOrderRef"] = "ADV4";
  today_body["validUntil"] =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count() - 1000;
  auto today = user.post(ADVANCED, today_body);
  for (const auto* answer : {&met, &waiting, &dated, &today}) {
    ASSERT_EQ(at(*answer, "status").as_int64(), 0) << json::write(*answer);
    EXPECT_EQ(text_of(at(at(*answer, "data"), "status")), "O");
  }
  // The bodies differ from an acceptable one in a single point each. Shares and buying power are
  // checked when the order is placed, not first when it triggers.
  struct Refused {
    boost::json::object body;
    const char* reason;
  } refused[] = {
      {advanced_body("B", account, "ASII", 3, last, 100, "R1"), "Trigger operator must be 2 or 4"},
      {advanced_body("B", account, "ASII", 2, 0, 100, "R2"), "Trigger price must be positive"},
      {advanced_body("S", account, "BBNI", 2, last, 100, "R3"), "Insufficient shares"},
      {advanced_body("B", account, "ASII", 2, last, 1'000'000'000, "R4"), "Insufficient buying power"},
  };
  for (const Refused& r : refused) {
    auto answer = user.post(ADVANCED, r.body);
    EXPECT_EQ(at(answer, "status").as_int64(), -1) << r.reason;
    EXPECT_EQ(text_of(at(at(answer, "data"), "rejectReason")), r.reason);
  }
  // Waiting advanced orders are not part of the active list, so exactly one new row after the tick
  // means exactly one trigger fired.
  const auto before_tick = user.active(account).size();
  (void)broker_->state().desk().market_tick(market, mk::Tick{}, brokerage::trading_time(Clock::now()));
  const auto after_tick = user.active(account);
  ASSERT_EQ(after_tick.size(), before_tick + 1);
  EXPECT_EQ(text_of(at(after_tick.back(), "orderReff")), "ADV1");
  // The order enters the book at its own order price of 100, not at the trigger price. The tick
  // carries no trades, so it stays there unfilled.
  EXPECT_EQ(at(after_tick.back(), "price").as_int64(), 100);

  // Passes the id exactly as the placing answer gave it, together with a reference, so that the
  // last check can send a reference that does not belong to the order.
  auto stop = [&](const boost::json::value& placed, const char* ref) {
    return user.post("/kp-order-stock/v3/advanced/stop",
                     boost::json::object{{"clientCode", account}, {"clOrderRef", ref},
                                         {"orderId", at(at(placed, "data"), "orderID")}});
  };
  auto stopped = stop(waiting, "ADV2");
  EXPECT_EQ(at(stopped, "status").as_int64(), 0) << json::write(stopped);
  EXPECT_EQ(text_of(at(at(stopped, "data"), "status")), "S");
  // What is no longer waiting says what it became.
  const std::pair<const boost::json::value*, const char*> gone[] = {{&waiting, "S"}, {&met, "M"}, {&dated, "C"}};
  // Stopping succeeds only for an order still waiting, so this also proves that the order valid
  // through today outlived the tick which ended the dated one.
  EXPECT_EQ(at(stop(today, "ADV4"), "status").as_int64(), 0);
  // S is stopped by the user, M turned into a plain order by its trigger, C ended by its date.
  for (const auto& [placed, status] : gone) {
    auto again = stop(*placed, text_of(at(at(*placed, "data"), "clOrderRef")).c_str());
    EXPECT_EQ(at(again, "status").as_int64(), -1) << status;
    EXPECT_EQ(text_of(at(at(again, "data"), "status")), status);
  }
  EXPECT_EQ(at(stop(met, "NOT-ITS-REF"), "status").as_int64(), -1);
}

// A trailing stop follows the highest last price since its entry and sells at the last price once
// it falls the trailing amount below it.
TEST_F(SandboxRoutes, ATrailingStopSellsWhenTheLastFallsItsAmountBelowThePeak) {
  const Caller user(*broker_, "demo2");
  const std::string account = "0010006M";
  mk::Tick tick;
  mk::Market market = running_market(tick);
  // The same moment is used for each tick below, so the passing of real time during the loop plays
  // no part in the outcome.
  const auto now = brokerage::trading_time(Clock::now());
  // A position to sell: a buy far above the market, filled by one of its trades.
  auto bought = user.post("/kp-order-stock/v3/", order_body("B", account, "ASII", 100'000, 100, "POS"));
  ASSERT_EQ(at(bought, "status").as_int64(), 0) << json::write(bought);
  {
    mk::Tick fill;
    const auto* asii = market.find("ASII");
    // A single lot at the last price covers the 100 shares of the order, whose limit of 100,000 is
    // far above it.
    fill.trades.push_back({now.seconds, static_cast<std::size_t>(asii - market.stocks().data()), asii->last, 1});
    (void)broker_->state().desk().market_tick(market, fill, now);
  }
  // An empty active list means the buy was filled in full. Without the shares the sell below would
  // be refused as uncovered.
  ASSERT_TRUE(user.active(account).empty());

  constexpr std::int64_t TRAIL = 2;
  // Trigger and order price are both set to the current last price, but neither decides the sale:
  // the trailing amount does, and the final check expects the price of the moment it fires.
  auto body = advanced_body("S", account, "ASII", 2, market.find("ASII")->last, market.find("ASII")->last, "TRL");
  body["advType"] = 3;
  body["additionalCondition"] = 3;
  body["additionalValue"] = TRAIL;
  auto placed = user.post("/kp-order-stock/v3/advanced", body);
  ASSERT_EQ(at(placed, "status").as_int64(), 0) << json::write(placed);
  // The trailing amount is positive, so the buy side is what makes this one refused.
  auto buy_trail = advanced_body("B", account, "ASII", 2, 100, 100, "TRB");
  buy_trail["additionalCondition"] = 3;
  buy_trail["additionalValue"] = TRAIL;
  EXPECT_EQ(text_of(at(at(user.post("/kp-order-stock/v3/advanced", buy_trail), "data"), "rejectReason")),
            "A trailing stop is a sell with a positive trailing amount");

  // The market steps on; each tick shows the watcher its last price. Bounded: the stop is expected
  // within a few steps of a moving price, and the bound only ends a broken run.
  mk::Rng rng(29);
  std::int64_t peak = 0;
  std::optional<std::int64_t> expected;
  // Mirrors the watcher step by step: take the last price, raise the peak, show the same price to
  // the desk, then test the fall. With prices 5000, 5005, 5003 the peak is 5005, and 5003 <= 5005
  // - 2 ends the loop with 5003 expected.
  for (int i = 0; i < 3000 && !expected; ++i) {
    const std::int64_t last = market.find("ASII")->last;
    peak = std::max(peak, last);
    (void)broker_->state().desk().market_tick(market, mk::Tick{}, now);
    // Tested after the desk has seen this price, so the sell has already fired. The market is not
    // stepped again, because a further move would part the expected price from the one used.
    if (last <= peak - TRAIL) expected = last;
    if (!expected) (void)market.step({0, mk::OPEN_PIN + 400 + i}, rng);
  }
  ASSERT_TRUE(expected) << "the price never fell by the trailing amount";
  const auto active = user.active(account);
  // One row: the stop became a single plain sell, and it still stands because the ticks of the
  // loop carried no trades.
  ASSERT_EQ(active.size(), 1u);
  EXPECT_EQ(text_of(at(active[0], "orderReff")), "TRL");
  EXPECT_EQ(text_of(at(active[0], "bs")), "S");
  // The sell is priced at the last price when it fired, not at the price given in the body.
  EXPECT_EQ(at(active[0], "price").as_int64(), *expected);
}

// The feature's rows of the state file: a restarted sandbox keeps the budget, the accepted terms
// (which sign-in reports), and the split and advanced orders with their numbers.
TEST(SandboxOrdersState, BudgetTermsAndHeldOrdersSurviveARestart) {
  // Declared before the gateways, so it is destroyed after them and the state file's directory
  // outlasts both runs.
  kovraplus::test::TempDir dir;
  // Every start opens the same state file, which is the one link between the two gateways.
  auto start = [&] { return start_broker(dir.path() / "state.db"); };
  const char* BUDGET = "/kp-account-detail/v1/oltuserprofile/budget";
  const std::string account = "0010002T";
  // Signs in anew on each call, because the status is reported in the sign-in answer.
  auto login_status = [](const Caller& c) {
    return at(at(c.post(LOGIN, json::parse(login_body("newpin", "demo123")).value()), "data"), "sku_adv_order_status");
  };
  // Declared outside the block so that the numbers outlive the first gateway and can be used
  // against the second.
  std::string split_number, advanced_id;
  {
    // The gateway lives in this block only. Leaving it shuts the first sandbox down before the
    // second opens the same file, and that is the restart being tested.
    auto gateway = start();
    const Caller user(*gateway, "newpin");
    // A budget that was not set is a success with null data and length 0, not an error.
    EXPECT_EQ(json::write(user.call("GET", BUDGET)), R"({"status":0,"message":"success","length":0,"data":null})");
    const boost::json::object budget{{"budgetValue", 1000000}, {"budgetFrac1", 0.5}, {"budgetFrac2", 0.5},
                                     {"budgetFrac3", 0.5},     {"fractions", {0.5, 0.5}}};
    // The value is sent as a whole number and comes back as 1000000.0: the route holds it as a
    // floating-point figure.
    EXPECT_EQ(json::write(user.call("PUT", BUDGET, budget)),
              R"({"status":0,"message":"success","length":1,"data":{"budgetValue":1000000.0,"budgetFrac1":0.5,)"
              R"("budgetFrac2":0.5,"budgetFrac3":0.5,"fractions":[0.5,0.5]}})");
    // A number sent as text and a negative value are both refused. The budget read after the
    // restart shows that neither replaced the good one.
    for (const char* bad : {R"({"budgetValue":"1000","budgetFrac1":0.5,"budgetFrac2":0.5,"budgetFrac3":0.5,"fractions":[]})",
                            R"({"budgetValue":-1,"budgetFrac1":0.5,"budgetFrac2":0.5,"budgetFrac3":0.5,"fractions":[]})"}) {
      EXPECT_EQ(user.raw("PUT", BUDGET, bad).status, 400) << bad;
    }

    EXPECT_EQ(login_status(user), boost::json::value(0));
    const char* TERMS = "/kp-account-auth/v4/auth/sku-adv-order";
    auto terms = [](const char* username) {
      return json::write(boost::json::object{{"username", username}, {"deviceSeries", "Sandbox Test Machine"},
                                             {"deviceType", "DESKTOP"}, {"appVersion", "1.12.0"}});
    };
    // The terms can be accepted only for the user who is signed in, so another name in the body is
    // refused.
    EXPECT_EQ(user.raw("POST", TERMS, terms("demo")).status, 400);
    EXPECT_EQ(user.raw("POST", TERMS, terms("newpin")).body, R"({"status":0,"message":"success","length":1,"data":null})");
    EXPECT_EQ(login_status(user), boost::json::value(1));

    auto body = order_body("B", account, "BBRI", 100, 1000, "KEEP");
    body["split"] = "2,0,0";
    auto split = user.post("/kp-order-stock/v3/split", body);
    split_number = text_of(at(at(split, "data"), "orderID"));
    // The trigger of 1,000,000 is far above the market and no tick is run here, so the order is
    // certain to be still waiting at the restart.
    auto advanced = user.post("/kp-order-stock/v3/advanced", advanced_body("B", account, "BBRI", 2, 1'000'000, 100, "KEEP"));
    advanced_id = text_of(at(at(advanced, "data"), "orderID"));
    // The two children of the split. The advanced order is held apart until it triggers and does
    // not count here.
    ASSERT_EQ(user.active(account).size(), 2u);
  }
  auto gateway = start();
  const Caller user(*gateway, "newpin");
  EXPECT_EQ(at(at(user.call("GET", BUDGET), "data"), "budgetValue").as_double(), 1000000.0);
  EXPECT_EQ(login_status(user), boost::json::value(1));
  // The next number follows the kept ones.
  auto body = order_body("B", account, "BBRI", 100, 1000, "NEXT");
  body["split"] = "2,0,0";
  // Compared as numbers, since as text 9 would sort after 10. A counter starting over after the
  // restart would hand out a number already in use.
  EXPECT_GT(std::stoll(text_of(at(at(user.post("/kp-order-stock/v3/split", body), "data"), "orderID"))), std::stoll(split_number));
  auto withdrawn = user.post("/kp-order-stock/v3/split-smart/cancel",
                             boost::json::object{{"clientCode", account}, {"orderNo", split_number}});
  // The withdrawal uses the number from before the restart, so it works only if the split order
  // itself was kept and not just its children.
  EXPECT_EQ(at(withdrawn, "error"), boost::json::value(false)) << json::write(withdrawn);
  EXPECT_EQ(user.active(account).size(), 2u);  // the new split order's two children
  auto stopped = user.post("/kp-order-stock/v3/advanced/stop",
                           boost::json::object{{"orderId", advanced_id}, {"clientCode", account}, {"clOrderRef", "KEEP"}});
  // Stopping succeeds for a waiting order, so this shows that the advanced order came back still
  // waiting, with its id and reference.
  EXPECT_EQ(at(stopped, "status").as_int64(), 0) << json::write(stopped);
}

}  // namespace
