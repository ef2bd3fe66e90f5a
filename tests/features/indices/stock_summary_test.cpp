// The stock-summary list: its request, the market-capitalisation request for the rows it answers,
// and the join of the two into the page's rows.
#include <string>
#include <vector>

#include "features/indices/commands.h"
#include "support/feature_test.h"

namespace kovraplus::indices::testing {
namespace {

using kovraplus::test::FakeResponse;
using StockSummaryTest = kovraplus::test::FeatureTest<&commands>;

// `post_stock_summary` asks v3 and `post_stock_summary_without_zero` asks v4; both then use the
// same market-cap service.
constexpr const char* V3 = "/kp-equity-mi/v3/marketinfo/stockSummary/list";
constexpr const char* V4 = "/kp-equity-mi/v4/marketinfo/stockSummary/list";
constexpr const char* CAP = "/kp-stock-util/v1/marketcap";

// A row as the server sends it; `cap` is the row's own market capitalisation member, if any.
std::string row(const std::string& stock, const std::string& cap = "") {
  // `Stock` leads here although the page gets it fourth, and `unknown` must be dropped. With an
  // empty `cap` the member is left out entirely, not sent as null.
  return R"({"Stock":")" + stock +
         R"(","source":"s","msgtype":"m","Time":"t","prev":1000,"high":1100,"open":1000,"low":990,"last":1050,)"
         R"("freq":12,"value":5000,"volume":300,"bid":[{"price":1045,"lot":7,"queue":1}],"offer":[],"avg":1500,)"
         R"("lastlotdone":1,"change":50,"unknown":{"a":1})" +
         (cap.empty() ? "" : R"(,"marketcap":)" + cap) + "}";
}

// The same row as the page receives it.
std::string page_row(const std::string& stock, const std::string& cap) {
  // Of the numbers ahead of the market cap only `avg` changes its form, from 1500 to 1500.0; the
  // prices, volume and bid entries stay integers. `marketcap` is always present for the page, so
  // each caller must say what it expects there.
  return R"({"source":"s","msgtype":"m","Time":"t","Stock":")" + stock +
         R"(","prev":1000,"high":1100,"open":1000,"low":990,"last":1050,"freq":12,"value":5000,"volume":300,)"
         R"("bid":[{"price":1045,"lot":7,"queue":1}],"offer":[],"avg":1500.0,"lastlotdone":1,"change":50,"marketcap":)" +
         cap + "}";
}

// This builds both the server's answer and the page's expected text, which works because the
// envelope is passed on unchanged. The length of 9 is deliberately not the number of rows: it is
// handed through, not counted.
std::string list(const std::string& rows, const std::string& head = R"("status":0,"message":"ok","length":9)") {
  return "{" + head + R"(,"data":[)" + rows + "]}";
}

std::string cap_entry(const std::string& stock, const std::string& cap) {
  return R"({"stock":")" + stock + R"(","listedshares":1,"tradeableshares":1,"prevprice":1,"marketcap":)" + cap +
         R"(,"lastupdate":"u"})";
}

// `numofstocks` is fixed at 1 whatever the number of entries, and the join test passes five, so
// the join can't depend on it.
std::string caps(const std::string& entries) {
  return R"({"ops":"query","servertime":"t","numofstocks":1,"data":[)" + entries + "]}";
}

// The empty `stockCodes` asks for all stocks, and the page size of 50 is then sent as given.
constexpr const char* ARGS = R"({"page":1,"pageSize":50,"sortBy":14,"sortType":1,"stockCodes":[]})";

