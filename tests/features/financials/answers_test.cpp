// What the page receives from the financial-statement commands, one test per answer family: the
// statements of the sectors service (texts with defaults, the misspelt keys as spelt, a figure
// sent as a number refused) and the statement charts (every member required, "y.type" one key).
#include <span>
#include <string>
#include <vector>

#include "features/financials/commands.h"
#include "support/feature_test.h"

namespace kovraplus::financials::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using FinancialsTest = kovraplus::test::FeatureTest<&commands>;

// Stands for any 200 reply whose body does not fit the record. It gives no position or key, so a
// row that expects it proves the refusal but not the cause; keep one deviation per failing body.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

// One 200 body and what the page receives; no page: the decoding failure.
struct Reply {
  // Owned here, so a row may be built from a temporary text.
  std::string body;
  // Borrowed, not owned: a page made from a std::string must outlive the call to expect_pages, and
  // that string must not change after c_str() is taken.
  const char* page = nullptr;
};

// The tests below use this fixture for its table helper; it adds no state to the feature fixture.
class Answers : public FinancialsTest {
 protected:
  // Turns a table of replies into answer cases that share one command, one set of arguments, one
  // path and one method, then hands them over together. The path is given without its query, which
  // the request tests cover. Statements use the default GET, charts pass POST.
  void expect_pages(const char* command, const char* args, const char* path, std::span<const Reply> replies,
                    const char* method = "GET") {
    std::vector<AnswerCase> cases;
    for (const Reply& r : replies) {
      // The status is fixed at 200, so a failing row fails in decoding and not because of the HTTP
      // status. The page pointer decides both the expected outcome and the expected text: set
      // means success with that text, null means failure with UNDECODABLE.
      cases.push_back(AnswerCase{command, args, path, FakeResponse::json(200, r.body), r.page != nullptr,
                                 r.page ? r.page : UNDECODABLE, method});
    }
    expect_answers(cases);
  }
};

// Shared by the three statement commands, which take the same two arguments. The period does not
// filter the reply: records of 2023 come through for a request of 2024.
constexpr const char* BY_PERIOD = R"({"stock":"ABCD","period":"2024"})";

// The page's form of an empty record {}. Nested sections are written out in full with empty texts
// instead of being dropped or null, and the key order is the order the page receives.
constexpr const char* EMPTY_INCOME =
    R"({"period":"","revenue":"","costOfGoodsSold":"","grossProfit":"","operating":{"operatingExpense":"",)"
    R"("generalAndAdministrativeExpense":"","others":"","totalOperatingExpense":"","incomeFromOperations":""},)"
    R"("nonOperating":{"financeCost":"","financeIncome":"","nonOperatingIncomeExpense":"","incomeBeforeTax":""},)"
    R"("tax":{"currentTax":"","deferredTax":"","final":"","taxExpense":""},)"
    R"("net":{"owners":"","others":"","netIncomeAttributableTo":""}})";

