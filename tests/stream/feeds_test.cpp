// The page's market-data feeds against a real nats-server: each subscribe command receives its
// subject's messages under its event name, shares one server subscription per name and ends it
// with the last unsubscribe; live-trade filtering and relays; the stock-summary table following
// the order-book stream.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

#include "connection_fixture.h"
#include "api/text_decode.h"
#include "stream/decode/market_updates.h"
#include "stream/decode/order_book.h"
#include "stream/feeds.h"
#include "stream/live_trade_relay.h"
#include "support/user_token.h"

namespace kovraplus::stream::testing {
namespace {

// GET of the server's monitoring endpoint; the body.
std::string monitor_get(std::uint16_t port, const std::string& target) {
  namespace ip = boost::asio::ip;
  // The calls below block, so the context never needs to be run.
  boost::asio::io_context io;
  ip::tcp::socket socket(io);
  socket.connect({ip::make_address("127.0.0.1"), port});
  // HTTP/1.0 has the server close the connection after its answer. The read loop relies on this:
  // it takes the end of the stream as the end of the body and never looks at a length header.
  std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(request));
  std::string response;
  boost::system::error_code ec;
  char buffer[4096];
  for (int i = 0; i < 4096; ++i) {  // bounded: 16 MiB at most
    // The error code form is needed because the normal end of the stream is reported as an error,
    // which would otherwise be thrown. On an error no bytes are read, so the append below adds
    // nothing.
    std::size_t n = socket.read_some(boost::asio::buffer(buffer), ec);
    response.append(buffer, n);
    if (ec) break;
  }
  // The body starts after the blank line, four characters past the match. Without one the result
  // is empty, which server_subscriptions then fails to parse and reports as 999.
  auto body = response.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : response.substr(body + 4);
}

// Adds a signed-in user to the connection fixture, along with helpers for the round trip of a
// feed. A test calls connected(), then subscribed(), which sends the command and starts recording
// the event name it answers. It waits with server_subscriptions_become until the server knows the
// subject, and only then publishes, because the server does not keep a message for a subscriber
// that comes later.
class FeedsTest : public NatsConnectionTest {
 protected:
  void SetUp() override {
    // The base set-up has to run first, since the lines below use the server and app that this
    // class does not declare itself.
    NatsConnectionTest::SetUp();
    point_at(server.ws_url());
    // Signed in with the accounts the account feeds below follow.
    ASSERT_TRUE(run(store::set_user_access_token(*app, kovraplus::test::user_token_with_accounts(OWN_ACCOUNTS))));
  }

  // The accounts that belong to the signed-in user. The account test uses 0010006T as somebody
  // else's because it is not in this list.
  inline static const std::vector<std::string> OWN_ACCOUNTS = {"U1", "U2"};

  // Server subscriptions of the subject, over every client connection.
  std::size_t server_subscriptions(const std::string& subject) {
    auto body = json::parse(monitor_get(server.monitor_port(), "/connz?subs=1"));
    // 999 matches none of the counts the tests wait for. Returning 0 would let an unreadable
    // answer pass as "nothing is subscribed".
    if (!body || !body->is_object()) return 999;
    std::size_t n = 0;
    for (const auto& c : body->at("connections").as_array()) {
      // A connection may come without this list, for example a publisher that subscribed to
      // nothing, so its absence is skipped and not treated as an error.
      const auto* subs = c.as_object().if_contains("subscriptions_list");
      if (!subs) continue;
      // The comparison adds 1 for each match. Two server subscriptions of the same subject would
      // therefore give 2, which is how the tests notice a name that is not shared.
      for (const auto& s : subs->as_array()) n += s.as_string() == subject;
    }
    return n;
  }
  bool server_subscriptions_become(const std::string& subject, std::size_t n) {
    // A command can answer before the server has handled the subscription, so the count is polled
    // and not read once.
    return eventually([&] { return server_subscriptions(subject) == n; });
  }