TEST_F(StockSummaryTest, EachListAsksItsServiceThenTheMarketCapOfItsRows) {
  // `target` holds only the query; the test puts `path` in front of it to get the full target.
  struct Case {
    const char* command;
    const char* path;
    const char* args;
    const char* target;
    const char* body;
  };
  // A list of stocks overrides the page size: three codes, one of them repeated, turn 50 into 3
  // and set `allData` to false. The last case sends the largest unsigned 64-bit page number, which
  // must arrive without loss, and a page size of 0, which stands when no stocks are named.
  const Case cases[] = {
      {"post_stock_summary", V3, ARGS, "?page=1&pageSize=50&sortBy=14&sortType=1", R"({"allData":true,"list":[]})"},
      // With stocks the page size is their number, repeats counted.
      {"post_stock_summary_without_zero", V4,
       R"({"page":2,"pageSize":50,"sortBy":0,"sortType":0,"stockCodes":["BBCA","TLKM","BBCA"]})",
       "?page=2&pageSize=3&sortBy=0&sortType=0", R"({"allData":false,"list":["BBCA","TLKM","BBCA"]})"},
      {"post_stock_summary", V3,
       R"({"page":18446744073709551615,"pageSize":0,"sortBy":1,"sortType":1,"stockCodes":[]})",
       "?page=18446744073709551615&pageSize=0&sortBy=1&sortType=1", R"({"allData":true,"list":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The second code ends in ".RG" twice and must still be asked for as TLKM, so removing one
    // suffix isn't enough.
    gateway.on("POST", c.path, FakeResponse::json(200, list(row("BBCA.RG") + "," + row("TLKM.RG.RG"))));
    gateway.on("POST", CAP, FakeResponse::json(200, caps("")));
    // The gateway's record keeps growing from case to case, so the requests of this call are found
    // by their offset from the count taken here.
    const std::size_t before = gateway.requests().size();
    auto answer = call(c.command, c.args);
    EXPECT_TRUE(answer.ok) << answer.json;
    auto seen = gateway.requests();
    // This has to stop the test on a mismatch, because the lines after it index both requests.
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(seen[before].method, "POST");
    EXPECT_EQ(seen[before].target, std::string(c.path) + c.target);
    EXPECT_EQ(seen[before].body, c.body);
    // The market cap of the rows' codes without their ".RG".
    EXPECT_EQ(seen[before + 1].method, "POST");
    EXPECT_EQ(seen[before + 1].target, "/kp-stock-util/v1/marketcap?x=1");
    EXPECT_EQ(seen[before + 1].body, R"({"ops":"query","listdata":["BBCA","TLKM"]})");
  }
}

TEST_F(StockSummaryTest, RowsTakeTheMarketCapOfTheirOwnCode) {
  // The rows cover a market cap of the row's own, a code without a suffix, a different suffix and
  // a doubled ".RG".
  gateway.on("POST", V3,
             FakeResponse::json(200, list(row("ABCD.RG", "5") + "," + row("ABC.RG") + "," + row("EFGH", "9.5") + "," +
                                          row("ABC.TN") + "," + row("X.RG.RG"))));
  // ABC stands ahead of ABCD and an entry without a code ahead of all: neither is ABCD's.
  gateway.on("POST", CAP,
             FakeResponse::json(200, caps(cap_entry("", "7") + "," + cap_entry("ABC", "1") + "," +
                                          cap_entry("ABCD", "1500000.5") + "," + cap_entry("ABCD", "2") + "," +
                                          cap_entry("X", "1e20"))));
  auto answer = call("post_stock_summary", ARGS);
  ASSERT_TRUE(answer.ok) << answer.json;
  // ABCD gets 1500000.5, the first of its two entries, and not the 5 its own row carried. EFGH has
  // no entry, so its own 9.5 is replaced by 0.0. ABC.TN takes the value of ABC, and 1e20 is
  // written as 1e+20.
  EXPECT_EQ(answer.json, list(page_row("ABCD", "1500000.5") + "," + page_row("ABC", "1.0") + "," +
                              page_row("EFGH", "0.0") + "," + page_row("ABC.TN", "1.0") + "," + page_row("X", "1e+20")));
  // Only ".RG" is removed before the request, so ABC.TN is asked for with its suffix and EFGH as
  // it stands. The codes keep the order of the rows.
  EXPECT_EQ(gateway.requests().back().body, R"({"ops":"query","listdata":["ABCD","ABC","EFGH","ABC.TN","X"]})");
}

TEST_F(StockSummaryTest, AFailedMarketCapRequestLeavesEveryRowAtZero) {
  // The timeout is cut to 300 milliseconds so that the answer held back for three seconds counts
  // as failed without a long wait.
  api::set_default_request_timeout(*app, std::chrono::milliseconds(300));
  // The first row brings a market cap of 5, which shows that a failed lookup doesn't fall back to
  // the row's own figure.
  const std::string rows = row("ABCD.RG", "5") + "," + row("EFGH");
  const std::string zero = list(page_row("ABCD", "0.0") + "," + page_row("EFGH", "0.0"));
  // The late answer is valid and would give ABCD 1.0, so a zero in its row can only come from
  // giving up on the wait.
  FakeResponse late = FakeResponse::json(200, caps(cap_entry("ABCD", "1")));
  late.delay_before_head = std::chrono::seconds(3);
  // The three failures are an HTTP error, a 200 whose body lacks the expected members, and a
  // timeout. The call itself succeeds each time, because the list is still worth showing without
  // market caps.
  for (const FakeResponse& failure : {FakeResponse::text(500, "down"), FakeResponse::json(200, "{}"), late}) {
    SCOPED_TRACE(failure.status);
    gateway.on("POST", V3, FakeResponse::json(200, list(rows)));
    gateway.on("POST", CAP, failure);
    auto answer = call("post_stock_summary", ARGS);
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, zero);
  }
}

