// The stock-summary feed end to end in the headless application: the list from a scripted REST
// gateway, names from a real all_stock table, order-book messages from a real nats-server, and the
// table the page receives under the listener name after each of them.
#include <boost/json.hpp>
#include <fstream>

#include "connection_fixture.h"
#include "fake_gateway/fake_gateway.h"
#include "store/database.h"
#include "store/migrations.h"
#include "stream/decode/order_book.h"
#include "stream/stock_summary_stream.h"
#include "support/temp_dir.h"

namespace kovraplus::stream::testing {
namespace {

using kovraplus::test::FakeGateway;
using kovraplus::test::FakeResponse;

std::string order_book(const std::string& stock, const std::string& last, const std::string& value) {
  return R"({"source":"s","msgtype":"ob","Time":"093000","Stock":")" + stock +
         R"(","bid":["5#10#3"],"offer":["10#2#1"],"tradefreq":12,"open":990,"change":50,"close":1000,"last":)" +
         last + R"(,"tradevalue":)" + value +
         R"(,"tradevolumelot":300.5,"high":1060,"low":980,"avgprice":1001.5,"tradevalueallboard":1,)"
         R"("tradevolumelotallboard":1,"lastlotdone":1,"indicativeprice":{"bestbid":1,"bestoffer":2,)"
         R"("openprice":1003,"crosstype":"x","openqty":40},"ARA":1250,"ARB":750,"sentinelprice":1000})";
}

std::string list_row(const std::string& stock, int last, int prev) {
  return R"({"source":"s","msgtype":"m","Time":"t","lastlotdone":1,"Stock":")" + stock + R"(","last":)" +
         std::to_string(last) + R"(,"change":10,"open":1,"high":2,)" +
         R"("low":1,"prev":)" + std::to_string(prev) +
         R"(,"freq":3,"value":4,"volume":5,"bid":[{"price":99,"lot":7,"queue":1}],"offer":[],"marketcap":1.5,"avg":1})";
}

class StockSummaryStreamTest : public NatsConnectionTest {
 protected:
  void SetUp() override {
    NatsConnectionTest::SetUp();
    context::Deployment d = context::built_in_deployment();
    d.market_data_production_base = server.ws_url();
    d.market_data_development_base = server.ws_url();
    d.prod_api_base = gateway.base();
    d.dev_api_base = gateway.base();
    d.pinned_certificates = FakeGateway::pinned_chain().bundle_pem();
    d.public_roots_file = FakeGateway::write_pem_file(dir.path().string(), "public_roots.pem",
                                                      FakeGateway::public_chain().old_root_pem);
    d.system_roots_file = FakeGateway::write_pem_file(
        dir.path().string(), "system_roots.pem",
        FakeGateway::public_chain().old_root_pem + FakeGateway::pinned_chain().old_root_pem);
    d.public_key_pins = "6lX0Twq22QZCmn7AMvQ7M8mIwCQt5Nenis5VQ5Fxlf0=";
    context::install_deployment(*app, d);

    auto url = store::database_url(*app, true);
    ASSERT_TRUE(url);
    std::ofstream(*store::database_url(*app, false)).flush();  // connections never create the file
    auto migrated = run(store::run_migrations(*url));
    ASSERT_TRUE(migrated) << migrated.error().message << " " << *url;
    auto pool = run(store::open_database_pool(*app));
    ASSERT_TRUE(pool);
    ASSERT_TRUE(run(pool->execute(
        "INSERT INTO all_stock (stockcode, stockname, notation_code) VALUES "
        "('ABCD', 'Abcd Tbk', 'X, Y'), ('EFGH', 'Efgh Tbk', 'X,,Y'), ('ABCDE', NULL, NULL)")));
  }

  void list_answer(const std::string& version, const std::string& body) {
    gateway.on("POST", "/kp-equity-mi/" + version + "/marketinfo/stockSummary/list", FakeResponse::json(200, body));
  }

