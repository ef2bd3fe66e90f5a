// The wire request of every portfolio command: method, raw target and body bytes, one line per
// command.
#include "features/portfolio/commands.h"
#include "support/feature_test.h"

namespace kovraplus::portfolio::testing {
namespace {

using kovraplus::test::FakeResponse;
using kovraplus::test::WireCase;
using PortfolioTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* POSITIONS = R"({"status":"00","accstockpos":[]})";
constexpr const char* ONE = R"({"status":"00","description":"ok","avgPrice":1,"gainLoss":0,"stockAvailable":0})";
// Shared by the two rows whose answer holds a data list; the journey and gain-loss summary rows
// write the same answer without that member.
constexpr const char* ENVELOPE = R"({"status":200,"message":"","length":0,"data":[]})";
// Its keys run in alphabetical order, which neither command's arguments follow. The comparison is
// on bytes, so moving a key here breaks both rows that use it.
constexpr const char* PERSONAL =
    R"({"accno":"A123T","enddate":"2024-01-31","ops":"0","requestid":"r1","startdate":"2024-01-01","userid":"u1"})";

// Each row gives the command, its JSON arguments, the raw target and the answer; the POST rows add
// three more fields, the last being the expected body. A slash becomes %2F and a question mark
// %3F, so "a/b?c" turns into a%2Fb%3Fc. Dots stay as they are inside a longer value, but a value
// that is just ".." becomes %2E%2E, since a bare dot segment could be resolved away and change the
// path. The settlement schedule row passes accno first and still expects userid first: body order
// is fixed by the command, not by the caller.
const WireCase WIRE[] = {
    {"get_all_acc_stock_pos", R"({"clientCode":"0123T"})", "/kp-account-portfolio/v2/accStockPos/0123T", POSITIONS},
    {"get_acc_stock_pos", R"({"clientCode":"0123T","stockCode":"BBCA"})",
     "/kp-account-portfolio/v2/accStockPos/0123T/BBCA", ONE},
    // A page-given value that holds a path's own characters stays one segment.
    {"get_acc_stock_pos", R"({"clientCode":"../../x","stockCode":"a/b?c"})",
     "/kp-account-portfolio/v2/accStockPos/..%2F..%2Fx/a%2Fb%3Fc", ONE},
    {"get_stock_portfolio_asset_allocation", R"({"clientCode":"0123T"})",
     "/kp-account-portfolio/v3/assetAllocation/0123T", R"({})"},
    {"get_stock_portfolio_asset_allocation", R"({"clientCode":".."})", "/kp-account-portfolio/v3/assetAllocation/%2E%2E",
     R"({})"},
    {"get_account_asset_position", "{}", "/kp-account-portfolio/v3/assetPosition", R"({})"},
    {"post_portofolio_settlement_detail", R"({"userid":"u1","ops":"settlementdetail","accno":"0123T","t03":"-1"})",
     "/kp-cash-flow/v1/rpcoms?x=0", "{}", false, "POST",
     R"({"userid":"u1","ops":"settlementdetail","accno":"0123T","t03":"-1"})"},
    {"post_portofolio_settlement_schedule", R"({"accno":"0123T","ops":"settlementv2","userid":"u1"})",
     "/kp-cash-flow/v1/rpcoms?x=0", "{}", false, "POST", R"({"userid":"u1","ops":"settlementv2","accno":"0123T"})"},
    {"post_realize_today_perstock", R"({"userid":"u\"1","ops":"profit","accno":"0123T"})", "/kp-cash-flow/v1/rpcoms?x=0",
     "{}", false, "POST", R"({"userid":"u\"1","ops":"profit","accno":"0123T"})"},
    {"get_investment_journey", R"({"clientCode":"0123T","year":"2024"})",
     "/kp-stock-performance/v1/investment-journey/0123T/2024", R"({"status":200,"message":"","length":0})"},
    {"get_investment_journey_year", R"({"clientCode":"0123T"})",
     "/kp-stock-performance/v1/investment-journey/years/0123T", ENVELOPE},
    {"get_gain_loss_summary", R"({"clientCode":"0123T","dateFrom":"2024-01-01","dateTo":"2024/01/31"})",
     "/kp-stock-performance/v1/summary/0123T/2024-01-01/2024%2F01%2F31", R"({"status":200,"message":"","length":0})"},
    {"get_gain_loss_detail", R"({"clientCode":"0123T","dateFrom":"2024-01-01","dateTo":"2024-01-31","page":"1","size":"25"})",
     "/kp-stock-performance/v1/list/0123T/2024-01-01/2024-01-31/1/25", ENVELOPE},
    // Both read their arguments in their own order; the body is the service's one record.
    {"get_historical_return",
     R"({"userid":"u1","accno":"A123T","requestid":"r1","ops":"0","startdate":"2024-01-01","enddate":"2024-01-31"})",
     "/kp-personal-data/v1/historicalreturn?x=1", "[]", false, "POST", PERSONAL},
    {"get_stock_movement",
     R"({"userid":"u1","requestid":"r1","ops":"0","accno":"A123T","startdate":"2024-01-01","enddate":"2024-01-31"})",
     "/kp-personal-data/v1/stockmovement?x=x", "{}", false, "POST", PERSONAL},
};

