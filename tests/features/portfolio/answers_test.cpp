// What the page receives from the portfolio commands: the priced positions with their figures and
// join rules, the checked wraps, the typed answers and the pass-through ones, and the 5 s time-out
// of the cash-flow calls.
#include <atomic>

#include "features/portfolio/commands.h"
#include "support/feature_test.h"
#include "support/timing.h"

namespace kovraplus::portfolio::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
// Stubs gateway answers, calls the portfolio commands and checks the JSON that comes back, down to
// member order and number form. The priced positions need two stubs, a GET for the rows and a POST
// for the prices; small builders write those bodies, and formatted() installs them, makes the call
// and returns the parsed array. The remaining commands are mostly covered by tables handed to
// expect_answers. Stubs must be in place before a call, and tests that set the same path
// repeatedly rely on the latest stub being the one that answers.
class PortfolioAnswers : public kovraplus::test::FeatureTest<&commands> {
 protected:
  // The priced positions of these rows at this price answer.
  boost::json::array formatted(const std::vector<std::string>& rows, const std::string& price_answer);
};

// Ends in the client code that CLIENT passes, so the two must change together or the command asks
// for a path that has no stub.
constexpr const char* POSITIONS_PATH = "/kp-account-portfolio/v2/accStockPos/C1";
// Asked by POST, and only once the positions have arrived and decoded: the failure test below
// counts one request, not two, when the positions fail.
constexpr const char* PRICES = "/kp-equity-mi/v2/marketinfo/latestprice/list";
constexpr const char* CLIENT = R"({"clientCode":"C1"})";

// A position row of the five members the figures read; the other fifteen are 0.
std::string row(const char* code, const char* qty, const char* avg, const char* reff, const char* avail) {
  // The arguments are spliced in as raw JSON, so a text needs its own quotes, as in R"("BBCA")".
  // That lets a case pass a number, null, true or an object where the page would expect something
  // else. Mind the parameter order: quantity, average, reference, available, which is not the
  // order they are written in.
  std::string r = std::string(R"({"accno":"C1","stockcode":)") + code + R"(,"reffprice":)" + reff +
                  R"(,"avgprice":)" + avg + R"(,"stockonhand":)" + qty + R"(,"rstockAvail":)" + avail;
  // These cannot be left out even though the figures ignore them: a position row that lacks
  // members makes the whole answer fail to decode.
  for (const char* key : {"stockval", "stockoutstand", "stockoutstandReceive", "stockoutstandDeliver", "stockoverdue",
                          "tbuydone", "tsselldone", "tbuyordervalue", "tlsellordervalue", "tssellordervalue",
                          "tbuyvalue", "tlsellvalue", "tssellvalue", "rhcut"}) {
    r += std::string(",\"") + key + "\":0";
  }
  return r + "}";
}

std::string price(const char* code, const char* last) {
  // Unlike row(), this puts the quotes around the code itself, so callers pass plain text, and an
  // empty code is possible. The last price is raw JSON and is used for prev too, while change and
  // changePct are fixed.
  return std::string(R"({"tradeSummary":null,"dataType":"LP","latestPrice":{"boardCode":"RG","secCode":")") + code +
         R"(","last":)" + last + R"(,"change":1,"changePct":2.5,"prev":)" + last + "}}";
}

// An empty vector gives an empty curMsgInfo list, which is still a valid price answer.
std::string prices(const std::vector<std::string>& entries) {
  std::string list;
  // The comma goes before each entry except the first, which is told by the list still being
  // empty, so no trailing comma has to be removed.
  for (const auto& e : entries) list += (list.empty() ? "" : ",") + e;
  return R"({"status":0,"remarks":"ok","sendingTime":1.5,"curMsgInfo":[)" + list + "]}";
}

// Can be called several times in one test, since each call sets both stubs anew before asking.
boost::json::array PortfolioAnswers::formatted(const std::vector<std::string>& rows, const std::string& price_answer) {
  std::string list;
  for (const auto& r : rows) list += (list.empty() ? "" : ",") + r;
  gateway.on("GET", POSITIONS_PATH, FakeResponse::json(200, R"({"status":"00","accstockpos":[)" + list + "]}"));
  gateway.on("POST", PRICES, FakeResponse::json(200, price_answer));
  auto answer = call("get_formatted_all_acc_stock_pos", CLIENT);
  // EXPECT and not ASSERT: the fatal form returns without a value, which does not compile in a
  // function that returns an array. The text of a failed answer is printed and the function goes
  // on.
  EXPECT_TRUE(answer.ok) << answer.json;
  auto value = json::parse(answer.json);
  // An answer that does not parse or is not an array comes back as an empty array, so a caller's
  // check on the size fails cleanly where as_array() would throw.
  return value && value->is_array() ? value->as_array() : boost::json::array{};
}