  // The market-cap answer: one entry per code and value.
  void market_caps(std::initializer_list<std::pair<const char*, const char*>> entries) {
    std::string data;
    for (const auto& [stock, cap] : entries) {
      if (!data.empty()) data += ',';
      data += std::string(R"({"stock":")") + stock +
              R"(","listedshares":1,"tradeableshares":1,"prevprice":1,"marketcap":)" + cap + R"(,"lastupdate":"u"})";
    }
    gateway.on("POST", "/kp-stock-util/v1/marketcap",
               FakeResponse::json(200, R"({"ops":"query","servertime":"t","numofstocks":1,"data":[)" + data + "]}"));
  }

  framework::headless::InvokeAnswer call(const std::string& command, boost::json::object args) {
    auto answer = backend->invoke_and_wait("", command, framework::InvokePayload(std::move(args)), 30s);
    EXPECT_TRUE(answer) << command;
    return answer.value_or(framework::headless::InvokeAnswer{});
  }

  boost::json::object summary_args(boost::json::array codes, bool filter_zero, const char* name) {
    boost::json::object args{{"page", 1},       {"pageSize", 50},    {"sortBy", 2},
                             {"sortType", 1},   {"stockCodes", std::move(codes)}, {"filterZero", filter_zero}};
    if (name) args["listenerName"] = name;
    return args;
  }

  // The rows of the n-th table emitted under the name (from 1).
  boost::json::array table(const std::string& name, std::size_t n) {
    EXPECT_TRUE(eventually([&] { return events.count(name) >= n; })) << name << " #" << n;
    auto all = events.payloads(name);
    if (all.size() < n) return {};
    auto v = json::parse(all[n - 1]);
    return v && v->is_array() ? v->as_array() : boost::json::array{};
  }

  void publish(const std::string& subject, const std::string& payload) {
    libnats::Client publisher(server.tcp_url());
    publisher.publish(subject, payload);
    publisher.flush();
  }

  kovraplus::test::AppDirs dirs_before_app;  // constructed before SetUp builds the app
  kovraplus::test::TempDir dir;
  FakeGateway gateway;
};

