// The account records of the signed-in user and the cash positions from the brokerage's ledger,
// which move when an order rests and when it fills.
#include "brokerage/desk.h"
#include "routes/fixture.h"

namespace {

using namespace kovraplus::sandbox::route_tests;
namespace brokerage = kovraplus::sandbox::brokerage;

// On a bad body it records the failure and still returns an object, so the caller goes on. A later
// `at` on that empty object then throws, while `[]` only adds a null.
boost::json::object object_of(const std::string& body) {
  auto value = json::parse(body);
  EXPECT_TRUE(value && value->is_object()) << body;
  return value && value->is_object() ? value->as_object() : boost::json::object{};
}

// Puts the user's token straight into the broker's state, without the login route, so these tests
// need neither a password nor a device. The user has to exist, because the result of the lookup is
// dereferenced unchecked.
std::vector<std::string> user_headers(Gateway& broker, const std::string& app, const char* username) {
  return {app, "content-type: application/json",
          "accessToken: " + broker.state().issue_user_tokens(*broker.state().find_user(username), Clock::now()).access_token};
}

TEST_F(SandboxRoutes, AccountInfoListsEveryAccountOfTheUser) {
  const std::string app = bearer(app_token());
  const HttpsReply reply = send("GET", "/kp-account-detail/v2/oltuseraccount/info", user_headers(*broker_, app, "demo"));
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto answer = object_of(reply.body);
  const auto& data = answer.at("data").as_array();
  std::vector<std::string> accounts;
  for (const auto& record : data) {
    const auto& r = record.as_object();
    accounts.push_back(text_of(r.at("accno")));
    EXPECT_EQ(text_of(r.at("accname")), "Demo Investor");
    EXPECT_EQ(text_of(r.at("email")), "demo@sandbox.kovraplus.test");
    // Fixes the number of members in each record, so a field added to or dropped from the route
    // shows up here.
    EXPECT_EQ(r.size(), 37u);
  }
  // The list is compared in order, so the sequence of the accounts is part of what the route
  // promises.
  EXPECT_EQ(accounts, (std::vector<std::string>{"0010001T", "0010001M", "0010001F", "0010001B"}));
  EXPECT_EQ(answer.at("length").as_int64(), 4);
  // The application's token alone does not name a user, hence 401.
  EXPECT_EQ(send("GET", "/kp-account-detail/v2/oltuseraccount/info", {app}).status, 401);
}

TEST_F(SandboxRoutes, CashPositionFollowsTheLedgerThroughARestingOrderAndAFill) {
  const std::string app = bearer(app_token());
  const auto demo2 = user_headers(*broker_, app, "demo2");
  // Reads the cash position of one account and checks the frame around it: status "00" and exactly
  // one entry. With an empty list it returns an empty object, so nothing is read past the end.
  auto cash = [&](const std::vector<std::string>& headers, const std::string& account) {
    const HttpsReply reply = send("GET", "/kp-account-portfolio/v3/accCashPos/" + account, headers);
    EXPECT_EQ(reply.status, 200) << reply.body;
    auto answer = object_of(reply.body);
    EXPECT_EQ(text_of(answer["status"]), "00");
    const auto& list = answer["accCashPosInfo"].as_array();
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? boost::json::object{} : list[0].as_object();
  };
  // Takes the figure from the ledger itself, as the reference for what the route reports. It
  // becomes a double because the route's amounts are read as doubles.
  auto ledger_cash = [&](const char* account) {
    return static_cast<double>(
        broker_->state().desk().read([&](const brokerage::Ledger& l) { return l.account(account)->cash; }));
  };
  auto before = cash(demo2, "0010006T");
  EXPECT_EQ(text_of(before["accno"]), "0010006T");
  EXPECT_EQ(before["cashBalance"].as_double(), ledger_cash("0010006T"));
  EXPECT_EQ(before["cashonhand"].as_double(), ledger_cash("0010006T"));
  // Nothing is held back yet, so the buying power equals the cash. The differences checked below
  // start from this state.
  EXPECT_EQ(before["tradingLimit"].as_double(), before["cashBalance"].as_double());

  // demo2 buys 100 TLKM above the market: while it rests it holds its value out of the buying
  // power and the cash to withdraw, not out of the cash; the market's trade fills it.
  boost::json::object order{{"buySell", "B"},       {"clOrderRef", "CASH"}, {"clientCode", "0010006T"},
                            {"insvtType", "I"},     {"ordPrice", 9000},     {"ordQty", 100},
                            {"orderPeriod", 0},     {"slPrice", 0},         {"stockCode", "TLKM"},
                            {"stopLimit", "0"},     {"timeInForce", "0"}};
  ASSERT_EQ(send("POST", "/kp-order-stock/v3/", demo2, json::write(order)).status, 200);
  auto resting = cash(demo2, "0010006T");
  EXPECT_EQ(resting["cashBalance"].as_double(), before["cashBalance"].as_double());
  // 100 shares at 9000 are 900000, the amount held back while the order rests.
  EXPECT_EQ(resting["tradingLimit"].as_double(), before["tradingLimit"].as_double() - 900000);
  EXPECT_EQ(resting["cashAvailForWithdraw"].as_double(), before["cashAvailForWithdraw"].as_double() - 900000);

  const auto time = brokerage::trading_time(Clock::now());
  {
    // This market serves only to build the tick: it gives the listings and the position of the
    // stock among them. The desk under test is the broker's own.
    kovraplus::sandbox::market::Market market(kovraplus::sandbox::market::built_in_listings());
    kovraplus::sandbox::market::Tick tick;
    const auto* tlkm = market.find("TLKM");
    ASSERT_NE(tlkm, nullptr);
    // A trade names its stock by index, which the pointer difference gives because `tlkm` points
    // into this market's own list of stocks. The quantity is in lots, so the 100 shares are
    // divided by the lot size; with lots of 100 that is 1.
    tick.trades.push_back({time.seconds, static_cast<std::size_t>(tlkm - market.stocks().data()), 9000,
                           100 / tlkm->listing.lot_size});
    // The trade's price of 9000 meets the order's limit of 9000 and its quantity covers the whole
    // order, so one tick fills it completely.
    broker_->state().desk().market_tick(market, tick, time);
  }
  auto filled = cash(demo2, "0010006T");
  EXPECT_EQ(filled["cashBalance"].as_double(), before["cashBalance"].as_double() - 900000);
  EXPECT_EQ(filled["cashBalance"].as_double(), ledger_cash("0010006T"));
  // The limit is as low as it was while the order rested and no lower: the hold has turned into a
  // payment, and the 900000 must not be taken twice.
  EXPECT_EQ(filled["tradingLimit"].as_double(), before["tradingLimit"].as_double() - 900000);
  EXPECT_EQ(filled["tbuyvalue"].as_double() - before["tbuyvalue"].as_double(), 900000);
  // Although the cash fell by 900000, the total has to stay as it was, so the purchase must be
  // made up for elsewhere in it.
  EXPECT_EQ(filled["totalAsset"].as_double(), before["totalAsset"].as_double());

  // Another user's account, and no user at all.
  EXPECT_EQ(send("GET", "/kp-account-portfolio/v3/accCashPos/0010001T", demo2).status, 400);
  EXPECT_EQ(send("GET", "/kp-account-portfolio/v3/accCashPos/0010006T", {app}).status, 401);
}

TEST_F(SandboxRoutes, NotificationsKeepTheirReadMarkPerUser) {
  const std::string app = bearer(app_token());
  const auto headers = user_headers(*broker_, app, "newpin");
  auto list = [&] {
    const HttpsReply reply = send("POST", "/kp-personal-data/v1/notifikasi?x=x", headers,
                                  R"({"ops":"all","userid":"newpin","requestid":"abc"})");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return object_of(reply.body);
  };
  auto before = list();
  ASSERT_EQ(before.at("data").as_array().size(), 3u);
  EXPECT_EQ(before.at("numofrow").as_int64(), 3);
  // A reference into `before`, which stays unchanged; the state after the update is fetched into
  // an object of its own.
  const auto& first = before.at("data").as_array()[0].as_object();
  EXPECT_EQ(text_of(first.at("status")), "U");
  auto update = [&](const char* id) {
    const HttpsReply reply = send("POST", "/kp-personal-data/v1/notifikasi?x=x", headers,
                                  std::string(R"({"ops":"update","userid":"newpin","requestid":"abc","notifid":")") + id + "\"}");
    EXPECT_EQ(reply.status, 200) << reply.body;
    return object_of(reply.body);
  };
  // The temporary string behind `c_str` lives until the whole expression is done, and so through
  // the request.
  EXPECT_FALSE(update(text_of(first.at("notifikasiid")).c_str()).at("error").as_bool());
  // An unknown id is reported in the body's `error` member while the HTTP status stays 200, as
  // `update` itself checks.
  EXPECT_TRUE(update("N99").at("error").as_bool());
  auto after = list();
  // Only the updated row turns from "U" to "R". The second keeps its mark, and the rows have kept
  // their order.
  EXPECT_EQ(text_of(after.at("data").as_array()[0].as_object().at("status")), "R");
  EXPECT_EQ(text_of(after.at("data").as_array()[1].as_object().at("status")), "U");
}

TEST_F(SandboxRoutes, StatementsAreSmallValidPdfFilesInBase64) {
  const std::string app = bearer(app_token());
  const auto headers = user_headers(*broker_, app, "demo");
  const HttpsReply reply = send("GET", "/kp-doc/v1/quendral-report/1/1/202611", headers);
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto answer = object_of(reply.body);
  const auto& data = answer.at("data").as_object();
  EXPECT_EQ(text_of(data.at("remarks")), "available");
  const auto& files = data.at("docData").as_array();
  ASSERT_EQ(files.size(), 1u);
  // The strict decoder is used so that malformed base64 gives no result and stops the test.
  auto pdf = kovraplus::base64_decode_strict(text_of(files[0].as_object().at("docData")));
  ASSERT_TRUE(pdf);
  EXPECT_TRUE(pdf->starts_with("%PDF-1.4\n"));
  EXPECT_TRUE(pdf->ends_with("%%EOF\n"));
  // The size is that of the decoded file, not of its longer base64 text.
  EXPECT_EQ(files[0].as_object().at("fileSize").as_double(), static_cast<double>(pdf->size()));
  // The trailer points at the cross-reference table, whose entries point at their objects.
  const auto start = pdf->rfind("startxref\n");
  ASSERT_NE(start, std::string::npos);
  // "startxref" and its line break are ten characters, so the number begins at start + 10; `stoul`
  // stops at the line break after it.
  const std::size_t xref = std::stoul(pdf->substr(start + 10));
  EXPECT_EQ(pdf->substr(xref, 5), "xref\n");
  for (int object = 1; object <= 5; ++object) {
    // The table starts with "xref" and a line such as "0 6", 5 and 4 bytes with their line breaks,
    // which makes 9. Entries are 20 bytes each and begin with a ten-digit offset. Entry 0 stands
    // for no object, so object 1 is read at xref + 29 and object 5 at xref + 109.
    const std::size_t offset = std::stoul(pdf->substr(xref + 9 + 20 * object, 10));
    EXPECT_EQ(pdf->substr(offset, std::to_string(object).size() + 6), std::to_string(object) + " 0 obj") << object;
  }

  // This form of the path takes an eight-digit date and answers with a status instead of a file.
  // The same date on the 1/1 form, which took the six-digit 202611 above, is refused with 400.
  const HttpsReply email = send("GET", "/kp-doc/v1/quendral-report/0/0/20261201", headers);
  ASSERT_EQ(email.status, 200) << email.body;
  EXPECT_EQ(object_of(email.body).at("data").as_object().at("status").as_int64(), 1);
  EXPECT_EQ(send("GET", "/kp-doc/v1/quendral-report/1/1/20261201", headers).status, 400);
  EXPECT_EQ(send("GET", "/kp-doc/v1/quendral-report/1/1/202611", {app}).status, 401);
}

}  // namespace