// With 10 held at an average of 50, 6 available and a matched price of 55, eqMkt is 10 x 55 = 550
// and buy_value 10 x 50 = 500. Their difference is uglv 50, which makes pct 50 / 500 = 0.1 and
// glpct 10. gainLoss counts the available quantity and runs the other way: (50 - 55) x 6 = -30.
// reffPrice shows the matched 55, not the row's own 40.
TEST_F(PortfolioAnswers, APricedPositionCarriesItsFiguresAndTheMatchedPrice) {
  gateway.on("GET", POSITIONS_PATH, FakeResponse::json(200, R"({"status":"00","accstockpos":[)" +
                                                           row(R"("BBCA")", "10", "50", "40", "6") + "]}"));
  gateway.on("POST", PRICES, FakeResponse::json(200, prices({price("BBCA", "55")})));
  auto answer = call("get_formatted_all_acc_stock_pos", CLIENT);
  EXPECT_TRUE(answer.ok);
  // Compared as text, so member order counts and whole figures must be written as floating
  // numbers, 55 as 55.0. Only the latestPrice part of the price entry is passed on; tradeSummary
  // and dataType are not.
  EXPECT_EQ(answer.json,
            R"([{"instrCode":"BBCA","sellQty":6.0,"avgPrice":50.0,"reffPrice":55.0,"gainLoss":-30.0,"instrQty":10.0,)"
            R"("eqMkt":550.0,"pct":0.1,"uglv":50.0,"glpct":10.0,"buy_value":500.0,"latestPrice":{"boardCode":"RG",)"
            R"("secCode":"BBCA","last":55.0,"change":1.0,"changePct":2.5,"prev":55.0}}])");
}