TEST_F(StockSummaryStreamTest, TheTableFollowsTheOrderBookStreamRowByRow) {
  ASSERT_TRUE(connect());
  settle();
  events.listen(*app, "top50");
  // The rows' own market capitalisations (1.5) give way to the market-cap answer's, by exact code.
  market_caps({{"ABCD", "2.5"}});
  list_answer("v4", R"({"status":0,"message":"ok","length":3,"data":[)" + list_row("ABCDE.RG", 500, 0) + "," +
                        list_row("ABCD.RG", 1000, 990) + "," + list_row("EFGH", 2000, 1990) + "]}");
  auto answer = call("subscribe_stock_summary", summary_args({"ABCDE", "ABCD", "EFGH"}, true, "top50"));
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "true");
  settle();  // the server has every order-book subscription

  auto first = table("top50", 1);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(json::write(first[1]),
            R"({"stockCode":"ABCD","companyName":"Abcd Tbk","last":1000,"change":10,"changePercent":1.0101010101010102,)"
            R"("open":1,"high":2,"low":1,"prev":990,"val":4,"vol":5,"freq":3,"bidPrice":99,"bidQty":7,"offerPrice":0,)"
            R"("offerQty":0,"marketCap":3,"isAccellrt":false,"notationCode":["X","Y"]})");
  EXPECT_EQ(first[0].at("marketCap"), 0);
  EXPECT_EQ(first[2].at("marketCap"), 0);
  EXPECT_EQ(json::write(first[0].at("changePercent")), "null");  // prev 0
  EXPECT_EQ(json::write(first[0].at("companyName")), R"("")");
  EXPECT_EQ(json::write(first[2].at("notationCode")), R"(["X","","Y"])");
  auto requests = gateway.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/kp-equity-mi/v4/marketinfo/stockSummary/list?page=1&pageSize=3&sortBy=2&sortType=1");
  EXPECT_EQ(requests[0].body, R"({"allData":false,"list":["ABCDE","ABCD","EFGH"]})");
  EXPECT_EQ(requests[1].target, "/kp-stock-util/v1/marketcap?x=1");
  EXPECT_EQ(requests[1].body, R"({"ops":"query","listdata":["ABCDE","ABCD","EFGH"]})");

  // Every row's order book is subscribed; the first row whose code begins with secCode follows.
  EXPECT_EQ(counts("kovra-mi-orderbookv2-compress-abcd-rg").first, 1u);
  publish("kovra+.mi.orderbookv2.compress.abcd.rg", order_book("ABCD.RG", "1234.9", "1234.5"));
  auto second = table("top50", 2);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].at("last"), 1234);  // ABCDE begins with ABCD
  EXPECT_EQ(second[0].at("val"), 1235);
  EXPECT_EQ(second[0].at("vol"), 301);
  EXPECT_EQ(second[0].at("bidPrice"), 1005);
  EXPECT_EQ(second[0].at("prev"), 0);
  EXPECT_EQ(second[1], first[1]);
  EXPECT_EQ(second[2], first[2]);

  publish("kovra+.mi.orderbookv2.compress.efgh.rg", order_book("EFGH.RG", "2100", "1"));
  auto third = table("top50", 3);
  ASSERT_EQ(third.size(), 3u);
  EXPECT_EQ(third[0], second[0]);
  EXPECT_EQ(third[2].at("last"), 2100);
  // Taken as the book gives it.
  // (Within a few ulps: the event text is read back by a parser that is not exact to the last bit.)
  EXPECT_DOUBLE_EQ(
      third[2].at("changePercent").to_number<double>(),
      decode::orderbook_handler(order_book("EFGH.RG", "2100", "1")).as_object().at("changePct").to_number<double>());
  // A book for no row, and one that does not decode, change nothing.
  publish("kovra+.mi.orderbookv2.compress.efgh.rg", order_book("ZZZZ", "1", "1"));
  publish("kovra+.mi.orderbookv2.compress.efgh.rg", "not json");
  publish("kovra+.mi.orderbookv2.compress.efgh.rg", order_book("EFGH.RG", "2200", "1"));
  auto fourth = table("top50", 4);
  EXPECT_EQ(fourth[2].at("last"), 2200);
  EXPECT_EQ(events.count("top50"), 4u);

  // Again under the same name: one feed, the first call's order books released. Status -1 answers
  // false, yet its rows fill the table, with their market capitalisation, and are followed.
  market_caps({{"EFGH", "10.4"}});
  list_answer("v3", R"({"status":-1,"message":"closed","data":[)" + list_row("EFGH.RG", 1, 1) + "]}");
  answer = call("subscribe_stock_summary", summary_args({}, false, "top50"));
  EXPECT_EQ(answer.json, "false");
  auto fifth = table("top50", 5);
  ASSERT_EQ(fifth.size(), 1u);
  EXPECT_EQ(fifth[0].at("stockCode"), "EFGH");
  EXPECT_EQ(fifth[0].at("marketCap"), 10);
  requests = gateway.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].body, R"({"allData":true,"list":[]})");
  EXPECT_EQ(requests[2].target, "/kp-equity-mi/v3/marketinfo/stockSummary/list?page=1&pageSize=50&sortBy=2&sortType=1");
  EXPECT_EQ(requests[3].body, R"({"ops":"query","listdata":["EFGH"]})");
  settle();
  EXPECT_EQ(counts("kovra-mi-orderbookv2-compress-efgh-rg").first, 1u);
  EXPECT_EQ(counts("kovra-mi-orderbookv2-compress-abcd-rg").first, 0u);
  publish("kovra+.mi.orderbookv2.compress.efgh.rg", order_book("EFGH.RG", "2300", "1"));
  EXPECT_EQ(table("top50", 6).at(0).at("last"), 2300);

  // A burst of books leaves as fewer tables, the last holding the last book: one table for every
  // book queued more than the windows could take.
  {
    libnats::Client publisher(server.tcp_url());
    for (int price = 3000; price < 3050; ++price) {
      publisher.publish("kovra+.mi.orderbookv2.compress.efgh.rg", order_book("EFGH.RG", std::to_string(price), "1"));
    }
    publisher.flush();
  }
  EXPECT_TRUE(eventually([&] {
    auto tables = events.payloads("top50");
    auto last = json::parse(tables.back());
    return last && last->is_array() && last->as_array().at(0).at("last") == 3049;
  })) << events.count("top50") << " tables, the last at " << events.payloads("top50").back().substr(0, 200);
  EXPECT_LT(events.count("top50"), 6u + 50u);

  EXPECT_EQ(call("unsubscribe_stock_summary", {{"listenerName", "top50"}}).json, "null");
  EXPECT_EQ(live_keys(), 0u);
  EXPECT_EQ(call("unsubscribe_stock_summary", {{"listenerName", "top50"}}).json, "null");
}