// Covers the wrapper, the record and its sections. Null is treated differently by place: a null
// message, data list or tax section takes its default, but a null error flag or a null list
// element fails the reply.
TEST_F(Answers, IncomeStatementFiguresAreTextsAndEveryMissingOneIsEmpty) {
  const std::string empty_income = EMPTY_INCOME;
  // Derives the 2023 record from the empty one by cutting the first 12 characters, {"period":""
  // with both quotes, and putting the filled period in front. This relies on period being the
  // first key of EMPTY_INCOME.
  const std::string in_2023 = std::string(R"({"period":"2023")") + empty_income.substr(std::string(R"({"period":"")").size());
  // Among the refusals are a section sent as text, an object in place of the list, a second
  // document after the first, and a period given twice, which fails even though the first one is
  // null.
  const Reply replies[] = {
      {"{}", R"({"error":false,"message":"","data":[]})"},
      {R"({"data":null,"message":null,"error":true})", R"({"error":true,"message":"","data":[]})"},
      {R"({"error":false,"data":[{}]})", nullptr},  // replaced below
      {R"({"error":null})", nullptr},
      {R"({"error":"false"})", nullptr},
      {R"({"data":[null]})", nullptr},
      {R"({"data":[{"revenue":1000}]})", nullptr},
      {R"({"data":[{"tax":"0"}]})", nullptr},
      {R"({"data":[{"period":null,"period":"2023"}]})", nullptr},
      {R"({"data":{}})", nullptr},
      {R"({"error":false} {})", nullptr},
  };
  // Copied into a vector because one row gets its page later and more rows are appended. Growth of
  // the vector is harmless to the page pointers, as they point into the named strings and not into
  // the rows.
  std::vector<Reply> all(std::begin(replies), std::end(replies));
  const std::string one = R"({"error":false,"message":"","data":[)" + empty_income + "]}";
  // Index 2 is the row whose data is [{}], marked above as replaced. Inserting or moving a row
  // before it would give this page to another body.
  all[2].page = one.c_str();
  // The array forms, unknown keys anywhere, a key of another case skipped, a text kept unchanged.
  const std::string shaped = R"({"error":false,"message":"m","data":[)" + in_2023 + "," + empty_income + "]}";
  // A record may arrive as an array read by position, and a short one is filled up: ["2023"] sets
  // the period and leaves the rest empty. The second record shows that a null section and an empty
  // section both give the empty form.
  all.push_back({R"({"Revenue":"9","extra":{"a":[1]},"message":"m","data":[["2023"],{"tax":null,"net":{},"x":1}]})",
                 shaped.c_str()});
  // The figures stay texts: " 2023 " keeps its blanks and "1.000,5" keeps its separators. The key
  // others occurs in two sections, so "op" and "net" show that the values do not cross over.
  const std::string kept =
      R"({"error":false,"message":"","data":[{"period":" 2023 ","revenue":"1.000,5","costOfGoodsSold":"",)"
      R"("grossProfit":"","operating":{"operatingExpense":"","generalAndAdministrativeExpense":"","others":"op",)"
      R"("totalOperatingExpense":"","incomeFromOperations":""},"nonOperating":{"financeCost":"","financeIncome":"",)"
      R"("nonOperatingIncomeExpense":"","incomeBeforeTax":""},"tax":{"currentTax":"","deferredTax":"","final":"",)"
      R"("taxExpense":"7"},"net":{"owners":"","others":"net","netIncomeAttributableTo":""}}]})";
  // The keys come in reverse order while the page has record order. The tax section is an array
  // whose fourth text, "7", lands in taxExpense.
  all.push_back({R"({"data":[{"net":{"others":"net"},"tax":["","","","7"],"operating":{"others":"op"},)"
                 R"("revenue":"1.000,5","period":" 2023 "}]})",
                 kept.c_str()});
  // A net section of four texts is one too many.
  all.push_back({R"({"data":[{"net":["","","",""]}]})", nullptr});
  // One call runs the fixed rows and the appended ones; the strings behind their pages are locals
  // of this test and so still alive here.
  expect_pages("get_financial_income", BY_PERIOD, "/kp-sectors/v1/financials/income-statement", all);
}

