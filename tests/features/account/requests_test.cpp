// The wire request of every account command: method, raw target and body bytes, one line per
// command.
#include "features/account/commands.h"
#include "support/feature_test.h"

namespace kovraplus::account::testing {
namespace {

using kovraplus::test::WireCase;
using AccountTest = kovraplus::test::FeatureTest<&commands>;

// The cash answer needs no more than these two texts to decode, since both of its lists may be
// absent.
constexpr const char* CASH = R"({"status":"00","description":"ok"})";

// The target is compared raw, so the query and each escape count: in ../x?y the slash becomes %2F
// and the question mark %3F, while the dots stay. An empty docType is not refused but leaves an
// empty segment, hence the double slash. Body members follow the record written for the service
// and not the page's arguments: userid comes first in the get_notification arguments and second in
// its body.
const WireCase WIRE[] = {
    {"get_account_info", "{}", "/kp-account-detail/v2/oltuseraccount/info",
     R"({"status":0,"message":"","length":0,"data":[]})"},
    {"get_account_cash_position", R"({"clientCode":"0123T"})", "/kp-account-portfolio/v3/accCashPos/0123T", CASH},
    // A code that holds a path's own characters stays one segment.
    {"get_account_cash_position", R"({"clientCode":"../x?y"})", "/kp-account-portfolio/v3/accCashPos/..%2Fx%3Fy", CASH},
    // The page's text is read as the record and sent in the record's order, without its other members.
    {"post_online_withdrawal",
     R"({"requestBody":"{\"amount\":\"150000\",\"accno\":\"A123T\",\"cifcode\":\"C01\",\"ops\":\"ocw\",\"userid\":\"u1\",\"note\":\"x\"}"})",
     "/kp-cash-flow/v1/rpcoms?x=0", R"({"status":"ok","error":false})", false, "POST",
     R"({"userid":"u1","ops":"ocw","cifcode":"C01","accno":"A123T","amount":"150000"})"},
    {"post_online_withdrawal", R"({"requestBody":"[\"u1\",\"ocw\",\"C01\",\"A123T\",\"1\"]"})",
     "/kp-cash-flow/v1/rpcoms?x=0", R"({"status":"ok","error":false})", false, "POST",
     R"({"userid":"u1","ops":"ocw","cifcode":"C01","accno":"A123T","amount":"1"})"},
    // The service's 113-byte request, its members in the service's order.
    {"get_rdn_history",
     R"({"userid":"u1","accno":"A123T","requestid":"r1","ops":"histdate","startdate":"2024-01-01","enddate":"2024-01-31"})",
     "/kp-personal-data/v1/rekrdn?x=1", R"({"accno":"","requestdate":"","requestid":"","data":[]})", false, "POST",
     R"({"accno":"A123T","enddate":"2024-01-31","ops":"histdate","requestid":"r1","startdate":"2024-01-01","userid":"u1"})"},
    {"get_notification", R"({"userid":"u1","requestid":"abc","ops":"all"})", "/kp-personal-data/v1/notifikasi?x=x",
     R"({"requestdate":"","userid":"u1","numofrow":0,"data":[]})", false, "POST",
     R"({"ops":"all","userid":"u1","requestid":"abc"})"},
    {"update_notification", R"({"userid":"u1","requestid":"abc","ops":"update","notifid":""})",
     "/kp-personal-data/v1/notifikasi?x=x", R"({"error":false,"remarks":"ok"})", false, "POST",
     R"({"ops":"update","userid":"u1","requestid":"abc","notifid":""})"},
    {"get_quendral_download_report", R"({"docType":"1","fullDate":"202401"})", "/kp-doc/v1/quendral-report/1/1/202401",
     R"({"status":1,"message":"","length":0,"data":{"userId":"u","status":1,"remarks":"none"}})"},
    {"get_quendral_send_email_report", R"({"docType":"1","fullDate":"202401"})", "/kp-doc/v1/quendral-report/1/0/202401",
     R"({"status":1,"message":"","length":0,"data":""})"},
    {"get_quendral_send_email_report", R"({"docType":"","fullDate":"../../x"})",
     "/kp-doc/v1/quendral-report//0/..%2F..%2Fx", R"({"status":1,"message":"","length":0,"data":""})"},
};

// expect_requests has to run first: the loop after it reads the requests the gateway has gathered,
// and before the calls that list would be empty and nothing would be checked.
TEST_F(AccountTest, EachCommandSendsItsRequest) {
  expect_requests(WIRE);
  for (const auto& r : gateway.requests()) {
    // The target is printed with a failed check because the requests of all rows pass through this
    // one line.
    EXPECT_EQ(r.header("authorization"), "Bearer app-token") << r.target;
    EXPECT_EQ(r.header("device-type"), "DESKTOP") << r.target;
  }
}

TEST_F(AccountTest, MistypedArgumentsAreRefusedBeforeAnyRequest) {
  // The faults in order: a number for a text, a missing argument, an object where requestBody must
  // be a text, a missing enddate, and numbers for notifid and docType. An empty text is another
  // matter: WIRE shows an empty notifid and an empty docType being sent.
  const std::pair<const char*, const char*> refused[] = {
      {"get_account_cash_position", R"({"clientCode":123})"},
      {"get_account_cash_position", "{}"},
      {"post_online_withdrawal", R"({"requestBody":{"userid":"u1"}})"},
      {"get_rdn_history", R"({"userid":"u1","accno":"A","requestid":"r","ops":"h","startdate":"a"})"},
      {"update_notification", R"({"userid":"u1","requestid":"abc","ops":"update","notifid":5})"},
      {"get_quendral_download_report", R"({"docType":1,"fullDate":"202401"})"},
  };
  expect_refused_before_any_request(refused);
}

}  // namespace
}  // namespace kovraplus::account::testing
