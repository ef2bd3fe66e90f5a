// What the page receives from the statistics commands, one test per answer family: the key
// statistics (texts with defaults, every section written whole), the statistics table (integers and
// doubles as typed, figures without a value as null), the seasonality (required members, null as
// empty) and the company profile (the envelope passed through, whatever its status).
#include <span>
#include <string>
#include <vector>

#include "features/statistics/commands.h"
#include "support/feature_test.h"

namespace kovraplus::statistics::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using StatisticsTest = kovraplus::test::FeatureTest<&commands>;

// The page's value for any reply that cannot be decoded. It is the same whatever the cause, so the
// rows below show that a reply is refused, not why.
constexpr const char* UNDECODABLE = R"j({"body":"error decoding response body","message":"Struct Deserialization error"})j";

// One server body and the text the page must get for it. An empty page can mark the failure
// because a successful answer here is JSON text, which has at least one character.
struct Reply {
  std::string body;
  std::string page;  // empty: the decoding failure
};

// Lets a test state its command, arguments and path once and list only the replies that differ.
class Answers : public StatisticsTest {
 protected:
  // Turns each reply into a full case and hands them over together. The HTTP status is 200
  // throughout, so a failure can come only from the body; the commands that post must pass their
  // method, as the default is GET.
  void expect_pages(const char* command, const char* args, const char* path, std::span<const Reply> replies,
                    const char* method = "GET") {
    std::vector<AnswerCase> cases;
    for (const Reply& r : replies) {
      // The emptiness of the page text decides both the expected outcome and the expected value,
      // so the two cannot disagree. The texts passed by pointer belong to the caller's replies,
      // which outlive the check below.
      cases.push_back(AnswerCase{command, args, path, FakeResponse::json(200, r.body), !r.page.empty(),
                                 r.page.empty() ? UNDECODABLE : r.page.c_str(), method});
    }
    expect_answers(cases);
  }
};

// The empty form of the records for net income, eps and revenue. It is a std::string because it is
// joined to raw literals with +, which two plain literals would not allow.
const std::string QUARTERLY = R"j({"keystatistic":[],"q1":[],"q2":[],"q3":[],"q4":[],"annualized":[],"ttm":[]})j";

// The page's key statistics with every member empty but those given, in declaration order.
std::string key_statistics(const std::string& stock, const std::string& net_income, const std::string& market_cap,
                           const std::string& solvency, const std::string& history) {
  // The stock and the market cap are placed between quotes as they come, so the caller must escape
  // them already: AB\"C with its backslash. Net income, solvency and history are inserted bare and
  // must be complete JSON values. The expected answer is one exact text, so a member added to the
  // record must be added here at its place.
  return R"j({"stock":")j" + stock + R"j(","netIncome":)j" + net_income + R"j(,"eps":)j" + QUARTERLY + R"j(,"revenue":)j" +
         QUARTERLY + R"j(,"dividendYear":{"keystatistic":[],"dividendTtm":[],"payOutRatio":[],"dividendYield":[]},)j" +
         R"j("marketCap":")j" + market_cap + R"j(","shareOutstanding":"","freeFloat":"",)j" +
         R"j("valuation":{"peRatioAnnualised":"","peRatioTtm":"","peRatio":"","priceToSalesTtm":"","priceToBook":"",)j" +
         R"j("priceToCashFlowTtm":"","priceToFreeCashFlow":"","evToEbitdaTtm":""},)j" +
         R"j("perShare":{"epsTtm":"","epsAnnualised":"","revenuePerShare":"","cashPerShare":"","bookValuePerShare":"",)j" +
         R"j("freeCashFlowPerShare":""},"solvency":)j" + solvency +
         R"j(,"profitability":{"returnAssets":"","returnEquity":"","grossProfitMargin":"","operatingProfitMargin":"",)j" +
         R"j("netProfitMargin":""},"dividend":{"dividend":"","payoutRatio":"","dividendYield":"","latestDividend":""},)j" +
         R"j("dividendHistory":)j" + history +
         R"j(,"incomeStatement":{"revenueTtm":"","grossProfitTtm":"","ebitdaTtm":"","netIncomeTtm":""},)j" +
         R"j("balanceSheet":{"cashQuarter":"","totalAssetsQuarter":"","totalLiabilitiesQuarter":"",)j" +
         R"j("shortTermDebtQuarter":"","longTermDebtQuarter":"","totalDebtQuarter":"","totalEquity":"",)j" +
         R"j("netDebtQuarter":""},"cashFlowStmt":{"cashFromOpsTtm":"","cashFromInvTtm":"","cashFromFinTtm":"",)j" +
         R"j("capexTtm":"","freeCashFlowTtm":""},"growth":{"revenueQuarterYoy":"","revenueYtdYoy":"",)j" +
         R"j("revenueAnnualYoy":"","netIncomeQuarterYoy":"","netIncomeYtdYoy":"","netIncomeAnnualYoy":"",)j" +
         R"j("epsQuarterYoy":"","epsYtdYoy":"","epsAnnualYoy":""}})j";
}