// Bursts of books for several stocks, interleaved: each row of the table ends on its stock's newest
// book, whichever of the runtime's workers takes each one.
TEST_F(StockSummaryStreamTest, EveryRowEndsOnItsStocksNewestBookAfterABurst) {
  ASSERT_TRUE(connect());
  settle();
  events.listen(*app, "top50");
  const std::vector<std::string> stocks = {"ABCD", "EFGH", "WXYZ"};
  market_caps({{"ABCD", "1"}, {"EFGH", "1"}, {"WXYZ", "1"}});
  list_answer("v4", R"({"status":0,"message":"ok","length":3,"data":[)" + list_row("ABCD.RG", 1000, 990) + "," +
                        list_row("EFGH.RG", 2000, 1990) + "," + list_row("WXYZ.RG", 3000, 2990) + "]}");
  auto answer = call("subscribe_stock_summary", summary_args({"ABCD", "EFGH", "WXYZ"}, true, "top50"));
  ASSERT_TRUE(answer.ok) << answer.json;
  ASSERT_EQ(table("top50", 1).size(), 3u);
  // The order books' subscriptions stand at the server before anything is published.
  auto client = this->client();
  ASSERT_TRUE(client);
  ASSERT_TRUE(run(client->flush()));

  // The last price of each row in the newest table; 0 for a row that is not there.
  auto last_prices = [&] {
    std::vector<std::int64_t> out(stocks.size(), 0);
    auto tables = events.payloads("top50");
    auto rows = json::parse(tables.back());
    if (!rows || !rows->is_array()) return out;
    for (const auto& row : rows->as_array()) {
      for (std::size_t i = 0; i < stocks.size(); ++i) {
        if (row.at("stockCode") == stocks[i].c_str()) out[i] = row.at("last").to_number<std::int64_t>();
      }
    }
    return out;
  };
  auto subject = [](const std::string& stock) {
    std::string lower = stock;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "kovra+.mi.orderbookv2.compress." + lower + ".rg";
  };
  constexpr int BOOKS_PER_STOCK = 100;
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE("burst " + std::to_string(round));
    std::vector<std::int64_t> newest;
    {
      libnats::Client publisher(server.tcp_url());
      for (int n = 0; n < BOOKS_PER_STOCK; ++n) {
        for (std::size_t i = 0; i < stocks.size(); ++i) {
          const int price = 10000 * round + 1000 * static_cast<int>(i) + n;
          publisher.publish(subject(stocks[i]), order_book(stocks[i] + ".RG", std::to_string(price), "1"));
        }
      }
      publisher.flush();
    }
    for (std::size_t i = 0; i < stocks.size(); ++i) {
      newest.push_back(10000 * round + 1000 * static_cast<int>(i) + BOOKS_PER_STOCK - 1);
    }
    std::vector<std::int64_t> shown;
    EXPECT_TRUE(eventually([&] { return (shown = last_prices()) == newest; }))
        << "the last table shows " << shown[0] << ", " << shown[1] << ", " << shown[2];
  }
}