// A match needs the exact code and an entry that has a price. Without one, the position is valued
// at its average: 10 x 50 = 500, not 10 x 40, so every gain is 0. reffPrice then shows the row's
// reference if that is positive, and otherwise the average.
TEST_F(PortfolioAnswers, EachRowTakesTheFirstExactMatchOrTheNoPriceForm) {
  // Has no latestPrice member and so no code to compare; the search has to step over it and still
  // find the BBCA entry behind it.
  const std::string entry_without_price = R"({"tradeSummary":null,"dataType":"LP"})";
  // One row and one price answer per case. The text in what is printed with each failed check, as
  // the cases share a single loop.
  const struct {
    const char* what;
    std::string row;
    std::string price_answer;
    // Filled by position. For the matched price 60 they are 60, 600, 100, (50 - 60) x 6 = -60 and
    // 100 / 500 = 0.2. Where the average is the text "50" it counts as 0, so the whole 600 is
    // gain, gainLoss is (0 - 60) x 6 = -360, and pct is 0 because there is no cost to divide by.
    double reff, eq_mkt, uglv, gain_loss, pct;
    // Tells whether a price entry was matched, not whether reffPrice has a value: the unmatched
    // cases still show 40 or 50 there.
    bool priced;
  } cases[] = {
      {"no entry of the code: the reference price", row(R"("TLKM")", "10", "50", "40", "6"),
       prices({price("BBCA", "55")}), 40, 500, 0, 0, 0, false},
      {"no price list at all, no positive reference: the average", row(R"("TLKM")", "10", "50", "0", "6"),
       R"({"status":0,"remarks":"","sendingTime":0,"curMsgInfo":null})", 50, 500, 0, 0, 0, false},
      {"the first of two entries of the code", row(R"("BBCA")", "10", "50", "40", "6"),
       prices({price("BBCA", "60"), price("BBCA", "70")}), 60, 600, 100, -60, 0.2, true},
      {"an entry without a price is skipped", row(R"("BBCA")", "10", "50", "40", "6"),
       prices({entry_without_price, price("BBCA", "60")}), 60, 600, 100, -60, 0.2, true},
      {"letter case and a trailing blank do not match", row(R"("BBCA")", "10", "50", "40", "6"),
       prices({price("bbca", "60"), price("BBCA ", "60")}), 40, 500, 0, 0, 0, false},
      {"a text of digits counts as 0", row(R"("BBCA")", "10", R"("50")", "40", "6"), prices({price("BBCA", "60")}), 60,
       600, 600, -360, 0, true},
      {"a code that is no text is the empty code", row("7", "10", "50", "null", "6"), prices({price("", "60")}), 60,
       600, 100, -60, 0.2, true},
  };
  for (const auto& c : cases) {
    auto rows = formatted({c.row}, c.price_answer);
    // Fatal, because rows[0] is read next and formatted() gives an empty array when the call went
    // wrong.
    ASSERT_EQ(rows.size(), 1u) << c.what;
    const auto& r = rows[0].as_object();
    // as_double() also checks the form: a figure written as a plain integer would be parsed as
    // one, and the accessor would throw.
    EXPECT_EQ(r.at("reffPrice").as_double(), c.reff) << c.what;
    EXPECT_EQ(r.at("eqMkt").as_double(), c.eq_mkt) << c.what;
    EXPECT_EQ(r.at("uglv").as_double(), c.uglv) << c.what;
    EXPECT_EQ(r.at("gainLoss").as_double(), c.gain_loss) << c.what;
    // The one figure compared with a tolerance: 0.2 has no exact binary form, while the other
    // expected values are whole numbers that a double holds exactly.
    EXPECT_DOUBLE_EQ(r.at("pct").as_double(), c.pct) << c.what;
    // at() throws for a key that is not there, so an unmatched row must carry latestPrice as an
    // explicit null.
    EXPECT_EQ(r.at("latestPrice").is_null(), !c.priced) << c.what;
  }
  // Repeats of one code both take its first entry; the rows keep their order.
  auto rows = formatted({row(R"("BBCA")", "1", "1", "1", "1"), row(R"("TLKM")", "1", "1", "1", "1"),
                                row(R"("BBCA")", "2", "1", "1", "1")},
                        prices({price("TLKM", "3"), price("BBCA", "5"), price("BBCA", "9")}));
  // Guards the three indexes below. The price list starts with TLKM while the rows start with
  // BBCA, so the results must follow the rows.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].as_object().at("eqMkt").as_double(), 5);
  EXPECT_EQ(rows[1].as_object().at("eqMkt").as_double(), 3);
  // 2 x 5: the second BBCA row takes the price 5 again. Had the first entry been used up by row 0,
  // this row would take 9 and show 18.
  EXPECT_EQ(rows[2].as_object().at("eqMkt").as_double(), 10);
}

// The page gets the error of whichever request failed, never a partial list. An HTTP failure
// passes on its body and the status as text; an answer that does not decode gives a fixed message
// without a status.
TEST_F(PortfolioAnswers, EitherFailedRequestFailsThePricedPositions) {
  // Holds a complete row, so the positions decode and the command goes on to ask for prices in the
  // last two cases.
  const std::string one = R"({"status":"00","accstockpos":[)" + row(R"("BBCA")", "1", "1", "1", "1") + "]}";
  const struct {
    // Both are stubbed in each case, even where the prices must not be asked for; the request
    // count, not a missing stub, is what shows the second call was skipped.
    FakeResponse positions, prices;
    // How many requests this case adds: 1 when the positions fail, 2 when the prices do. The last
    // price answer lacks sendingTime and curMsgInfo and fails, whereas a curMsgInfo that is
    // present but null is accepted in the test above.
    std::size_t requests;
    const char* page;
  } cases[] = {
      {FakeResponse::json(500, "down"), FakeResponse::json(200, prices({})), 1,
       R"({"body":"down","message":"Internal server error","status":"500"})"},
      {FakeResponse::json(200, R"({"status":"00"})"), FakeResponse::json(200, prices({})), 1,
       R"({"body":"error decoding response body","message":"Struct Deserialization error"})"},
      {FakeResponse::json(200, one), FakeResponse::json(500, "prices down"), 2,
       R"({"body":"prices down","message":"Internal server error","status":"500"})"},
      {FakeResponse::json(200, one), FakeResponse::json(200, R"({"status":0,"remarks":""})"), 2,
       R"({"body":"error decoding response body","message":"Struct Deserialization error"})"},
  };
  for (const auto& c : cases) {
    gateway.on("GET", POSITIONS_PATH, c.positions);
    gateway.on("POST", PRICES, c.prices);
    // The gateway's record grows over the whole loop, so each case is measured from the count
    // before its call.
    const std::size_t before = gateway.requests().size();
    auto answer = call("get_formatted_all_acc_stock_pos", CLIENT);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, c.page);
    EXPECT_EQ(gateway.requests().size(), before + c.requests) << c.page;
  }
}

