// The wire request of every financial-statement command: the sectors service's query in the path
// text, and the stock-financial service's posted body with its escaping.
#include "features/financials/commands.h"
#include "support/feature_test.h"

namespace kovraplus::financials::testing {
namespace {

using kovraplus::test::WireCase;
using FinancialsTest = kovraplus::test::FeatureTest<&commands>;

// An empty object is a complete answer for the statements, since their missing members take
// defaults.
constexpr const char* STATEMENT = "{}";
// The charts refuse a reply that lacks a member, so these bodies spell out all of them. Empty
// texts and empty arrays satisfy the check.
constexpr const char* BALANCE_CHART =
    R"({"subject":"","stock":"","lastupdate":"","x":[],"label":[],"y.type":[],"debtequityratio":[],)"
    R"("totalasset":[],"totalliabilities":[]})";
// Ends in three series of its own; the balance body in its place would be refused.
constexpr const char* INCOME_CHART =
    R"({"subject":"","stock":"","lastupdate":"","x":[],"label":[],"y.type":[],"revenue":[],"netincome":[],)"
    R"("netmargin":[]})";
// Has four series where the other two charts have three.
constexpr const char* CASH_CHART =
    R"({"subject":"","stock":"","lastupdate":"","x":[],"label":[],"y.type":[],"operation":[],"investing":[],)"
    R"("financing":[],"cashreserve":[]})";

// The stock argument travels as stockCode and stands before period, so this query is not in
// alphabetical order. Blanks become "+". For the charts ops is passed through as given:
// post_income_statement sends "ybalsheet" here without correcting it. In the last row the
// arguments are decoded and escaped again: quote, backslash and control characters come out
// escaped, while the slash in "a/b" stays plain.
const WireCase WIRE[] = {
    {"get_financial_income", R"({"stock":"ABCD","period":"2024"})",
     "/kp-sectors/v1/financials/income-statement?stockCode=ABCD&period=2024", STATEMENT},
    {"get_financial_balance", R"({"stock":"ABCD","period":"2024"})",
     "/kp-sectors/v1/financials/balance-sheet?stockCode=ABCD&period=2024", STATEMENT},
    {"get_financial_cash_flow", R"({"stock":"abcd","period":"2024-Q1"})",
     "/kp-sectors/v1/financials/cash-flow?stockCode=abcd&period=2024-Q1", STATEMENT},
    // Empty texts leave nothing after the equals signs; "&" and "=" stay inside one value.
    {"get_financial_balance", R"({"stock":"","period":""})", "/kp-sectors/v1/financials/balance-sheet?stockCode=&period=",
     STATEMENT},
    {"get_financial_income", R"({"stock":"A B&period=1","period":"x=y"})",
     "/kp-sectors/v1/financials/income-statement?stockCode=A+B%26period%3D1&period=x%3Dy", STATEMENT},
    // The charts: x only in the query, the body's three texts in order, escaped as JSON.
    {"post_balance_sheet", R"({"x":"x","userId":"u1","stock":"abcd","ops":"ybalsheet"})",
     "/kp-stock-financial/v1/stockfinancial?x=x", BALANCE_CHART, false, "POST",
     R"({"userId":"u1","stock":"abcd","ops":"ybalsheet"})"},
    {"post_income_statement", R"({"x":"a b&c","userId":"","stock":"ABC","ops":"ybalsheet"})",
     "/kp-stock-financial/v1/stockfinancial?x=a+b%26c", INCOME_CHART, false, "POST",
     R"({"userId":"","stock":"ABC","ops":"ybalsheet"})"},
    {"post_cash_flow", R"({"x":"x","userId":"u\"1\\","stock":"a/b\u0001\b\t\n\f\r\u001f","ops":"ycashflow"})",
     "/kp-stock-financial/v1/stockfinancial?x=x", CASH_CHART, false, "POST",
     R"({"userId":"u\"1\\","stock":"a/b\u0001\b\t\n\f\r\u001f","ops":"ycashflow"})"},
};

// Target, method and, for the charts, the posted text are laid down exactly, so a change in key
// order or escaping shows up here.
TEST_F(FinancialsTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
}

// Empty texts are valid arguments, as the table above shows; what is refused here is a missing
// value or one of the wrong type.
TEST_F(FinancialsTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // The rows leave out period or ops, give null for period, or put a number or an array where a
  // text belongs. A one-element array is not unwrapped into its text.
  const std::pair<const char*, const char*> refused[] = {
      {"get_financial_income", R"({"stock":"ABCD"})"},
      {"get_financial_balance", R"({"stock":1,"period":"2024"})"},
      {"get_financial_cash_flow", R"({"stock":"ABCD","period":null})"},
      {"post_balance_sheet", R"({"x":"x","userId":"u1","stock":"abcd"})"},
      {"post_income_statement", R"({"x":1,"userId":"u1","stock":"abcd","ops":"yincstmt"})"},
      {"post_cash_flow", R"({"x":"x","userId":"u1","stock":["abcd"],"ops":"ycashflow"})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::financials::testing