// Passed wherever a reply gives no solvency: the record is still written, with its three texts
// empty.
constexpr const char* SOLVENCY_EMPTY = R"j({"currentRatioQuarter":"","quickRatioQuarter":"","debtToEquityRatioQuarter":""})j";

TEST_F(Answers, KeyStatisticsWriteEveryMemberAndKeepTheServersTexts) {
  // Shared by the first two rows, which shows that an absent member and a null one give the same
  // answer.
  const std::string empty = key_statistics("", QUARTERLY, "", SOLVENCY_EMPTY, "[]");
  // Null is read as empty for a member but refused as an element of a list, so solvency
  // ["1.2",null] works and keystatistic [null] does not. An array may be shorter than its record:
  // those two values fill the first two ratios and the third becomes "", while four values are
  // refused. In the same way ["ABC"] fills only the stock. Numbers are not turned into texts, ""
  // does not stand for a record, and a repeated key, a bare null or a second value after the first
  // fails the whole reply.
  const Reply replies[] = {
      {"{}", empty},
      {R"j({"stock":null,"netIncome":null,"valuation":null,"dividendHistory":null,"growth":null,"marketCap":null})j", empty},
      // Any order in, declaration order out; a key of another case and unknown members dropped.
      {R"j({"growth":{},"MarketCap":"9","extra":[1,{}],"marketCap":"1.2 T","solvency":["1.2",null],)j"
       R"j("netIncome":{"keystatistic":["2023","2024"],"q1":[{"year":"2024","value":null}],"ttm":[["2023","5"]]},)j"
       R"j("dividendHistory":[{"period":"2023","yield":"2%"}],"stock":"AB\"C"})j",
       key_statistics(R"j(AB\"C)j",
                      R"j({"keystatistic":["2023","2024"],"q1":[{"year":"2024","value":""}],"q2":[],"q3":[],"q4":[],)j"
                      R"j("annualized":[],"ttm":[{"year":"2023","value":"5"}]})j",
                      "1.2 T", R"j({"currentRatioQuarter":"1.2","quickRatioQuarter":"","debtToEquityRatioQuarter":""})j",
                      R"j([{"period":"2023","dividend":"","yield":"2%","exDate":"","payDate":""}])j")},
      {R"j(["ABC"])j", key_statistics("ABC", QUARTERLY, "", SOLVENCY_EMPTY, "[]")},
      {R"j({"marketCap":1200})j", ""},
      {R"j({"valuation":{"peRatio":12.5}})j", ""},
      {R"j({"valuation":""})j", ""},
      {R"j({"solvency":["1","2","3","4"]})j", ""},
      {R"j({"stock":null,"stock":"A"})j", ""},
      {R"j({"netIncome":{"keystatistic":[null]}})j", ""},
      {R"j({"netIncome":{"q1":[null]}})j", ""},
      {R"j({"dividendHistory":[null]})j", ""},
      {"null", ""},
      {R"j({} {})j", ""},
  };
  expect_pages("get_key_statistics", R"j({"stock":"ABC"})j", "/kp-sectors/v1/key-stats", replies);
}