// The full list passes member values through whatever their type, yet in the record's member order
// and without unknown members. The single-stock command is typed instead: 1500 comes back as
// 1500.0, and a status that is a number fails to decode.
TEST_F(PortfolioAnswers, PositionsAreAnsweredAsReceivedInTheRecordsShape) {
  // Puts an object, a text and true where a code and numbers would stand. They come back as they
  // are, except that the keys inside objects are put in ascending order, so b, a becomes a, b.
  const std::string nested = std::string(R"({"status":{"b":1,"a":2},"accstockpos":[)") +
                             row(R"({"z":1,"y":[1.5,null]})", "10", "\"x\"", "true", "12") + R"(],"extra":1})";
  // Each entry gives the command, its arguments, the path, the stubbed response, whether the call
  // succeeds and the exact text for the page. Calls made by POST name the method as a last member.
  const AnswerCase cases[] = {
      {"get_all_acc_stock_pos", CLIENT, POSITIONS_PATH, FakeResponse::json(200, nested), true,
       R"({"status":{"a":2,"b":1},"accstockpos":[{"accno":"C1","stockcode":{"y":[1.5,null],"z":1},"reffprice":true,)"
       R"("avgprice":"x","stockval":0,"stockonhand":10,"stockoutstand":0,"stockoutstandReceive":0,)"
       R"("stockoutstandDeliver":0,"stockoverdue":0,"tbuydone":0,"tsselldone":0,"tbuyordervalue":0,)"
       R"("tlsellordervalue":0,"tssellordervalue":0,"tbuyvalue":0,"tlsellvalue":0,"tssellvalue":0,"rstockAvail":12,)"
       R"("rhcut":0}]})"},
      // A row without one of its members fails the whole answer.
      {"get_all_acc_stock_pos", CLIENT, POSITIONS_PATH,
       FakeResponse::json(200, R"({"status":"00","accstockpos":[{"accno":"C1"}]})"), false,
       R"({"body":"error decoding response body","message":"Struct Deserialization error"})"},
      {"get_acc_stock_pos", R"({"clientCode":"C1","stockCode":"BBCA"})", "/kp-account-portfolio/v2/accStockPos/C1/BBCA",
       FakeResponse::json(200, R"({"status":"00","description":"ok","avgPrice":1500,"gainLoss":-2.5,"stockAvailable":3})"),
       true, R"({"status":"00","description":"ok","avgPrice":1500.0,"gainLoss":-2.5,"stockAvailable":3.0})"},
      {"get_acc_stock_pos", R"({"clientCode":"C1","stockCode":"BBCA"})", "/kp-account-portfolio/v2/accStockPos/C1/BBCA",
       FakeResponse::json(200, R"({"status":0,"description":"ok","avgPrice":1,"gainLoss":0,"stockAvailable":3})"), false,
       R"({"body":"error decoding response body","message":"Struct Deserialization error"})"},
  };
  expect_answers(cases);
}