// A filter chosen while the unfiltered list is still on its way: the late list of the earlier call
// must not replace the filtered table, nor leave its order books subscribed.
TEST_F(StockSummaryStreamTest, ALaterSubscriptionSupersedesOneStillWaitingForItsList) {
  ASSERT_TRUE(connect());
  settle();
  events.listen(*app, "top50");
  market_caps({{"ABCD", "1"}, {"EFGH", "1"}});
  gateway.on_handler("POST", "/kp-equity-mi/v3/marketinfo/stockSummary/list", [](const kovraplus::test::RecordedRequest& r) {
    bool all = r.body.find(R"("allData":true)") != std::string::npos;
    auto response = FakeResponse::json(
        200, R"({"status":0,"message":"ok","data":[)" + list_row(all ? "EFGH" : "ABCD", 1000, 990) + "]}");
    if (all) response.delay_before_head = 1500ms;
    return response;
  });

  std::atomic<bool> first_done = false;
  backend->invoke("", "subscribe_stock_summary", framework::InvokePayload(summary_args({}, false, "top50")),
                  [&](const framework::headless::InvokeAnswer&) { first_done = true; });
  ASSERT_TRUE(gateway.wait_for_requests(1, 10s));
  auto filtered = call("subscribe_stock_summary", summary_args({"ABCD"}, false, "top50"));
  ASSERT_TRUE(filtered.ok) << filtered.json;
  ASSERT_TRUE(eventually([&] { return first_done.load(); }));
  settle();

  auto tables = events.payloads("top50");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_NE(tables[0].find(R"("stockCode":"ABCD")"), std::string::npos) << tables[0];
  EXPECT_EQ(counts("kovra-mi-orderbookv2-compress-abcd-rg").first, 1u);
  EXPECT_EQ(counts("kovra-mi-orderbookv2-compress-efgh-rg").first, 0u);
  // The feed follows the filtered table only.
  publish("kovra+.mi.orderbookv2.compress.abcd.rg", order_book("ABCD.RG", "1100", "1"));
  EXPECT_EQ(table("top50", 2).at(0).at("last"), 1100);
  EXPECT_EQ(call("unsubscribe_stock_summary", {{"listenerName", "top50"}}).json, "null");
  EXPECT_EQ(live_keys(), 0u);
}

TEST_F(StockSummaryStreamTest, FailuresGiveAnEmptyTableOrTheSubscriptionError) {
  events.listen(*app, "listener_stock_summary");
  gateway.on("POST", "/kp-equity-mi/v3/marketinfo/stockSummary/list", FakeResponse::json(500, "{}"));
  auto answer = call("subscribe_stock_summary", summary_args({}, false, nullptr));
  EXPECT_EQ(answer.json, "false");
  EXPECT_EQ(json::write(table("listener_stock_summary", 1)), "[]");

  // Rows but no connection: the table is emitted, then the command fails and keeps nothing.
  list_answer("v3", R"({"status":0,"message":"ok","data":[)" + list_row("ABCD", 1, 1) + "]}");
  answer = call("subscribe_stock_summary", summary_args({}, false, nullptr));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, "\"Not connected\"");
  EXPECT_EQ(table("listener_stock_summary", 2).size(), 1u);

  // Connected: the default name's feed subscribes, and its unsubscribe releases everything.
  ASSERT_TRUE(connect());
  settle();
  answer = call("subscribe_stock_summary", summary_args({}, false, nullptr));
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(counts("kovra-mi-orderbookv2-compress-abcd-rg").first, 1u);
  EXPECT_EQ(call("unsubscribe_stock_summary", {}).json, "null");
  EXPECT_EQ(live_keys(), 0u);
}

TEST_F(StockSummaryStreamTest, TheListFailsWithTheSharedErrorValue) {
  const StockSummaryRequest request{.page = 1, .pageSize = 10, .sortBy = 0, .sortType = 0, .stockCodes = {}};
  gateway.on("POST", "/kp-equity-mi/v3/marketinfo/stockSummary/list", FakeResponse::json(500, R"({"e":1})"));
  auto failed = run(api::fetch_stock_summary_list(*app, request, false));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (api::ApiError{"Internal server error", 500, R"({"e":1})"}));

  list_answer("v3", R"({"status":0,"message":"ok"})");
  auto empty = run(api::fetch_stock_summary_list(*app, request, false));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), (api::ApiError{"No data in stock summary response", 0, std::nullopt}));
}

}  // namespace
}  // namespace kovraplus::stream::testing