// A row with every figure null but those given.
std::string row(const std::string& subject, const std::string& given_first, const std::string& given_bookvalue) {
  // The column names contain a parenthesis followed by a quote, as in peratio(ttm)", which would
  // end a raw string without a delimiter; the j keeps it open. The two figures are inserted bare,
  // so the caller passes null, 12 or 2.0 as it should be written.
  return R"j({"subject":")j" + subject + R"j(","peratio(annualised)":)j" + given_first +
         R"j(,"peratio(ttm)":null,"pricetosales":null,"pricetobookvalue":)j" + given_bookvalue +
         R"j(,"pricetocashflow":null,"pricetofreecashflow":null,"returnonasset":null,"returnonequity":null,)j"
         R"j("grossprofitmargin":null,"operatingprofitmargin":null,"netprofit":null,"revenue(ytd)":null,)j"
         R"j("grossprofit(ytd)":null,"netincome(ytd)":null,"cash":null,"totalasset":null,"totalliabilities":null,)j"
         R"j("totaldebt":null,"totalequity":null,"cashfromoperations":null,"cashfrominvesting":null,)j"
         R"j("cashfromfinancing":null,"capitalexpenditure":null,"freecashflow":null,"revenue(yoy)":null,)j"
         R"j("netincome(yoy)":null,"eps(ytd)":null,"eps(yoy)":null,"oneweek":null,"onemonth":null,"treemonth":null,)j"
         R"j("sixmonth":null,"oneyear":null})j";
}

TEST_F(Answers, StatisticsTableKeepsItsTypesAndWritesEveryFigure) {
  // The figures keep their own types. The annualised ratio is an integer: 12 comes out as 12 and
  // 12.5 is refused. The book value is a double, so 2 comes out as 2.0. Names are matched by case,
  // so Cash is dropped and cash stays null. Unlike the key statistics, the table needs its
  // members: a reply without lastupdate, a row without subject, or null for data or for a row
  // fails, as does a figure sent as text.
  const Reply replies[] = {
      {R"j({"data":[{"subject":"valuation"},{"pricetobookvalue":2,"peratio(annualised)":12,"subject":"x","Cash":1}],)j"
       R"j("stock":"abc","lastupdate":"2024-06-30","ops":"all"})j",
       R"j({"ops":"all","lastupdate":"2024-06-30","stock":"abc","data":[)j" + row("valuation", "null", "null") + "," +
           row("x", "12", "2.0") + "]}"},
      {R"j({"ops":"all","lastupdate":"","stock":"","data":[]})j", R"j({"ops":"all","lastupdate":"","stock":"","data":[]})j"},
      {R"j({"ops":"all","lastupdate":"","stock":"","data":[{"subject":"v","peratio(annualised)":12.5}]})j", ""},
      {R"j({"ops":"all","lastupdate":"","stock":"","data":[{"subject":"v","cash":"1000"}]})j", ""},
      {R"j({"ops":"all","lastupdate":"","stock":"","data":[{"cash":1}]})j", ""},
      {R"j({"ops":"all","stock":"","data":[]})j", ""},
      {R"j({"ops":"all","lastupdate":"","stock":"","data":null})j", ""},
      {R"j({"ops":"all","lastupdate":"","stock":"","data":[null]})j", ""},
      {R"j({"ops":"all","lastupdate":"","stock":"","stock":"","data":[]})j", ""},
  };
  // The method is given because this command posts; the default would register the reply for GET.
  expect_pages("post_stock_statistic_by_ops", R"j({"x":"x","userId":"u1","stock":"abc","ops":"valuation"})j",
               "/kp-stock-financial/v1/stockstatistic", replies, "POST");
}