// A wrapped command succeeds in each of these cases, and the outer key tells the page what it got:
// the record's name when the answer fits, or Json when it does not. A failed request is also put
// under Json, as a text in an error member, so ok alone does not show that data arrived.
TEST_F(PortfolioAnswers, CheckedWrapsAnswerTheRecordTheAnswerOrTheFailure) {
  // Atomic so that the count holds whichever thread runs the listener.
  std::atomic<int> pin_forms = 0;
  // Counts the event over all cases together. The table has a single 403 answer, and one event is
  // expected in total, so neither the 404 nor the answers that miss the record may raise another.
  app->listen("show_pin_form_immediately", [&pin_forms](const std::string&) { ++pin_forms; });
  constexpr const char* ALLOCATION = "/kp-account-portfolio/v3/assetAllocation/C1";
  constexpr const char* ASSET = "/kp-account-portfolio/v3/assetPosition";
  // Whole numbers and one unknown member, more: the record gives the numbers back as 1.0, 2.0 and
  // so on and drops the extra. It takes every member to be a record; the short answer with just
  // user and mfStock falls to Json.
  const std::string asset = R"({"user":"u","regularStock":1,"regularReturn":2,"marginStock":3,"marginReturn":4,)"
                            R"("mfStock":5,"mfStockAll":6,"mfReturn":7,"bondStock":8,"bondReturn":9,)"
                            R"("tradingLimit":0,"buyOpen":11,"cashAvailable":12,"cashAvailableBuyOpen":13,"more":1})";
  // The allocation record allows gaps in places: a missing latestPrice becomes null, as do
  // lastupdate and time inside a price. Types are strict, though: an average of "1500" sends the
  // whole answer to Json. A schedule value must be an integer, so 250 makes a record and 12.5 does
  // not. Json answers keep all members, including unknown ones, in ascending order.
  const AnswerCase cases[] = {
      {"get_stock_portfolio_asset_allocation", CLIENT, ALLOCATION,
       FakeResponse::json(200, R"({"status":7,"assetAllocationList":[{"instrCode":"BBCA","avgPrice":1500,)"
                               R"("reffPrice":1,"gainLoss":-3,"instrQty":1,"eqMkt":2,"pct":0.5,"x":1},)"
                               R"({"instrCode":"TLKM","avgPrice":1,"reffPrice":1,"gainLoss":1,"instrQty":1,"eqMkt":2,)"
                               R"("pct":1,"latestPrice":{"boardcode":"RG","secCode":"TLKM","last":1,"change":0,)"
                               R"("changepct":0,"prev":1}}]})"),
       true,
       R"({"StockPortfolio":{"status":7,"assetAllocationList":[{"instrCode":"BBCA","avgPrice":1500.0,"reffPrice":1.0,)"
       R"("gainLoss":-3.0,"instrQty":1.0,"eqMkt":2.0,"pct":0.5,"latestPrice":null},{"instrCode":"TLKM","avgPrice":1.0,)"
       R"("reffPrice":1.0,"gainLoss":1.0,"instrQty":1.0,"eqMkt":2.0,"pct":1.0,"latestPrice":{"boardcode":"RG",)"
       R"("secCode":"TLKM","last":1.0,"change":0.0,"changepct":0.0,"prev":1.0,"lastupdate":null,"time":null}}]}})"},
      // A text where a number stands: the answer as received, its members ascending.
      {"get_stock_portfolio_asset_allocation", CLIENT, ALLOCATION,
       FakeResponse::json(200, R"({"status":"00","assetAllocationList":[{"instrCode":"BBCA","avgPrice":"1500"}]})"), true,
       R"({"Json":{"assetAllocationList":[{"avgPrice":"1500","instrCode":"BBCA"}],"status":"00"}})"},
      {"get_stock_portfolio_asset_allocation", CLIENT, ALLOCATION, FakeResponse::json(404, "gone"), true,
       R"({"Json":{"error":"Error: ApiError { message: \"Not found\", status: Some(404), data: Some(\"gone\") }"}})"},
      {"get_account_asset_position", "{}", ASSET, FakeResponse::json(200, asset), true,
       R"({"AssetPosition":{"user":"u","regularStock":1.0,"regularReturn":2.0,"marginStock":3.0,"marginReturn":4.0,)"
       R"("mfStock":5.0,"mfStockAll":6.0,"mfReturn":7.0,"bondStock":8.0,"bondReturn":9.0,"tradingLimit":0.0,)"
       R"("buyOpen":11.0,"cashAvailable":12.0,"cashAvailableBuyOpen":13.0}})"},
      {"get_account_asset_position", "{}", ASSET, FakeResponse::json(200, R"({"user":"u","mfStock":null})"), true,
       R"({"Json":{"mfStock":null,"user":"u"}})"},
      {"get_account_asset_position", "{}", ASSET, FakeResponse::json(403, ""), true,
       R"({"Json":{"error":"Error: ApiError { message: \"This endpoint requires a token\", status: Some(403), data: Some(\"\") }"}})"},
      {"post_portofolio_settlement_detail", R"({"userid":"u","ops":"settlementdetail","accno":"C1","t03":"-1"})",
       "/kp-cash-flow/v1/rpcoms",
       FakeResponse::json(200, R"({"status":"00","remark":"","userid":"u","accno":"C1","detail":[{"labelperiod":"T0",)"
                               R"("arap":1,"cash":1500000,"remaintradelimit":0,"cashont3":0,"remainfundval":0,)"
                               R"("usedfundval":0,"receiveable":2,"payable":3,"netamount":-1,"interestamt":0,)"
                               R"("fundtransfer":0,"cashtn":0,"x":9}]})"),
       true,
       R"({"SettlementScheduleDetail":{"status":"00","remark":"","userid":"u","accno":"C1","detail":[{"labelperiod":"T0",)"
       R"("arap":1.0,"cash":1500000.0,"remaintradelimit":0.0,"cashont3":0.0,"remainfundval":0.0,"usedfundval":0.0,)"
       R"("receiveable":2.0,"payable":3.0,"netamount":-1.0,"interestamt":0.0,"fundtransfer":0.0,"cashtn":0.0}]}})",
       "POST"},
      {"post_portofolio_settlement_schedule", R"({"userid":"u","ops":"settlement","accno":"C1"})",
       "/kp-cash-flow/v1/rpcoms",
       FakeResponse::json(200, R"({"status":"00","remark":"","userid":"u","accno":"C1","SettlementScheduleInfo":)"
                               R"([{"dayinfo":"T0","date":"16-Dec-2026","value":250}]})"),
       true,
       R"({"SettlementScheduleInfo":{"status":"00","remark":"","userid":"u","accno":"C1","SettlementScheduleInfo":)"
       R"([{"dayinfo":"T0","date":"16-Dec-2026","value":250}]}})",
       "POST"},
      // The second form's day list and a fractional value are not the record: as received.
      {"post_portofolio_settlement_schedule", R"({"userid":"u","ops":"settlementv2","accno":"C1"})",
       "/kp-cash-flow/v1/rpcoms",
       FakeResponse::json(200, R"({"settlement":[{"outstanding/cash":1,"date":"16-Dec-2026"}],"status":"00"})"), true,
       R"({"Json":{"settlement":[{"date":"16-Dec-2026","outstanding/cash":1}],"status":"00"}})", "POST"},
      {"post_portofolio_settlement_schedule", R"({"userid":"u","ops":"settlement","accno":"C1"})",
       "/kp-cash-flow/v1/rpcoms",
       FakeResponse::json(200, R"({"status":"00","remark":"","userid":"u","accno":"C1","SettlementScheduleInfo":)"
                               R"([{"dayinfo":"T0","date":"d","value":12.5}]})"),
       true,
       R"({"Json":{"SettlementScheduleInfo":[{"date":"d","dayinfo":"T0","value":12.5}],"accno":"C1","remark":"",)"
       R"("status":"00","userid":"u"}})",
       "POST"},
  };
  expect_answers(cases);
  // Lets the backend handle what is still waiting, so that the event has reached the listener
  // before the count is read.
  headless->backend().pump();
  EXPECT_EQ(pin_forms, 1);
}