// The misspelt names are part of the format on both sides, read from the service and written to
// the page. Correcting one would leave its figure empty.
TEST_F(Answers, BalanceSheetKeepsItsMisspeltKeysAsSpelt) {
  // The digits "1" to "7" sit under keys the record declares, and "x", "y" and "z" under
  // near-identical ones it must skip. The right spelling depends on the section: current assets
  // read otherRecievables, whereas current liabilities read otherReceivables and skip the other
  // form.
  const std::string body =
      R"({"data":[{"period":"2024","assets":{"currentAssets":{"otherRecievables":"1","otherReceivables":"x"},)"
      R"("nonCurrentAssets":{"otherRecievables":"2"}},"liabilitiesAndEquity":{"liabilities":{"currentLiabilities":)"
      R"({"accuredExpenses":"3","taxesPayables":"4","currentPortionOfLongTermsDebt":"5","otherReceivables":"6",)"
      R"("otherRecievables":"y"},"nonCurrentLiabilities":{"derrivativesLiabilities":"7","derivativesLiabilities":"z"}},)"
      R"("equity":null}},{"period":"2024"}]})";
  // Each digit from "1" to "7" turns up once, in its own section, and no letter does. The equity
  // section came as null and is written out with empty texts.
  const char* page_record =
      R"({"period":"2024","assets":{"totalAssets":"","currentAssets":{"cashAndCashEquivalents":"",)"
      R"("tradeReceivables":"","otherRecievables":"1","inventories":"","others":"","totalCurrentAssets":""},)"
      R"("nonCurrentAssets":{"otherRecievables":"2","explorationAndEvaluationAssets":"","propertyPlantAndEquipment":"",)"
      R"("miningProperties":"","intangibleAssets":"","goodwill":"","investmentInAssociates":"","deferredTaxAssets":"",)"
      R"("others":"","totalNonCurrentAssets":""}},"liabilitiesAndEquity":{"totalLiabilitiesAndEquity":"",)"
      R"("liabilities":{"totalLiabilities":"","currentLiabilities":{"shortTermBankLoans":"","tradePayables":"",)"
      R"("otherPayables":"","accuredExpenses":"3","taxesPayables":"4","currentPortionOfLongTermsDebt":"5",)"
      R"("tradeReceivables":"","otherReceivables":"6","inventories":"","others":"","totalCurrentLiabilities":""},)"
      R"("nonCurrentLiabilities":{"deferredTaxLiabilities":"","longTermDebtNetOfCurrentMaturities":"",)"
      R"("derrivativesLiabilities":"7","otherPayables":"","others":"","totalNonCurrentLiabilities":""}},)"
      R"("equity":{"capitalStock":"","additionalPaidUpCapital":"","retainedEarnings":"","nonControllingInterests":"",)"
      R"("others":"","totalEquity":""}}})";
  // The second record sent just its period, so this is the complete empty shape of a balance
  // sheet, down to the innermost sections.
  const char* only_period =
      R"({"period":"2024","assets":{"totalAssets":"","currentAssets":{"cashAndCashEquivalents":"",)"
      R"("tradeReceivables":"","otherRecievables":"","inventories":"","others":"","totalCurrentAssets":""},)"
      R"("nonCurrentAssets":{"otherRecievables":"","explorationAndEvaluationAssets":"","propertyPlantAndEquipment":"",)"
      R"("miningProperties":"","intangibleAssets":"","goodwill":"","investmentInAssociates":"","deferredTaxAssets":"",)"
      R"("others":"","totalNonCurrentAssets":""}},"liabilitiesAndEquity":{"totalLiabilitiesAndEquity":"",)"
      R"("liabilities":{"totalLiabilities":"","currentLiabilities":{"shortTermBankLoans":"","tradePayables":"",)"
      R"("otherPayables":"","accuredExpenses":"","taxesPayables":"","currentPortionOfLongTermsDebt":"",)"
      R"("tradeReceivables":"","otherReceivables":"","inventories":"","others":"","totalCurrentLiabilities":""},)"
      R"("nonCurrentLiabilities":{"deferredTaxLiabilities":"","longTermDebtNetOfCurrentMaturities":"",)"
      R"("derrivativesLiabilities":"","otherPayables":"","others":"","totalNonCurrentLiabilities":""}},)"
      R"("equity":{"capitalStock":"","additionalPaidUpCapital":"","retainedEarnings":"","nonControllingInterests":"",)"
      R"("others":"","totalEquity":""}}})";
  // Puts the two records in the order in which the body lists them.
  const std::string page = std::string(R"({"error":false,"message":"","data":[)") + page_record + "," + only_period + "]}";
  // An unknown status key is skipped, but a declared key given twice fails, even at the top level.
  // The number 12 three levels down fails the whole reply, not just its record.
  const Reply replies[] = {
      {body, page.c_str()},
      {R"({"status":200,"error":false})", R"({"error":false,"message":"","data":[]})"},
      {R"({"message":"a","message":"b"})", nullptr},
      {R"({"data":[{"assets":{"currentAssets":{"inventories":12}}}]})", nullptr},
  };
  expect_pages("get_financial_balance", BY_PERIOD, "/kp-sectors/v1/financials/balance-sheet", replies);
}

// Two records with the same period stay two records; nothing is merged or sorted on the way.
TEST_F(Answers, CashFlowByPeriodKeepsEveryRecordAndKey) {
  // A null loan figure becomes an empty text and "-5" stays a text with its sign. The number 5, a
  // null record and a body that is a bare JSON string are refused.
  const Reply replies[] = {
      {R"({"data":[{"period":"2024","cashFlowLoan":null},{"period":"2024","cashFlowOperation":"-5"}]})",
       R"({"error":false,"message":"","data":[{"period":"2024","cashFlowOperation":"","cashFlowInvestment":"",)"
       R"("cashFlowLoan":"","increaseDecreaseNetAndCashEquivalents":""},{"period":"2024","cashFlowOperation":"-5",)"
       R"("cashFlowInvestment":"","cashFlowLoan":"","increaseDecreaseNetAndCashEquivalents":""}]})"},
      {R"({"data":[{"cashFlowOperation":5}]})", nullptr},
      {R"({"data":[null]})", nullptr},
      {R"("data")", nullptr},
  };
  expect_pages("get_financial_cash_flow", BY_PERIOD, "/kp-sectors/v1/financials/cash-flow", replies);
}

// Used for all three chart commands with the same ops, including the income and balance ones. The
// expected record therefore follows from the command called and not from ops.
constexpr const char* OPS = R"({"x":"x","userId":"u1","stock":"abcd","ops":"ycashflow"})";
// One path serves the three charts, so the path does not tell their replies apart either.
constexpr const char* CHART_PATH = "/kp-stock-financial/v1/stockfinancial";