  // Sends a command as the page would and waits up to 30 seconds. The check here fails only if
  // there is no answer at all; a command that refuses still answers, with ok false and the reason
  // in json, and the tests look at that themselves.
  framework::headless::InvokeAnswer call(const std::string& command, boost::json::object args = {}) {
    auto answer = backend->invoke_and_wait("", command, framework::InvokePayload(std::move(args)), 30s);
    EXPECT_TRUE(answer) << command;
    return answer.value_or(framework::headless::InvokeAnswer{});
  }
  // The event name a subscribe command answered, listened to from now on.
  std::string subscribed(const std::string& command, boost::json::object args = {}) {
    auto answer = call(command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.json;
    auto value = json::parse(answer.json);
    // An empty name tells the caller that the subscription failed. Nothing is listened to in that
    // case.
    if (!answer.ok || !value || !value->is_string()) return {};
    std::string name(value->as_string());
    hear(name);
    return name;
  }

  // Records the name's events once, however many times it is subscribed.
  void hear(const std::string& name) {
    // The tests expect exact event counts, so a name that is subscribed twice must not get a
    // second recorder.
    if (std::find(heard_keys.begin(), heard_keys.end(), name) != heard_keys.end()) return;
    heard_keys.push_back(name);
    events.listen(*app, name);
  }

  void publish(const std::string& subject, std::string_view payload) {
    // Each call opens a client of its own, so the message reaches the app through the server like
    // a real feed. The flush sends it out before the client goes away at the end of the call.
    libnats::Client publisher(server.tcp_url());
    publisher.publish(subject, payload);
    publisher.flush();
  }

  void connected() {
    ASSERT_TRUE(connect());
    settle();
  }
};

// Used for all the order-book cases, even those that subscribe to another stock: the event name
// comes from the subject, and the ABCD.RG in the payload has no say in it.
const char* ORDER_BOOK =
    R"({"source":"s","msgtype":"ob","Time":"093000","Stock":"ABCD.RG","bid":["5#10#3","0#4#1"],"offer":["10#2#1"],)"
    R"("tradefreq":12,"open":990,"change":50,"close":1000,"last":1050.7,"tradevalue":1234.5,)"
    R"("tradevolumelot":300,"high":1060,"low":980,"avgprice":1001.5,"tradevalueallboard":1,)"
    R"("tradevolumelotallboard":1,"lastlotdone":1,"indicativeprice":{"bestbid":1,"bestoffer":2,)"
    R"("openprice":1003,"crosstype":"x","openqty":40},"ARA":1250,"ARB":750,"sentinelprice":1000})";

// One call with a subject far over the bound is answered with the reason; the connection, and the
// other widgets' subscriptions on it, go on.
TEST_F(FeedsTest, AnOversizeSubjectIsRefusedAndTheStreamGoesOn) {
  connected();
  const std::string name = subscribed("nats_subscribe", {{"subject", "some.subject"}});
  ASSERT_TRUE(server_subscriptions_become("some.subject", 1));

  // 10 << 20 is 10,485,760 characters, against a bound of 1024 bytes.
  auto refused = call("nats_subscribe", {{"subject", std::string(std::size_t{10} << 20, 'x')}});
  EXPECT_FALSE(refused.ok);
  // Compared inside EXPECT_TRUE, with the printed text cut to 200 characters, so that a failure
  // cannot dump a message holding the ten-megabyte subject into the log.
  EXPECT_TRUE(refused.json == R"("subject longer than 1024 bytes")") << refused.json.substr(0, 200);

  // The earlier subscription must still deliver after the refusal, which shows that the oversize
  // subject did not cost the connection.
  publish("some.subject", "still here");
  ASSERT_TRUE(eventually([&] { return events.count(name) == 1; }));
  EXPECT_EQ(call("check_nats_state").json, R"({"is_connected":true,"label":"Connected"})");
  EXPECT_EQ(events.count("reconnect_nats_callback"), 0u) << "the connection was never lost";
}

// One row of the feed table: the command with its single argument, the subject it should subscribe
// on the server and the event name it should answer. The event name is the subject without its
// plus sign and with dashes for dots, so kovra+.mi.tradingsession becomes kovra-mi-tradingsession.
struct FeedCase {
  const char* command;
  const char* key;  // argument key, or "" for none
  const char* argument;
  const char* subject;
  const char* event;
  std::string payload;
  boost::json::value (*decode)(std::string_view);  // what the page should get; null: the raw text
};

TEST_F(FeedsTest, EachFeedReceivesItsSubjectUnderItsNameAndEndsWithTheLastUnsubscribe) {
  connected();
  // Stock codes and index names are lower-cased in the subject, while account ids keep their case.
  // A code ending in "-R" goes to the tn board and others to rg; the plain code "R" checks that
  // the dash is needed. The composite payload lacks the market totals, so its own handler gives
  // back text where the plain index handler would give an object, and a mix-up of the two would
  // show.
  const std::vector<FeedCase> cases = {
      {"nats_subscribe", "subject", "some.subject", "some.subject", "some-subject", "plain", nullptr},
      {"subscribe_halfday_notification", "", "", "kovra+.desktop.notify.message", "kovra-desktop-notify-message",
       R"(["o","foreign_net_buy","12:00","text"])", &decode::half_day_recap_handler},
      {"subscribe_orderbook", "stockCode", "BBCA", "kovra+.mi.orderbookv2.compress.bbca.rg",
       "kovra-mi-orderbookv2-compress-bbca-rg", ORDER_BOOK, &decode::orderbook_handler},
      {"subscribe_orderbook", "stockCode", "BBCA-R", "kovra+.mi.orderbookv2.compress.bbca-r.tn",
       "kovra-mi-orderbookv2-compress-bbca-r-tn", ORDER_BOOK, &decode::orderbook_handler},
      {"subscribe_orderbook_expand", "stockCode", "Abcd-r", "kovra+.mi.all.orderbookv2.compress.abcd-r.tn",
       "kovra-mi-all-orderbookv2-compress-abcd-r-tn", ORDER_BOOK, &decode::orderbook_expand_handler},
      {"subscribe_lastprice", "stockCode", "R", "kovra+.mi.lastprice.r.rg", "kovra-mi-lastprice-r-rg",
       R"({"boardcode":"RG","seccode":"R","last":7250,"change":-25.5,"changepct":-0.35,"prev":7275,)"
       R"("lastupdate":"2024-01-02","time":"10:00:01"})",
       &decode::last_price_handler},
      {"subscribe_tradingsession", "", "", "kovra+.mi.tradingsession", "kovra-mi-tradingsession",
       R"({"state":"open","state_id":1,"description":"Sesi 1","ntime":93000})", &decode::trading_session_handler},
      {"subscribe_indices", "indexName", "composite", "kovra+.mi.indices.composite", "kovra-mi-indices-composite",
       R"({"source":"s","msgtype":"idx","Time":"100000","indices":"composite","open":1,"last":2,)"
       R"("high":3,"low":0.5,"prev":1.5,"chg":0.5,"chgpct":33.3})",
       &decode::indices_composite_handler},
      {"subscribe_indices", "indexName", "LQ45", "kovra+.mi.indices.lq45", "kovra-mi-indices-lq45",
       R"({"source":"s","msgtype":"idx","Time":"100000","indices":"lq45","open":1,"last":2,)"
       R"("high":3,"low":0.5,"prev":1.5,"chg":0.5,"chgpct":33.3})",
       &decode::indices_handler},
      {"subscribe_position", "currentUserId", "U1", "kovra.portfolio.U1", "kovra-portfolio-U1", R"({"a":1})",
       nullptr},
      {"subscribe_trade", "currentUserId", "U1", "kovra.trade.U1", "kovra-trade-U1", "\xff" "bad utf8", nullptr},
      {"subscribe_split_smart", "currentUserId", "U1", "kovra.order.split.smart.U1", "kovra-order-split-smart-U1",
       R"({"x":1})", &decode::split_smart_update_handler},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.argument);
    boost::json::object args;
    // An empty key means the command takes no argument, so args stays an empty object.
    if (*c.key) args[c.key] = c.argument;
    std::string name = subscribed(c.command, args);
    ASSERT_EQ(name, c.event);
    // The second subscribe must answer the same name and add no server subscription; the check
    // below still expects exactly 1.
    EXPECT_EQ(subscribed(c.command, args), name);  // a second listener of the same name
    ASSERT_TRUE(server_subscriptions_become(c.subject, 1));

    publish(c.subject, c.payload);
    // Runs the same decoder directly on the payload, so the comparison shows that the feed is
    // wired to the right handler. Feeds without one pass their text on, with invalid UTF-8
    // replaced.
    boost::json::value expected =
        c.decode ? c.decode(c.payload) : boost::json::value(api::utf8_lossy(c.payload));
    ASSERT_TRUE(eventually([&] { return events.count(name) == 1; }));
    auto got = json::parse(events.payloads(name)[0]);
    ASSERT_TRUE(got);
    // The order book stamps its receive time.
    for (auto* v : {&expected, &*got}) {
      // The order book was decoded twice, here and in the app, at slightly different times. The
      // member is removed from both sides, also for feeds where it comes from the message.
      if (v->is_object()) v->as_object().erase("time");
    }
    EXPECT_EQ(json::write(*got), json::write(expected));

    // Two subscribes need two unsubscribes. After the first the name is still counted once and the
    // server subscription stands; after the second both are gone.
    EXPECT_EQ(call("nats_unsubscribe", {{"listenerName", name}}).json, "null");
    EXPECT_EQ(counts(name), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
    EXPECT_EQ(server_subscriptions(c.subject), 1u);
    EXPECT_EQ(call("nats_unsubscribe", {{"listenerName", name}}).json, "null");
    EXPECT_TRUE(server_subscriptions_become(c.subject, 0));
    EXPECT_EQ(counts(name), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
  }
  // The invalid byte FF becomes U+FFFD, which is EF BF BD in UTF-8. The literals are split because
  // the letters "bad" are hexadecimal digits and would be read as part of the escape.
  EXPECT_EQ(std::string(json::write(boost::json::value(api::utf8_lossy("\xff" "bad utf8")))),
            "\"\xef\xbf\xbd" "bad utf8\"");
}

TEST_F(FeedsTest, WithoutAClientEverySubscribeAnswersNotConnected) {
  // This test never calls connected(), so there is no client yet.
  for (const char* command : {"subscribe_tradingsession", "subscribe_live_trade", "subscribe_live_trade_all"}) {
    auto answer = call(command);
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.json, "\"Not connected\"") << command;
  }
  // Ending a name that was never subscribed is no error. The key count of 0 shows that the refused
  // subscribes left nothing behind.
  EXPECT_EQ(call("nats_unsubscribe", {{"listenerName", "kovra-mi-tradingsession"}}).json, "null");
  EXPECT_EQ(live_keys(), 0u);
}

TEST_F(FeedsTest, AWildcardSubjectIsSubscribedButNeverReachesThePage) {
  connected();
  std::string name = subscribed("nats_subscribe", {{"subject", "kovra+.*.x"}});
  EXPECT_EQ(name, "kovra-*-x");
  std::string plain = subscribed("nats_subscribe", {{"subject", "kovra+.y.x"}});
  ASSERT_TRUE(server_subscriptions_become("kovra+.*.x", 1));
  // The subject matches both the wildcard and the plain subscription. Waiting for the plain event
  // first makes sure that the message did reach the app before the wildcard's count is read as 0.
  publish("kovra+.y.x", "m");
  ASSERT_TRUE(events.wait_for(plain, json_text("m")));
  EXPECT_EQ(events.count(name), 0u);
  // The wildcard still holds its subscription although it delivers nothing.
  EXPECT_EQ(counts(name), std::make_pair(std::uint64_t{1}, std::uint64_t{1}));
}

// The positions, trades and split orders of an account are the signed-in user's alone: another
// user's account, or a wildcard where the account goes, is refused with the reason and nothing is
// subscribed, so that account's messages never reach the page; the user's own accounts are followed.
TEST_F(FeedsTest, AccountStreamsAreFollowedForTheSignedInUsersOwnAccountsOnly) {
  connected();
  // The text expected when the account is named outright, whichever command carries it. The raw
  // command reports the argument "subject", the account commands "currentUserId".
  auto other_user = [](const std::string& command, const std::string& key) {
    return "invalid args `" + key + "` for command `" + command + "`: 0010006T is not an account of the signed-in user";
  };
  const std::string wildcard =
      "invalid args `subject` for command `nats_subscribe`: "
      "a wildcard in place of the account reaches other users' accounts";
  struct Refused {
    const char* command;
    const char* argument;
    const char* subject;  // what it would subscribe
    std::string error;
  };
  // In a subject, * stands for one part and > for one or more at the end. A foreign account is
  // refused as such even when other parts are wildcards, as in kovra.*.0010006T. Where a wildcard
  // could itself match the account, the second message is given: *.*.* has the three parts of
  // kovra.trade.U1, and > matches every subject.
  const std::vector<Refused> refused = {
      {"subscribe_position", "0010006T", "kovra.portfolio.0010006T", other_user("subscribe_position", "currentUserId")},
      {"subscribe_trade", "0010006T", "kovra.trade.0010006T", other_user("subscribe_trade", "currentUserId")},
      {"subscribe_split_smart", "0010006T", "kovra.order.split.smart.0010006T",
       other_user("subscribe_split_smart", "currentUserId")},
      {"subscribe_trade", "*", "kovra.trade.*",
       "invalid args `currentUserId` for command `subscribe_trade`: * is not an account of the signed-in user"},
      {"nats_subscribe", "kovra.portfolio.0010006T", "kovra.portfolio.0010006T",
       other_user("nats_subscribe", "subject")},
      {"nats_subscribe", "kovra.trade.0010006T", "kovra.trade.0010006T", other_user("nats_subscribe", "subject")},
      {"nats_subscribe", "kovra.order.split.smart.0010006T", "kovra.order.split.smart.0010006T",
       other_user("nats_subscribe", "subject")},
      {"nats_subscribe", "kovra.*.0010006T", "kovra.*.0010006T", other_user("nats_subscribe", "subject")},
      {"nats_subscribe", "*.trade.0010006T", "*.trade.0010006T", other_user("nats_subscribe", "subject")},
      {"nats_subscribe", "kovra.order.*.*.0010006T.>", "kovra.order.*.*.0010006T.>",
       other_user("nats_subscribe", "subject")},
      {"nats_subscribe", "kovra.trade.*", "kovra.trade.*", wildcard},
      {"nats_subscribe", "kovra.portfolio.>", "kovra.portfolio.>", wildcard},
      {"nats_subscribe", "kovra.order.>", "kovra.order.>", wildcard},
      {"nats_subscribe", "kovra.>", "kovra.>", wildcard},
      {"nats_subscribe", "*.*.*", "*.*.*", wildcard},
      {"nats_subscribe", ">", ">", wildcard},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(std::string(c.command) + " " + c.argument);
    // The command is a plain C string, so it is turned into a std::string to compare its
    // characters and not its address.
    const char* key = c.command == std::string("nats_subscribe") ? "subject" : "currentUserId";
    auto answer = call(c.command, {{key, c.argument}});
    EXPECT_FALSE(answer.ok);
    // An answer is JSON text, so the expected reason is written as a JSON string before it is
    // compared.
    EXPECT_EQ(answer.json, json::write(boost::json::value(c.error)));
  }
  // Listens under the names the refused subscriptions would have had. Without this, a message that
  // leaked through would go unrecorded and the last check would pass for nothing.
  for (const char* name : {"kovra-portfolio-0010006T", "kovra-trade-0010006T", "kovra-order-split-smart-0010006T"}) {
    hear(name);
  }

  // The user's own accounts, and subjects of no account's stream, wildcards in them or not.
  struct Followed {
    const char* command;
    const char* argument;
    const char* subject;   // what it subscribes
    const char* publish;   // a subject it hears; null for a wildcard, whose events never reach the page
  };
  // kovra.trade and *.* have two parts and so cannot reach an account, which sits in the third
  // part or later. kovra+ is a different first part from kovra, so a wildcard under it is free. A
  // wildcard elsewhere is also allowed when the account named is the user's own, as in kovra.*.U2.
  const std::vector<Followed> followed = {
      {"subscribe_position", "U1", "kovra.portfolio.U1", "kovra.portfolio.U1"},
      {"subscribe_trade", "U2", "kovra.trade.U2", "kovra.trade.U2"},
      {"subscribe_split_smart", "U1", "kovra.order.split.smart.U1", "kovra.order.split.smart.U1"},
      {"nats_subscribe", "kovra.portfolio.U2", "kovra.portfolio.U2", "kovra.portfolio.U2"},
      {"nats_subscribe", "kovra.trade", "kovra.trade", "kovra.trade"},
      {"nats_subscribe", "kovra.*.U2", "kovra.*.U2", nullptr},
      {"nats_subscribe", "kovra.order.split.smart.U2.>", "kovra.order.split.smart.U2.>", nullptr},
      {"nats_subscribe", "kovra+.mi.*.rg", "kovra+.mi.*.rg", nullptr},
      {"nats_subscribe", "*.*", "*.*", nullptr},
  };
  std::vector<std::string> names;
  for (const auto& c : followed) {
    SCOPED_TRACE(std::string(c.command) + " " + c.argument);
    const char* key = c.command == std::string("nats_subscribe") ? "subject" : "currentUserId";
    names.push_back(subscribed(c.command, {{key, c.argument}}));
    ASSERT_FALSE(names.back().empty());
    ASSERT_TRUE(server_subscriptions_become(c.subject, 1));
  }
  // Subscriptions reach the server in the order of the calls: none of the refused ones stands.
  for (const auto& c : refused) EXPECT_EQ(server_subscriptions(c.subject), 0u) << c.subject;

  // The other user's messages reach no one here; the user's own arrive.
  for (const char* subject : {"kovra.portfolio.0010006T", "kovra.trade.0010006T", "kovra.order.split.smart.0010006T"}) {
    publish(subject, R"({"orderId":"theirs"})");
  }
  // The user's own messages are published after the other user's. Once they have arrived, the scan
  // below goes through everything that was heard, under whatever name.
  for (std::size_t i = 0; i < followed.size(); ++i) {
    if (!followed[i].publish) continue;
    publish(followed[i].publish, R"({"orderId":"ours"})");
    EXPECT_TRUE(eventually([&] { return events.count(names[i]) >= 1; })) << names[i];
  }
  for (const auto& heard : events.all()) EXPECT_EQ(heard.payload.find("theirs"), std::string::npos) << heard.name;

  // Signed out, no account is the user's; a subject of no account's stream is still subscribed.
  ASSERT_TRUE(run(store::clear_session_cache(*app)));
  auto signed_out = call("subscribe_position", {{"currentUserId", "U1"}});
  EXPECT_FALSE(signed_out.ok);
  EXPECT_EQ(signed_out.json,
            R"("invalid args `currentUserId` for command `subscribe_position`: no user is signed in")");
  // The raw command applies the same rule, so it is no way round a missing sign-in, while a
  // subject outside the account streams needs no user.
  auto raw = call("nats_subscribe", {{"subject", "kovra.trade.U1"}});
  EXPECT_FALSE(raw.ok);
  EXPECT_EQ(raw.json, R"("invalid args `subject` for command `nats_subscribe`: no user is signed in")");
  EXPECT_FALSE(subscribed("nats_subscribe", {{"subject", "some.subject"}}).empty());
}

const char* TRADES_PART1 = R"({"source":"feed","msgtype":"lt","data":[)";
// The lot is pasted in as text and not as a number, so that a test can also write one that does
// not decode, such as 12.5.
std::string trade(const char* stock, const char* board, const char* lot) {
  return std::string(R"({"Time":"093001","Stock":")") + stock + R"(","Board":")" + board +
         R"(","Price":1250,"Lot":)" + lot +
         R"(,"Buyer":"XY","Seller":"ZZ-","BuyerFD":"D","SellerFD":"F","change":25,"changepct":2.04,"TradeNo":"1","Action":""})";
}
// Joins the rows with commas and closes the array and the object that TRADES_PART1 leaves open.
std::string trades(std::initializer_list<std::string> rows) {
  std::string out = TRADES_PART1;
  bool first = true;
  for (const auto& r : rows) {
    if (!first) out += ',';
    out += r;
    first = false;
  }
  return out + "]}";
}

// (code, index) of each row of a batch event.
std::vector<std::pair<std::string, std::uint64_t>> rows_of(const std::string& payload) {
  std::vector<std::pair<std::string, std::uint64_t>> out;
  auto v = json::parse(payload);
  // A payload that is not an array gives a marker row that no test expects, so the comparison
  // fails and shows why, where an empty list could pass for an empty batch.
  if (!v || !v->is_array()) return {{"unreadable", 0}};
  for (const auto& r : v->as_array()) {
    out.emplace_back(std::string(r.at("code").as_string()), r.at("index").to_number<std::uint64_t>());
  }
  return out;
}

using Rows = std::vector<std::pair<std::string, std::uint64_t>>;

TEST_F(FeedsTest, LiveTradeRowsAreCountedPerMessageAndFilteredByTheStoredFilter) {
  connected();
  std::string name = subscribed("subscribe_live_trade");
  ASSERT_EQ(name, "kovra-mi-livetrade-interval-running-trade");
  EXPECT_EQ(subscribed("subscribe_live_trade"), name);  // shares the counter
  ASSERT_TRUE(server_subscriptions_become("kovra+.mi.livetrade.interval", 1));

  publish("kovra+.mi.livetrade.interval", trades({trade("AAAA", "RG", "10"), trade("BBBB", "NG", "5")}));
  ASSERT_TRUE(eventually([&] { return events.count(name) == 1; }));
  // The index is the number of the message and not of the row, so both rows carry 1.
  EXPECT_EQ(rows_of(events.payloads(name)[0]), (Rows{{"AAAA", 1}, {"BBBB", 1}}));

  // A broken message still takes a number.
  publish("kovra+.mi.livetrade.interval", trades({trade("AAAA", "RG", "12.5")}));
  ASSERT_TRUE(eventually([&] { return events.count(name) == 2; }));
  // A lot of 12.5 makes the message unreadable. It is sent on as an empty batch and uses up number
  // 2, so the next rows carry 3.
  EXPECT_EQ(events.payloads(name)[1], "[]");

  // Asks for the regular board, a lot of at least 10 and two stocks. The extra highlight member
  // does not stop the filter from being stored.
  auto stored = call("set_live_trade_filter",
                     {{"filter", json::parse(R"({"action":"all","board":"regular","priceRange":{},"priceChange":{},)"
                                             R"("minimumLot":10,"highlight":{"x":1}})")
                                     .value()},
                      {"stocks", boost::json::array{"AAAA", "CCCC"}}});
  ASSERT_TRUE(stored.ok) << stored.json;
  // Refused: the stored filter stays.
  auto refused = call("set_live_trade_filter",
                      {{"filter", json::parse(R"({"action":"BUY","board":"all","priceRange":{},"priceChange":{}})").value()},
                       {"stocks", boost::json::array{}}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(live_trade_filter(*app).stocks, (std::vector<std::string>{"AAAA", "CCCC"}));

  publish("kovra+.mi.livetrade.interval",
          trades({trade("AAAA", "RG", "10"), trade("AAAA", "NG", "10"), trade("AAAA", "RG", "9"),
                  trade("BBBB", "RG", "10"), trade("CCCC", "RG", "11")}));
  ASSERT_TRUE(eventually([&] { return events.count(name) == 3; }));
  // AAAA with lot 10 passes, so the minimum is inclusive. The second row fails on its board, the
  // third on its lot of 9 and BBBB on the stock list; CCCC passes with 11.
  EXPECT_EQ(rows_of(events.payloads(name)[2]), (Rows{{"AAAA", 3}, {"CCCC", 3}}));
}

TEST_F(FeedsTest, CompressedLiveTradeSkipsBadLinesAndIsNotFiltered) {
  connected();
  // This filter names a stock that no row has, so both rows would be dropped if the compressed
  // feed used it.
  set_live_trade_filter(*app, {.action = decode::FilterAction::Sell}, {"NONE"});
  std::string name = subscribed("subscribe_live_trade_compressed");
  ASSERT_EQ(name, "kovra-mi-livetradev2-interval-running-trade");
  ASSERT_TRUE(server_subscriptions_become("kovra+.mi.livetradev2.interval", 1));
  // A line needs 13 fields between its bars. The second line has 12 and is skipped; the third ends
  // in an empty field, which still counts, and its lot of "+1" is accepted.
  const std::string good1 = "093001|AAAA|RG|1250|10|XY|ZZ|D|F|25|2.04|1|B";
  const std::string twelve = "093001|BBBB|RG|1250|10|XY|ZZ|D|F|25|2.04|1";
  const std::string good2 = "093002|CCCC|NG|50.5|+1|AA|BB|I|I|0|0|2|";
  // Mixes both kinds of line end with an empty line and one of a single space. Neither of those
  // gives a row, and the whole text makes one event.
  publish("kovra+.mi.livetradev2.interval", good1 + "\r\n" + twelve + "\n" + good2 + "\n\n \n");
  ASSERT_TRUE(eventually([&] { return events.count(name) == 1; }));
  EXPECT_EQ(rows_of(events.payloads(name)[0]), (Rows{{"AAAA", 1}, {"CCCC", 1}}));
}

TEST_F(FeedsTest, SharedLiveTradeIsRelayedUnderEachListenerName) {
  connected();
  const std::string shared = "kovra-mi-livetrade-interval";
  const std::string subject = "kovra+.mi.livetrade.interval";
  // These commands answer null and not an event name, so the names have to be listened to by hand
  // before anything is published.
  for (const char* n : {"kovra-mi-livetrade-interval", "relay_a", "relay_b", "listener_live_trade"}) hear(n);

  EXPECT_EQ(call("subscribe_live_trade_all", {{"listenerName", "relay_a"}}).json, "null");
  EXPECT_EQ(call("subscribe_live_trade_all", {{"listenerName", "relay_b"}}).json, "null");
  EXPECT_EQ(call("subscribe_live_trade_all", {{"listenerName", "relay_b"}}).json, "null");  // replaces b's relay
  EXPECT_EQ(call("subscribe_live_trade_all").json, "null");  // the default name
  ASSERT_TRUE(server_subscriptions_become(subject, 1));
  // Four calls but three names: relay_a, relay_b and the default listener_live_trade. Calling
  // again for relay_b replaced its share and did not add one.
  EXPECT_EQ(counts(shared).first, 3u);

  publish(subject, trades({trade("AAAA", "RG", "10")}));
  ASSERT_TRUE(eventually([&] { return events.count("listener_live_trade") == 1; }));
  ASSERT_TRUE(eventually([&] { return events.count(shared) == 1; }));
  for (const char* n : {"relay_a", "relay_b"}) {
    ASSERT_TRUE(eventually([&] { return events.count(n) == 1; })) << n;
  }
  // The relay writes the rows in declaration order; the primary event in sorted order.
  EXPECT_TRUE(events.payloads("relay_a")[0].starts_with(R"([{"index":1,"time":"093001","code":"AAAA")"))
      << events.payloads("relay_a")[0];
  // Sorted order puts action first, while the relay starts with index. A reader of these events
  // must go by key and not by position.
  EXPECT_TRUE(events.payloads(shared)[0].starts_with(R"([{"action":"SELL","board":"RG")")) << events.payloads(shared)[0];

  // The text form takes over b's name, and b's share of the JSON subscription goes with it.
  EXPECT_EQ(call("subscribe_live_trade_all_compressed", {{"listenerName", "relay_b"}}).json, "null");
  EXPECT_EQ(counts(shared).first, 2u);
  ASSERT_TRUE(server_subscriptions_become("kovra+.mi.livetradev2.interval", 1));
  publish("kovra+.mi.livetradev2.interval", "093001|DDDD|RG|1250|10|XY|ZZ|D|F|25|2.04|1|B");
  // The first event of relay_b came from the JSON feed, so the text row is its second. It carries
  // index 1 because the text subscription counts its own messages.
  ASSERT_TRUE(eventually([&] { return events.count("relay_b") == 2; }));
  EXPECT_EQ(rows_of(events.payloads("relay_b")[1]), (Rows{{"DDDD", 1}}));
  EXPECT_EQ(events.count("relay_a"), 1u);

  // Removing a name that was never added answers null and leaves the other shares alone.
  EXPECT_EQ(call("unsubscribe_live_trade_all", {{"listenerName", "never"}}).json, "null");
  EXPECT_EQ(call("unsubscribe_live_trade_all", {{"listenerName", "relay_a"}}).json, "null");
  EXPECT_EQ(call("unsubscribe_live_trade_all").json, "null");
  // relay_a and the default name held the last two shares, relay_b having moved to the text feed,
  // so the server subscription ends here.
  EXPECT_TRUE(server_subscriptions_become(subject, 0));
  EXPECT_EQ(call("unsubscribe_live_trade_all_compressed", {{"listenerName", "relay_b"}}).json, "null");
  EXPECT_TRUE(server_subscriptions_become("kovra+.mi.livetradev2.interval", 0));
  EXPECT_EQ(live_keys(), 0u);

  // A relay removed is not heard again.
  std::string name = subscribed("nats_subscribe", {{"subject", subject}});
  ASSERT_TRUE(server_subscriptions_become(subject, 1));
  ASSERT_EQ(name, "kovra-mi-livetrade-interval");
  publish(subject, trades({trade("EEEE", "RG", "10")}));
  // The recorder for this name has been running since the start: one event from the first message
  // and one from this.
  ASSERT_TRUE(eventually([&] { return events.count(name) == 2; }));
  EXPECT_EQ(events.count("relay_a"), 1u);
  EXPECT_EQ(events.count("listener_live_trade"), 1u);
}

}  // namespace
}  // namespace kovraplus::stream::testing