// In contrast to the wrapped commands, an answer that does not fit the record is a failed call
// here; nothing falls back to the raw JSON.
TEST_F(PortfolioAnswers, TypedAnswersAreTheRecordsOrTheDecodingError) {
  // The same text for every kind of mismatch, so the page cannot tell from it which member was
  // wrong.
  constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";
  constexpr const char* JOURNEY = "/kp-stock-performance/v1/investment-journey/C1/2024";
  constexpr const char* YEARS = "/kp-stock-performance/v1/investment-journey/years/C1";
  constexpr const char* SUMMARY = "/kp-stock-performance/v1/summary/C1/a/b";
  // The arguments become path segments in this order: client, from, to, page, size. The letters a
  // and b stand in for dates, which shows that the command passes them on without checking their
  // form.
  constexpr const char* DETAIL = "/kp-stock-performance/v1/list/C1/a/b/1/25";
  const char* journey_args = R"({"clientCode":"C1","year":"2024"})";
  const char* summary_args = R"({"clientCode":"C1","dateFrom":"a","dateTo":"b"})";
  const char* detail_args = R"({"clientCode":"C1","dateFrom":"a","dateTo":"b","page":"1","size":"25"})";
  // summaryLoss is given as an array and is read by position: [4,5,6] becomes amount 4.0, total
  // 5.0 and avg 6.0, the same record that summaryGain gives by name.
  const std::string journey = R"({"clientId":"C1","totalReturn":1,"totalUnrealized":2,"totalRealized":3,)"
                              R"("totalDividend":4,"tradeTotal":5,"tradeFrequency":5,"tradeAvg":1,"tradeAdtv":2,)"
                              R"("summaryGain":{"amount":1,"total":2,"avg":3},"summaryLoss":[4,5,6],"pct":0.5})";
  // Success follows the HTTP status, not the one in the body: a 404 inside a 200 answer is still
  // data. For the journey, missing data becomes null but an empty object fails, as the record's
  // members are required; for the detail list, null data fails. Counts and years must be written
  // as integers, so totalTrx 12.0 fails although it is whole, while performance takes 12 and gives
  // 12.0.
  const AnswerCase cases[] = {
      {"get_investment_journey", journey_args, JOURNEY,
       FakeResponse::json(200, R"({"status":404,"message":"none","length":0,"data":)" + journey + "}"), true,
       R"({"status":404,"message":"none","length":0,"data":{"clientId":"C1","totalReturn":1.0,"totalUnrealized":2.0,)"
       R"("totalRealized":3.0,"totalDividend":4.0,"tradeTotal":5.0,"tradeFrequency":5.0,"tradeAvg":1.0,)"
       R"("tradeAdtv":2.0,"summaryGain":{"amount":1.0,"total":2.0,"avg":3.0},"summaryLoss":{"amount":4.0,)"
       R"("total":5.0,"avg":6.0},"pct":0.5}})"},
      {"get_investment_journey", journey_args, JOURNEY, FakeResponse::json(200, R"({"status":200,"message":"","length":0})"),
       true, R"({"status":200,"message":"","length":0,"data":null})"},
      {"get_investment_journey", journey_args, JOURNEY,
       FakeResponse::json(200, R"({"status":200,"message":"","length":0,"data":{}})"), false, UNDECODABLE},
      {"get_investment_journey_year", CLIENT, YEARS,
       FakeResponse::json(200, R"({"status":200,"message":"","length":2,"data":[2025,2024]})"), true,
       R"({"status":200,"message":"","length":2,"data":[2025,2024]})"},
      {"get_investment_journey_year", CLIENT, YEARS,
       FakeResponse::json(200, R"({"status":200,"message":"","length":1,"data":[2024.5]})"), false, UNDECODABLE},
      {"get_gain_loss_summary", summary_args, SUMMARY,
       FakeResponse::json(200, R"({"status":1,"message":"","length":1,"data":{"clientId":"C1","performance":12,"totalTrx":3}})"),
       true, R"({"status":1,"message":"","length":1,"data":{"clientId":"C1","performance":12.0,"totalTrx":3}})"},
      {"get_gain_loss_summary", summary_args, SUMMARY,
       FakeResponse::json(200, R"({"status":1,"message":"","length":1,"data":{"clientId":"C1","performance":1,"totalTrx":12.0}})"),
       false, UNDECODABLE},
      {"get_gain_loss_detail", detail_args, DETAIL,
       FakeResponse::json(200, R"({"status":1,"message":"","length":1,"data":[{"tradeDate":"01 Jan 2024","clientId":"C1",)"
                               R"("stockId":"BBCA","sellLot":2,"avgBuyPrice":1,"avgSellPrice":2,"tradeValue":400,)"
                               R"("gainLoss":200,"pctGainLoss":100,"x":0}]})"),
       true,
       R"({"status":1,"message":"","length":1,"data":[{"tradeDate":"01 Jan 2024","clientId":"C1","stockId":"BBCA",)"
       R"("sellLot":2,"avgBuyPrice":1.0,"avgSellPrice":2.0,"tradeValue":400.0,"gainLoss":200.0,"pctGainLoss":100.0}]})"},
      {"get_gain_loss_detail", detail_args, DETAIL, FakeResponse::json(200, R"({"status":1,"message":"","length":1,"data":null})"),
       false, UNDECODABLE},
  };
  expect_answers(cases);
}