// Unlike the statements, the charts have no defaults: a member that is missing or null fails the
// reply.
TEST_F(Answers, StatementChartsNeedEveryMemberAndWriteNumbersAsDoubles) {
  // Whole numbers gain a fraction, 7 to 7.0 and 1 to 1.0, and -3e-1 is written as -0.3. Series
  // need not match in length: four x values come with three operation values and one financing
  // value. The array form must be complete, so nine of ten members fail, where a short statement
  // array is filled up. "y.type" is a single key with a dot in it; an object y with a member type
  // does not supply it.
  const Reply cash[] = {
      {R"({"cashreserve":[],"financing":[7],"investing":[],"operation":[1,2.5,-3e-1],"y.type":["bar"],)"
       R"("label":["Operating Cash"],"x":["2021","2022","2023","2024"],"lastupdate":"2024-12-31","stock":"abcd",)"
       R"("subject":"cashflow","Stock":"X"})",
       R"({"subject":"cashflow","stock":"abcd","lastupdate":"2024-12-31","x":["2021","2022","2023","2024"],)"
       R"("label":["Operating Cash"],"y.type":["bar"],"operation":[1.0,2.5,-0.3],"investing":[],"financing":[7.0],)"
       R"("cashreserve":[]})"},
      // The array form of all ten members.
      {R"(["s","abcd","t",[],[],[],[],[],[],[100]])",
       R"({"subject":"s","stock":"abcd","lastupdate":"t","x":[],"label":[],"y.type":[],"operation":[],)"
       R"("investing":[],"financing":[],"cashreserve":[100.0]})"},
      {R"(["s","abcd","t",[],[],[],[],[],[]])", nullptr},
      {R"({"subject":"s","stock":"a","lastupdate":"t","x":[],"label":[],"y":{"type":[]},"operation":[],)"
       R"("investing":[],"financing":[],"cashreserve":[]})",
       nullptr},
      {R"({"subject":"s","stock":"a","lastupdate":"t","x":[],"label":[],"y.type":[],"operation":[null],)"
       R"("investing":[],"financing":[],"cashreserve":[]})",
       nullptr},
      {R"({"subject":"s","stock":"a","lastupdate":"t","x":null,"label":[],"y.type":[],"operation":[],)"
       R"("investing":[],"financing":[],"cashreserve":[]})",
       nullptr},
      {R"({"subject":"s","stock":"a","lastupdate":"t","x":[],"label":[],"label":[],"y.type":[],"operation":[],)"
       R"("investing":[],"financing":[],"cashreserve":[]})",
       nullptr},
  };
  expect_pages("post_cash_flow", OPS, CHART_PATH, cash, "POST");
  // The income chart reads its own series: a balance-sheet shape fails it.
  const Reply income[] = {
      {R"({"subject":"s","stock":"a","lastupdate":"t","x":["2024"],"label":["Revenue"],"y.type":[],)"
       R"("revenue":[12],"netincome":["1.5"],"netmargin":[]})",
       nullptr},
      {R"({"subject":"s","stock":"a","lastupdate":"t","x":[],"label":[],"y.type":[],"debtequityratio":[],)"
       R"("totalasset":[],"totalliabilities":[]})",
       nullptr},
      {R"({"subject":"s","stock":"a","lastupdate":"t","x":["2024"],"label":["Revenue"],"y.type":["line"],)"
       R"("revenue":[12],"netincome":[1.5],"netmargin":[12.5]})",
       R"({"subject":"s","stock":"a","lastupdate":"t","x":["2024"],"label":["Revenue"],"y.type":["line"],)"
       R"("revenue":[12.0],"netincome":[1.5],"netmargin":[12.5]})"},
  };
  // The first row differs from the accepted one in kind: its netincome holds the text "1.5", and a
  // series takes numbers only.
  expect_pages("post_income_statement", OPS, CHART_PATH, income, "POST");
  // One good reply is enough here to show the three series of this chart and their order.
  const Reply balance[] = {
      {R"({"subject":"s","stock":"a","lastupdate":"t","x":[],"label":[],"y.type":[],"debtequityratio":[0.5],)"
       R"("totalasset":[],"totalliabilities":[]})",
       R"({"subject":"s","stock":"a","lastupdate":"t","x":[],"label":[],"y.type":[],"debtequityratio":[0.5],)"
       R"("totalasset":[],"totalliabilities":[]})"},
  };
  expect_pages("post_balance_sheet", OPS, CHART_PATH, balance, "POST");
}

}  // namespace
}  // namespace kovraplus::financials::testing