TEST_F(PortfolioTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
  // Must follow the call above, because it walks the requests that call left recorded in the
  // gateway.
  for (const auto& r : gateway.requests()) {
    EXPECT_EQ(r.header("authorization"), "Bearer app-token") << r.target;
  }
}

// The priced positions: the positions, then one price request for every code held, in row order
// with repeats, even for an account without positions.
TEST_F(PortfolioTest, PricedPositionsSendThePositionRequestThenOnePriceRequest) {
  // In the second case five rows yield three codes: the number 7 and the null are skipped without
  // failing the command, and BBCA is sent twice because repeats are kept.
  const struct {
    const char* rows;
    const char* list;
  } cases[] = {
      {"[]", R"({"list":[]})"},
      {R"([{"stockcode":"BBCA"},{"stockcode":7},{"stockcode":null},{"stockcode":"BBCA"},{"stockcode":"TLKM"}])",
       R"({"list":["BBCA","BBCA","TLKM"]})"},
  };
  // Holds no prices at all, yet the command is still expected to succeed.
  const std::string prices = R"({"status":0,"remarks":"","sendingTime":0})";
  gateway.on("POST", "/kp-equity-mi/v2/marketinfo/latestprice/list", FakeResponse::json(200, prices));
  for (const auto& c : cases) {
    // Every other member of a row is any JSON; 0 stands for each.
    auto rows = json::parse(c.rows);
    ASSERT_TRUE(rows);
    // Fills the parsed copy in place, which is then written back as text for the answer. For the
    // empty list the loop does nothing.
    for (auto& row : rows->as_array()) {
      for (const char* key : {"accno", "reffprice", "avgprice", "stockval", "stockonhand", "stockoutstand",
                              "stockoutstandReceive", "stockoutstandDeliver", "stockoverdue", "tbuydone", "tsselldone",
                              "tbuyordervalue", "tlsellordervalue", "tssellordervalue", "tbuyvalue", "tlsellvalue",
                              "tssellvalue", "rstockAvail", "rhcut"}) {
        row.as_object()[key] = 0;
      }
    }
    // Registered again in each round on the same route, so the second case relies on this answer
    // replacing the first.
    gateway.on("GET", "/kp-account-portfolio/v2/accStockPos/0123T",
               FakeResponse::json(200, R"({"status":"00","accstockpos":)" + json::write(*rows) + "}"));
    // The gateway keeps its requests across rounds, so each round counts from here: from 0 to 2,
    // then from 2 to 4.
    const std::size_t before = gateway.requests().size();
    auto answer = call("get_formatted_all_acc_stock_pos", R"({"clientCode":"0123T"})");
    EXPECT_TRUE(answer.ok) << answer.json;
    const auto seen = gateway.requests();
    // Stops the test on a wrong count, since the lines below index up to before + 1.
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(seen[before].target, "/kp-account-portfolio/v2/accStockPos/0123T");
    EXPECT_EQ(seen[before + 1].method, "POST");
    EXPECT_EQ(seen[before + 1].target, "/kp-equity-mi/v2/marketinfo/latestprice/list");
    // Compared as whole text, so order, repeats and spacing all count.
    EXPECT_EQ(seen[before + 1].body, c.list);
  }
}

TEST_F(PortfolioTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // Covers numbers where text is due, a required member left out (stockCode, t03) and a null.
  // Nothing is converted: the year 2024 is refused here while "2024" is accepted in the table
  // above. Each row has one fault only, so page is what fails in the detail row, its size being
  // valid text.
  const std::pair<const char*, const char*> refused[] = {
      {"get_formatted_all_acc_stock_pos", R"({"clientCode":123})"},
      {"get_acc_stock_pos", R"({"clientCode":"0123T"})"},
      {"get_investment_journey", R"({"clientCode":"0123T","year":2024})"},
      {"get_gain_loss_detail", R"({"clientCode":"C","dateFrom":"a","dateTo":"b","page":1,"size":"25"})"},
      {"post_portofolio_settlement_detail", R"({"userid":"u1","ops":"x","accno":"A"})"},
      {"get_stock_movement", R"({"userid":"u1","requestid":"r","ops":"0","accno":null,"startdate":"a","enddate":"b"})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::portfolio::testing