// These answers are checked against no record, so any JSON will do, even a bare text. Numbers keep
// their kind: 2 stays 2, with no .0 added, and 1.50 is written as 1.5. An HTTP error still fails
// the call, without the Json wrap.
TEST_F(PortfolioAnswers, PassThroughAnswersComeBackWithTheirMembersAscending) {
  // The start date lies after the end date, and the second set below leaves both empty. The calls
  // still reach the gateway, so the commands do not judge the range.
  const char* personal =
      R"({"userid":"u","accno":"A","requestid":"r","ops":"0","startdate":"2024-01-31","enddate":"2024-01-01"})";
  const char* movement =
      R"({"userid":"u","requestid":"r","ops":"0","accno":"A","startdate":"","enddate":""})";
  const AnswerCase cases[] = {
      {"post_realize_today_perstock", R"({"userid":"u","ops":"profit","accno":"C1"})", "/kp-cash-flow/v1/rpcoms",
       FakeResponse::json(200, R"({"realize":1.50,"portfolio":[{"stock":"BBCA","avg_sell":2}]})"), true,
       R"({"portfolio":[{"avg_sell":2,"stock":"BBCA"}],"realize":1.5})", "POST"},
      {"post_realize_today_perstock", R"({"userid":"u","ops":"profit","accno":"C1"})", "/kp-cash-flow/v1/rpcoms",
       FakeResponse::json(404, "no"), false, R"({"body":"no","message":"Not found","status":"404"})", "POST"},
      {"get_historical_return", personal, "/kp-personal-data/v1/historicalreturn",
       FakeResponse::json(200, R"({"data":[[1,"2024-01-01","A","10.5"]],"b":1,"a":2})"), true,
       R"({"a":2,"b":1,"data":[[1,"2024-01-01","A","10.5"]]})", "POST"},
      {"get_stock_movement", movement, "/kp-personal-data/v1/stockmovement", FakeResponse::json(200, R"("text")"), true,
       R"("text")", "POST"},
      {"get_stock_movement", movement, "/kp-personal-data/v1/stockmovement", FakeResponse::json(500, "oops"), false,
       R"({"body":"oops","message":"Internal server error","status":"500"})", "POST"},
  };
  expect_answers(cases);
}