TEST_F(StockSummaryTest, TheListsOwnOutcomesComeFirst) {
  struct Case {
    std::string answer;
    bool ok;
    std::string page;
  };
  // With status -1 the two rows sent are thrown away and a length of 0 is written, though the
  // server gave none. A null or missing `data` is an error with its own message, unlike an empty
  // list. In the bad arrays the bid list is null in one, and the other has 17 elements instead of
  // 18.
  const Case cases[] = {
      // Status -1: no rows, length 0, and no market-cap request.
      {list(row("ABCD.RG") + "," + row("EFGH"), R"("status":-1,"message":"closed")"), true,
       R"({"status":-1,"message":"closed","length":0,"data":[]})"},
      {R"({"status":0,"message":"ok","data":null})", false, R"({"message":"No data in stock summary response"})"},
      {R"({"status":0,"message":"ok"})", false, R"({"message":"No data in stock summary response"})"},
      // One bad row fails the whole answer: an integer with a fraction, a null list, a short array.
      {list(row("A") + "," + R"({"Stock":"B","last":1500.0})"), false,
       R"({"body":"error decoding response body","message":"Struct Deserialization error"})"},
      {list(R"(["s","m","t","A",1,1,1,1,1,1,1,1,null,[],1,1,1,null])"), false,
       R"({"body":"error decoding response body","message":"Struct Deserialization error"})"},
      {list(R"(["s","m","t","A",1,1,1,1,1,1,1,1,[],[],1,1,1])"), false,
       R"({"body":"error decoding response body","message":"Struct Deserialization error"})"},
  };
  // A working market-cap answer is in place for all cases, so the count of requests below shows
  // that the second request isn't sent, rather than sent and failed.
  gateway.on("POST", CAP, FakeResponse::json(200, caps(cap_entry("ABCD", "1"))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    gateway.on("POST", V3, FakeResponse::json(200, c.answer));
    const std::size_t before = gateway.requests().size();
    auto answer = call("post_stock_summary", ARGS);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.json, c.page);
    // Exactly one request, the list itself, may have gone out: each of these outcomes is settled
    // before the market cap is asked for.
    EXPECT_EQ(gateway.requests().size(), before + 1);
  }

  // An empty list still asks the market cap, for no stocks; a row given as an array of 18 reads.
  gateway.on("POST", V3,
             FakeResponse::json(200, R"({"status":0,"message":"ok","data":[["s","m","t","A.RG",1,1,1,1,1,1,1,1,[],[],1,1,1,null]]})"));
  auto answer = call("post_stock_summary", ARGS);
  // The missing length comes out as null. The row's null market cap becomes 0.0, since the only
  // entry on offer is ABCD and the row's code is A once ".RG" is gone.
  EXPECT_EQ(answer.json,
            R"({"status":0,"message":"ok","length":null,"data":[{"source":"s","msgtype":"m","Time":"t","Stock":"A",)"
            R"("prev":1,"high":1,"open":1,"low":1,"last":1,"freq":1,"value":1,"volume":1,"bid":[],"offer":[],"avg":1.0,)"
            R"("lastlotdone":1,"change":1,"marketcap":0.0}]})");
  gateway.on("POST", V3, FakeResponse::json(200, list("")));
  answer = call("post_stock_summary", ARGS);
  // The length of 9 stays as the server gave it even with no rows; only status -1 sets it to 0.
  EXPECT_EQ(answer.json, R"({"status":0,"message":"ok","length":9,"data":[]})");
  EXPECT_EQ(gateway.requests().back().body, R"({"ops":"query","listdata":[]})");
}

}  // namespace
}  // namespace kovraplus::indices::testing