TEST_F(Answers, SeasonalityReadsNullAsEmptyButNeedsEveryMember) {
  // A member may be null but not absent: lastupdate null becomes "", while leaving it out fails.
  // Data in capitals counts as another name, so data is then absent and the reply fails. Rates are
  // doubles and are written as such: 1 becomes 1.0 and -3e-1 becomes -0.3. Null is not accepted
  // inside the list of rates, nor is a number sent as text.
  const Reply replies[] = {
      {R"j({"data":null,"lastupdate":null,"stock":"abc","userid":"u1"})j",
       R"j({"userid":"u1","stock":"abc","lastupdate":"","data":[]})j"},
      {R"j({"userid":"u1","stock":"abc","lastupdate":"t","data":[{"col":null,"datarate":null},)j"
       R"j({"x":1,"col":"2024","datarate":[1,2.5,-3e-1]}]})j",
       R"j({"userid":"u1","stock":"abc","lastupdate":"t","data":[{"col":"","datarate":[]},)j"
       R"j({"col":"2024","datarate":[1.0,2.5,-0.3]}]})j"},
      {R"j({"userid":"u1","stock":"abc","data":[]})j", ""},
      {R"j({"userid":"u1","stock":"abc","lastupdate":"t","data":[{"col":"2024"}]})j", ""},
      {R"j({"userid":"u1","stock":"abc","lastupdate":"t","Data":[]})j", ""},
      {R"j({"userid":"u1","stock":"abc","lastupdate":"t","data":[{"col":"2024","datarate":[null]}]})j", ""},
      {R"j({"userid":"u1","stock":"abc","lastupdate":"t","data":[{"col":"2024","datarate":["1.5"]}]})j", ""},
      {R"j({"userid":"u1","userid":"u1","stock":"abc","lastupdate":"t","data":[]})j", ""},
  };
  expect_pages("get_seasonality", R"j({"userid":"u1","stock":"abc","startyear":"2016","endyear":"2025","requestid":"1"})j",
               "/kp-personal-data/v1/seasonality", replies, "POST");
}

TEST_F(Answers, CompanyProfilePassesTheEnvelopeThroughWhateverItsStatus) {
  // The profile the page gets when the service gives none: the record is written with empty texts
  // and lists, never as null.
  constexpr const char* NO_PROFILE =
      R"j({"code":"","name":"","description":"","directors":[],"commissioners":[],"shareHolders":[],"revisedDate":""})j";
  // The status here is a member of the body; the HTTP status stays 200. A 404 in it therefore
  // still counts as a success and reaches the page with its message and its length of -1. It must
  // be an integer, so even 0.0 is refused. Directors stay a list in the order sent, which keeps
  // two entries with the same key apart; "51,5" is a text and keeps its comma.
  const Reply replies[] = {
      {"{}", std::string(R"j({"status":0,"message":"","length":0,"data":)j") + NO_PROFILE + "}"},
      {R"j({"status":null,"data":null})j", std::string(R"j({"status":0,"message":"","length":0,"data":)j") + NO_PROFILE + "}"},
      {R"j({"status":404,"message":"not found","length":-1})j",
       std::string(R"j({"status":404,"message":"not found","length":-1,"data":)j") + NO_PROFILE + "}"},
      {R"j({"data":{"x":{},"shareHolders":[{"key":"PT A","value":"51,5"}],"directors":[{"key":": President",)j"
       R"j("value":null},{"key":": President","value":"- B"}],"description":"<p>Bank</p>\n","code":"BBCA"}})j",
       R"j({"status":0,"message":"","length":0,"data":{"code":"BBCA","name":"","description":"<p>Bank</p>\n",)j"
       R"j("directors":[{"key":": President","value":""},{"key":": President","value":"- B"}],"commissioners":[],)j"
       R"j("shareHolders":[{"key":"PT A","value":"51,5"}],"revisedDate":""}})j"},
      {R"j({"status":0.0})j", ""},
      {R"j({"status":200.5})j", ""},
      {R"j({"data":{"directors":[null]}})j", ""},
      {R"j({"data":{"name":1}})j", ""},
  };
  expect_pages("company_detail", R"j({"code":"BBCA"})j", "/kp-stock-info/v2/stock-company-profile", replies);
}

}  // namespace
}  // namespace kovraplus::statistics::testing