// The cash-flow calls give up after 5 s, not the request path's default.
TEST_F(PortfolioAnswers, CashFlowCallsEndAtFiveSeconds) {
  // Moves the default far away, so that a time-out seen here can only come from the calls' own
  // limit.
  api::set_default_request_timeout(*app, std::chrono::minutes(10));
  FakeResponse silent = FakeResponse::json(200, "{}");
  // Later than the 5 s limit by a margin that scales with the test environment, but well short of
  // the 10 min default. A call without its own limit would therefore receive "{}" and fail the
  // comparison instead of hanging the test.
  silent.delay_before_head = std::chrono::seconds(5) + test::scaled(std::chrono::seconds(3));
  // One stub serves all three cases, since the commands share this path.
  gateway.on("POST", "/kp-cash-flow/v1/rpcoms", silent);
  constexpr const char* TIMED_OUT = "The request timed out. Please try again.";
  const struct {
    const char* command;
    const char* args;
    // The two settlement commands wrap the failure and so report success; the realized-gain
    // command reports it as an error.
    bool ok;
    // No response arrived, so there is nothing to report besides the message: the wrapped form
    // shows None for status and data, and the plain error leaves out body and status.
    std::string page;
  } cases[] = {
      {"post_portofolio_settlement_detail", R"({"userid":"u","ops":"settlementdetail","accno":"C1","t03":"-1"})", true,
       std::string(R"({"Json":{"error":"Error: ApiError { message: \")") + TIMED_OUT +
           R"(\", status: None, data: None }"}})"},
      {"post_portofolio_settlement_schedule", R"({"userid":"u","ops":"settlementv2","accno":"C1"})", true,
       std::string(R"({"Json":{"error":"Error: ApiError { message: \")") + TIMED_OUT +
           R"(\", status: None, data: None }"}})"},
      {"post_realize_today_perstock", R"({"userid":"u","ops":"profit","accno":"C1"})", false,
       std::string(R"({"message":")") + TIMED_OUT + "\"}"},
  };
  // The calls run one after another and each waits for its limit, so this test takes about 15 s.
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.command;
    EXPECT_EQ(answer.json, c.page) << c.command;
  }
}

}  // namespace
}  // namespace kovraplus::portfolio::testing
