// What the page receives from the account commands: the account records decoded strictly, and the
// cash position's checked wrap in each of its outcomes.
#include <mutex>
#include <string>
#include <vector>

#include "features/account/commands.h"
#include "support/feature_test.h"
#include "support/log_capture.h"
#include "support/timing.h"

namespace kovraplus::account::testing {
namespace {

using kovraplus::test::AnswerCase;
using kovraplus::test::FakeResponse;
using AccountTest = kovraplus::test::FeatureTest<&commands>;

constexpr const char* INFO = "/kp-account-detail/v2/oltuseraccount/info";
// The last segment is the clientCode of CODE, so the two must change together, or the fake gateway
// has no answer under the path the command asks for.
constexpr const char* CASH_PATH = "/kp-account-portfolio/v3/accCashPos/0010001T";
constexpr const char* CODE = R"({"clientCode":"0010001T"})";
// What the page gets when a 200 answer does not decode. The body is this fixed text and not the
// server's, whereas a refused status such as 404 carries the server's own text in body and the
// number as a text in status.
constexpr const char* UNDECODABLE = R"({"body":"error decoding response body","message":"Struct Deserialization error"})";

// An account record as the server sends it: `head` replaces the first members, `tail` the untyped
// and optional ones.
std::string account(const std::string& head = R"("nik":"n")",
                    const std::string& tail = R"("fax":null,"addservices":{"b":1,"a":2},"jobtitle":"j")") {
  // head is only put in front of the fixed members, so a name given there that is also fixed, such
  // as email, occurs twice in the record. Both arguments go without outer commas, since the fixed
  // part begins and ends with one. Its order differs from ACCOUNT_PAGE and extra is unknown to the
  // record, so a match shows reordering and dropping at work.
  return "{" + head +
         R"(,"sid":"s","sre":"r","accno":"0010001T","brcode":"b","salesid":"x","accinit":"i","accname":"Budi",)"
         R"("invtype":"I","acctype":"R","sett_kseiacc":12345,"sett_kseisubacc":"k","sett_kseisid":"d",)"
         R"("accstatus":"A","address1":"a1","address2":"a2","address3":"a3","phone1":"p1","phone2":"p2",)"
         R"("email":"e","bankname":"bn","bankaccno":"ba","productId":"p","autoSweep":false,"bankaccname":"h",)"
         R"("bankbranch":"br","birthday":631152000000,"religion":null,"rdnAccNo":"rn","rdnBankCode":"rc",)"
         R"("rdnBankName":"rb","local_birthday":19900101,"extra":1,)" +
         tail + "}";
}

// The same record as the page receives it.
constexpr const char* ACCOUNT_PAGE =
    R"({"nik":"n","sid":"s","sre":"r","accno":"0010001T","brcode":"b","salesid":"x","accinit":"i",)"
    R"("accname":"Budi","invtype":"I","acctype":"R","sett_kseiacc":12345,"sett_kseisubacc":"k",)"
    R"("sett_kseisid":"d","accstatus":"A","address1":"a1","address2":"a2","address3":"a3","phone1":"p1",)"
    R"("phone2":"p2","fax":null,"email":"e","bankname":"bn","bankaccno":"ba","productId":"p",)"
    R"("autoSweep":false,"bankaccname":"h","bankbranch":"br","birthday":631152000000,)"
    R"("addservices":{"a":2,"b":1},"jobtitle":"j","religion":null,"invobjective":null,"income":null,)"
    R"("rdnAccNo":"rn","rdnBankCode":"rc","rdnBankName":"rb","local_birthday":19900101})";

// length is pasted in as it is and need not fit the list: the default 7 goes with one record and 3
// with an empty list, and the expected pages show both unchanged. data must be complete JSON,
// which lets a case send null for the list.
std::string envelope(const std::string& data, const char* length = "7") {
  return std::string(R"({"status":200,"message":"ok","length":)") + length + R"(,"data":)" + data + "}";
}

// The strictness is per member. invobjective and income are absent from the accepted record and
// reach the page as null, and fax may be null, yet the record whose tail has neither fax nor
// jobtitle is refused. One bad record fails the whole answer.
TEST_F(AccountTest, AccountRecordsAreDecodedStrictlyAndWrittenInTheirOrder) {
  // The table takes the pointer from c_str(), so this string has to be declared before it and stay
  // unchanged until the checks have run.
  const std::string ok_page = std::string(R"({"status":200,"message":"ok","length":7,"data":[)") + ACCOUNT_PAGE + "]}";
  const AnswerCase cases[] = {
      {"get_account_info", "{}", INFO, FakeResponse::json(200, envelope("[" + account() + "]")), true, ok_page.c_str()},
      {"get_account_info", "{}", INFO, FakeResponse::json(200, envelope("[]", "3")), true,
       R"({"status":200,"message":"ok","length":3,"data":[]})"},
      {"get_account_info", "{}", INFO, FakeResponse::json(200, envelope("null")), false, UNDECODABLE},
      // Without nik; with email null; a number for an optional text; without an untyped member; a
      // repeated member.
      {"get_account_info", "{}", INFO, FakeResponse::json(200, envelope("[" + account(R"("x":1)") + "]")), false,
       UNDECODABLE},
      {"get_account_info", "{}", INFO,
       FakeResponse::json(200, envelope("[" + account(R"("nik":"n","email":null)") + "]")), false, UNDECODABLE},
      {"get_account_info", "{}", INFO,
       FakeResponse::json(200, envelope("[" + account(R"("nik":"n")", R"("fax":null,"addservices":1,"jobtitle":7)") + "]")),
       false, UNDECODABLE},
      {"get_account_info", "{}", INFO,
       FakeResponse::json(200, envelope("[" + account(R"("nik":"n")", R"("addservices":null)") + "]")), false,
       UNDECODABLE},
      {"get_account_info", "{}", INFO, FakeResponse::json(200, envelope("[" + account(R"("nik":"n","nik":"m")") + "]")),
       false, UNDECODABLE},
      {"get_account_info", "{}", INFO, FakeResponse::text(404, "x"), false,
       R"({"body":"x","message":"Not found","status":"404"})"},
  };
  expect_answers(cases);
}

// The cash record with `first` in front of the 27 members.
std::string cash_record(const std::string& first = R"("accno":"0010001T","cashonhand":50)") {
  std::string out = "{" + first;
  for (const char* key : {"cashoutstand", "overdue", "buylimit", "buycreditlimit", "sellcreditlimit", "tbuyvalue",
                          "tlsellvalue", "tssellvalue", "maxTradelimit", "tradingLimit", "ctradingLimit",
                          "cashoutstandReceivable", "cashoutstandPayable", "buytemplimit", "selltemplimit",
                          "ctradinglimitwrng", "tradinglimitwrng", "cashBalance", "totalAsset", "mutualFund", "bonds",
                          "mfBuyingPower", "cashAvailForWithdraw", "rratio"}) {
    out += std::string(",\"") + key + "\":1.5";
  }
  // rhcut has to stay last: a later test cuts the record at the comma before it to get one that
  // lacks exactly this member. Its 0 must reach the page as 0.0.
  return out + R"(,"rhcut":0})";
}

constexpr const char* CASH_PAGE =
    R"({"accno":"0010001T","cashonhand":50.0,"cashoutstand":1.5,"overdue":1.5,"buylimit":1.5,)"
    R"("buycreditlimit":1.5,"sellcreditlimit":1.5,"tbuyvalue":1.5,"tlsellvalue":1.5,"tssellvalue":1.5,)"
    R"("maxTradelimit":1.5,"tradingLimit":1.5,"ctradingLimit":1.5,"cashoutstandReceivable":1.5,)"
    R"("cashoutstandPayable":1.5,"buytemplimit":1.5,"selltemplimit":1.5,"ctradinglimitwrng":1.5,)"
    R"("tradinglimitwrng":1.5,"cashBalance":1.5,"totalAsset":1.5,"mutualFund":1.5,"bonds":1.5,)"
    R"("mfBuyingPower":1.5,"cashAvailForWithdraw":1.5,"rratio":1.5,"rhcut":0.0})";

// A decoded answer goes out under AccCashPos and one that does not decode under Json, so the page
// can tell the two apart by the single outer key.
TEST_F(AccountTest, CashPositionIsTheRecordWhenItDecodes) {
  const std::string decoded = std::string(R"({"AccCashPos":{"status":"00","description":"ok","accCashPosInfo":[)") +
                              CASH_PAGE + R"(],"cifCashPosInfo":{"a":[{"c":1,"d":2}],"b":null}}})";
  // cashonhand is sent as 7 and then 50 and must come out as 50.0; other must vanish; and the
  // untyped cifCashPosInfo must come out sorted at each depth, from b, a to a, b and from d, c to
  // c, d. The account record refuses a repeated member, so the two decoders do not share that
  // rule.
  const std::string body = R"({"status":"00","description":"ok","accCashPosInfo":[)" +
                           cash_record(R"("accno":"0010001T","cashonhand":7,"cashonhand":50)") +
                           R"(],"cifCashPosInfo":{"b":null,"a":[{"d":2,"c":1}]},"other":1})";
  // status and description are enough to decode: both absent lists are written as null. An empty
  // accCashPosInfo stays [], so the page can tell it from a list that was not sent.
  const AnswerCase cases[] = {
      // An integer amount is written as a float; a repeated member keeps its last value.
      {"get_account_cash_position", CODE, CASH_PATH, FakeResponse::json(200, body), true, decoded.c_str()},
      {"get_account_cash_position", CODE, CASH_PATH, FakeResponse::json(200, R"({"description":"ok","status":"00"})"), true,
       R"({"AccCashPos":{"status":"00","description":"ok","accCashPosInfo":null,"cifCashPosInfo":null}})"},
      {"get_account_cash_position", CODE, CASH_PATH,
       FakeResponse::json(200, R"({"status":"00","description":"ok","accCashPosInfo":[],"cifCashPosInfo":null})"), true,
       R"({"AccCashPos":{"status":"00","description":"ok","accCashPosInfo":[],"cifCashPosInfo":null}})"},
  };
  expect_answers(cases);
}

// A mismatch is no failure of the call here: ok stays true and the received JSON is passed on
// under Json. That is looser than get_account_info, where a mismatch gives the decoding error.
TEST_F(AccountTest, CashPositionFallsBackToTheAnswerAsReceivedWhenItDoesNotDecode) {
  // find gives the offset of the comma before rhcut, and substr drops everything from there on,
  // the closing brace included. The added brackets therefore close the record, the list and the
  // answer.
  const std::string no_rhcut = R"({"status":"00","description":"ok","accCashPosInfo":[)" +
                               cash_record().substr(0, cash_record().find(R"(,"rhcut")")) + "}]}";
  // What fails, row by row: status is the number 200 and not a text; cashonhand is the text "1000"
  // and not a number; the answer is a list of numbers. The fallback sorts members at each level
  // and keeps the last of the two z objects, so y and x are gone. 1.0 and 1 both keep their form.
  const AnswerCase cases[] = {
      {"get_account_cash_position", CODE, CASH_PATH,
       FakeResponse::json(200, R"({"status":200,"description":"ok","z":{"y":1,"x":2},"z":{"b":1,"a":1.0}})"), true,
       R"({"Json":{"description":"ok","status":200,"z":{"a":1.0,"b":1}}})"},
      {"get_account_cash_position", CODE, CASH_PATH,
       FakeResponse::json(200, R"({"status":"00","description":"ok","accCashPosInfo":[{"cashonhand":"1000"}]})"), true,
       R"({"Json":{"accCashPosInfo":[{"cashonhand":"1000"}],"description":"ok","status":"00"}})"},
      {"get_account_cash_position", CODE, CASH_PATH, FakeResponse::json(200, "[1,2]"), true, R"({"Json":[1,2]})"},
  };
  expect_answers(cases);
  // A record without one member: the whole answer comes back, no partial list.
  gateway.on("GET", CASH_PATH, FakeResponse::json(200, no_rhcut));
  auto answer = call("get_account_cash_position", CODE);
  EXPECT_TRUE(answer.ok);
  // The prefix is enough to recognise the fallback: bonds follows accno directly because the
  // members are sorted, where the record's own order would put cashonhand there.
  EXPECT_TRUE(answer.json.starts_with(R"({"Json":{"accCashPosInfo":[{"accno":"0010001T","bonds":1.5,)")) << answer.json;
}

// Even a failed request gives ok true here, with the error written as a diagnostic text under
// Json. A caller that looks at ok alone will not notice the failure.
TEST_F(AccountTest, CashPositionOfAFailedCallIsTheErrorsDiagnosticAndStillAnAnswer) {
  // The listener may run on another thread than the test, so heard is touched under this lock,
  // both in the callback and in the checks.
  std::mutex mutex;
  std::vector<std::string> heard;
  app->listen("show_pin_form_immediately", [&](const std::string&) {
    std::lock_guard lock(mutex);
    heard.push_back("show_pin_form_immediately");
  });
  // The server's text is escaped twice, first for the diagnostic and then for the JSON around it:
  // a quote becomes \" and then \\\", and a newline becomes \n and then \\n. A 200 answer that is
  // not JSON shows the status as None and the fixed decoding text as its data.
  const AnswerCase cases[] = {
      {"get_account_cash_position", CODE, CASH_PATH, FakeResponse::text(404, "x"), true,
       R"({"Json":{"error":"Error: ApiError { message: \"Not found\", status: Some(404), data: Some(\"x\") }"}})"},
      {"get_account_cash_position", CODE, CASH_PATH, FakeResponse::text(500, "say \"no\"\n"), true,
       R"({"Json":{"error":"Error: ApiError { message: \"Internal server error\", status: Some(500), data: Some(\"say \\\"no\\\"\\n\") }"}})"},
      {"get_account_cash_position", CODE, CASH_PATH, FakeResponse::json(200, "not json"), true,
       R"({"Json":{"error":"Error: ApiError { message: \"Struct Deserialization error\", status: None, data: Some(\"error decoding response body\") }"}})"},
  };
  expect_answers(cases);
  {
    // The block gives the lock back before the next call. Were it still held, a listener on
    // another thread would wait for it while the test waits for the answer.
    std::lock_guard lock(mutex);
    EXPECT_TRUE(heard.empty());
  }
  // Of the errors tried here, 403 is the one that must also send show_pin_form_immediately, and
  // exactly once. Its answer keeps the form of the others: ok true and the diagnostic, with the
  // body escaped twice.
  gateway.on("GET", CASH_PATH, FakeResponse::json(403, R"({"m":1})"));
  auto answer = call("get_account_cash_position", CODE);
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json,
            R"({"Json":{"error":"Error: ApiError { message: \"This endpoint requires a token\", status: Some(403), data: Some(\"{\\\"m\\\":1}\") }"}})");
  std::lock_guard lock(mutex);
  EXPECT_EQ(heard, std::vector<std::string>{"show_pin_form_immediately"});
}

// ---- online withdrawal, fund account history, notifications, reports ----

constexpr const char* CASH_FLOW = "/kp-cash-flow/v1/rpcoms";
constexpr const char* WITHDRAWAL =
    R"({"requestBody":"{\"userid\":\"u1\",\"ops\":\"ocw\",\"cifcode\":\"C01\",\"accno\":\"A123T\",\"amount\":\"150000\"}"})";

TEST_F(AccountTest, AWithdrawalTextThatIsNotTheRecordIsRefusedWithoutSending) {
  // The texts break one rule each: amount as a number, cifcode absent, characters after the
  // closing brace, and an array of four values where the record has five. A five-value array is
  // accepted, as the wire tests show, so the count is what matters in the last one.
  const char* texts[] = {
      R"({"requestBody":"{\"userid\":\"u1\",\"ops\":\"ocw\",\"cifcode\":\"C01\",\"accno\":\"A123T\",\"amount\":150000}"})",
      R"({"requestBody":"{\"userid\":\"u1\",\"ops\":\"ocw\",\"accno\":\"A123T\",\"amount\":\"1\"}"})",
      R"({"requestBody":"{\"userid\":\"u1\",\"ops\":\"ocw\",\"cifcode\":\"C01\",\"accno\":\"A123T\",\"amount\":\"1\"} x"})",
      R"({"requestBody":"[\"u1\",\"ocw\",\"C01\",\"A123T\"]"})",
  };
  test::LogCapture::install({"kovraplus::command", "kovraplus::api"});
  for (const char* text : texts) {
    test::LogCapture command_log("kovraplus::command"), api_log("kovraplus::api");
    auto answer = call("post_online_withdrawal", text);
    EXPECT_FALSE(answer.ok) << text;
    EXPECT_EQ(answer.json, R"({"message":"Unable to process JSON request"})") << text;
    // The text holds the user's account and amount: its reading is logged without them.
    auto lines = command_log.lines();
    for (const auto& line : api_log.lines()) lines.push_back(line);
    // Without this check the search below would pass trivially when nothing was logged at all.
    EXPECT_FALSE(lines.empty()) << text;
    for (const auto& line : lines) {
      for (const char* value : {"A123T", "C01", "150000", "u1"}) EXPECT_EQ(line.find(value), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(gateway.requests().empty());
}

TEST_F(AccountTest, AccountCallsAnswerTheirRecordsOrTheDecodingError) {
  // Paths are given here without a query. The wire tests show that the commands add one, for
  // example ?x=1 on this path.
  constexpr const char* RDN = "/kp-personal-data/v1/rekrdn";
  constexpr const char* NOTIFICATIONS = "/kp-personal-data/v1/notifikasi";
  const char* rdn_args =
      R"({"userid":"u1","accno":"","requestid":"r1","ops":"histdate","startdate":"2024-02-01","enddate":"2024-01-01"})";
  const char* list_args = R"({"userid":"u1","requestid":"abc","ops":"all"})";
  const char* update_args = R"({"userid":"u1","requestid":"abc","ops":"update","notifid":"n1"})";
  auto rdn = [](const std::string& movement) {
    return R"({"accno":"A","requestdate":"2024-02-01","requestid":"r1","extra":1,"data":[)" + movement + "]}";
  };
  // The server's own flag is data: error true in a 200 answer still gives ok true. Members are
  // written in the record's order, so the withdrawal's error, status comes out as status, error.
  // value -250 becomes -250.0, but the text "250" is refused, as is 3.5 for the whole number
  // numofrow.
  const AnswerCase cases[] = {
      {"post_online_withdrawal", WITHDRAWAL, CASH_FLOW,
       FakeResponse::json(200, R"({"error":true,"status":"Insufficient cash","x":1})"), true,
       R"({"status":"Insufficient cash","error":true})", "POST"},
      {"post_online_withdrawal", WITHDRAWAL, CASH_FLOW, FakeResponse::json(200, R"({"status":"ok"})"), false,
       UNDECODABLE, "POST"},
      {"post_online_withdrawal", WITHDRAWAL, CASH_FLOW, FakeResponse::json(200, R"({"status":"ok","error":"false"})"),
       false, UNDECODABLE, "POST"},
      {"get_rdn_history", rdn_args, RDN,
       FakeResponse::json(200, rdn(R"({"date":"d","subject":"Top Up","status":"OK","desc":"x","value":-250,"y":0})")),
       true,
       R"({"accno":"A","requestdate":"2024-02-01","requestid":"r1","data":[{"date":"d","subject":"Top Up",)"
       R"("status":"OK","desc":"x","value":-250.0}]})",
       "POST"},
      {"get_rdn_history", rdn_args, RDN,
       FakeResponse::json(200, rdn(R"({"date":"d","subject":"s","status":"OK","desc":"x","value":"250"})")), false,
       UNDECODABLE, "POST"},
      {"get_rdn_history", rdn_args, RDN, FakeResponse::json(200, rdn(R"({"date":"d","subject":"s","status":"OK","value":1})")),
       false, UNDECODABLE, "POST"},
      {"get_notification", list_args, NOTIFICATIONS,
       FakeResponse::json(200, R"({"requestdate":"r","userid":"u1","numofrow":1,"data":[{"lastupdate":"l","status":"R",)"
                               R"("trxdate":"2024-01-01 10:00:00","bodyhtml":"<b>x</b>","notifikasiid":"n1"}]})"),
       true,
       R"({"requestdate":"r","userid":"u1","numofrow":1,"data":[{"lastupdate":"l","status":"R",)"
       R"("trxdate":"2024-01-01 10:00:00","bodyhtml":"<b>x</b>","notifikasiid":"n1"}]})",
       "POST"},
      {"get_notification", list_args, NOTIFICATIONS,
       FakeResponse::json(200, R"({"requestdate":"r","userid":"u1","numofrow":3.5,"data":[]})"), false, UNDECODABLE,
       "POST"},
      {"update_notification", update_args, NOTIFICATIONS, FakeResponse::json(200, R"({"remarks":"done","error":false})"),
       true, R"({"error":false,"remarks":"done"})", "POST"},
  };
  expect_answers(cases);
}

// The e-mail answer's "data" is an empty text or the record; the download answer keeps its files'
// base64 text as it came.
TEST_F(AccountTest, ReportAnswersTakeTheirDataVariants) {
  // The two report commands share a route and arguments; the segment after docType, 0 here and 1
  // for the download, is what tells them apart.
  constexpr const char* EMAIL = "/kp-doc/v1/quendral-report/1/0/202401";
  constexpr const char* DOWNLOAD = "/kp-doc/v1/quendral-report/1/1/202401";
  const char* args = R"({"docType":"1","fullDate":"202401"})";
  auto email = [](const char* data) {
    return FakeResponse::json(200, std::string(R"({"status":1,"message":"m","length":0,"data":)") + data + "}");
  };
  auto download = [](const char* data) {
    return FakeResponse::json(200, std::string(R"({"status":1,"message":"m","length":1,"data":)") + data + "}");
  };
  // The empty text becomes null on the page, but a text of one blank, a null, a 0 and an absent
  // data are refused. In the e-mail record file may be null and yet must be present, whereas
  // linkUrl may be absent and is then written as null. docData keeps the difference between null
  // and []. fileSize 12 is written as 12.0, and the untyped file and linkUrl come out sorted.
  const AnswerCase cases[] = {
      {"get_quendral_send_email_report", args, EMAIL, email(R"("")"), true,
       R"({"status":1,"message":"m","length":0,"data":null})"},
      {"get_quendral_send_email_report", args, EMAIL, email(R"({"file":{"b":1,"a":2},"status":1,"message":"sent","x":0})"),
       true, R"({"status":1,"message":"m","length":0,"data":{"message":"sent","status":1,"file":{"a":2,"b":1}}})"},
      {"get_quendral_send_email_report", args, EMAIL, email(R"({"message":"sent","status":1,"file":null})"), true,
       R"({"status":1,"message":"m","length":0,"data":{"message":"sent","status":1,"file":null}})"},
      {"get_quendral_send_email_report", args, EMAIL, email(R"(" ")"), false, UNDECODABLE},
      {"get_quendral_send_email_report", args, EMAIL, email("null"), false, UNDECODABLE},
      {"get_quendral_send_email_report", args, EMAIL, email("0"), false, UNDECODABLE},
      {"get_quendral_send_email_report", args, EMAIL, email("{}"), false, UNDECODABLE},
      {"get_quendral_send_email_report", args, EMAIL, email(R"({"message":"sent","status":1})"), false, UNDECODABLE},
      {"get_quendral_send_email_report", args, EMAIL,
       FakeResponse::json(200, R"({"status":1,"message":"m","length":0})"), false, UNDECODABLE},
      {"get_quendral_download_report", args, DOWNLOAD,
       download(R"({"userId":"u","status":1,"remarks":"available","docData":[{"fileName":"a.pdf","fileSize":12,)"
                R"("docType":1,"docData":"JVBERg==","x":1}],"linkUrl":{"z":1,"a":[]}})"),
       true,
       R"({"status":1,"message":"m","length":1,"data":{"userId":"u","status":1,"remarks":"available","docData":)"
       R"([{"fileName":"a.pdf","fileSize":12.0,"docType":1.0,"docData":"JVBERg=="}],"linkUrl":{"a":[],"z":1}}})"},
      {"get_quendral_download_report", args, DOWNLOAD, download(R"({"userId":"u","status":1,"remarks":"none","docData":null})"),
       true,
       R"({"status":1,"message":"m","length":1,"data":{"userId":"u","status":1,"remarks":"none","docData":null,"linkUrl":null}})"},
      {"get_quendral_download_report", args, DOWNLOAD, download(R"({"userId":"u","status":1,"remarks":"none","docData":[]})"),
       true,
       R"({"status":1,"message":"m","length":1,"data":{"userId":"u","status":1,"remarks":"none","docData":[],"linkUrl":null}})"},
      {"get_quendral_download_report", args, DOWNLOAD, download("null"), false, UNDECODABLE},
      {"get_quendral_download_report", args, DOWNLOAD, download(R"({"userId":"u","status":1})"), false, UNDECODABLE},
  };
  expect_answers(cases);
}

TEST_F(AccountTest, ALargeReportReachesThePageWhole) {
  // 5 * 1024 * 1024 is 5242880 bytes, the fileSize given below. The length is a multiple of four
  // and A is a base64 character, so the content is well-formed base64.
  std::string content(5 * 1024 * 1024, 'A');
  gateway.on("GET", "/kp-doc/v1/quendral-report/1/1/202401",
             FakeResponse::json(200, R"({"status":1,"message":"m","length":1,"data":{"userId":"u","status":1,)"
                                     R"("remarks":"available","docData":[{"fileName":"s.pdf","fileSize":5242880,)"
                                     R"("docType":1,"docData":")" +
                                         content + R"("}]}})"));
  auto answer = call("get_quendral_download_report", R"({"docType":"1","fullDate":"202401"})");
  // The ASSERT forms end the test at once, because without an answer or a parsed value the lines
  // after them would have nothing to read.
  ASSERT_TRUE(answer.ok);
  auto value = json::parse(answer.json);
  ASSERT_TRUE(value);
  EXPECT_EQ(value->at("data").at("docData").at(0).at("docData").as_string(), content);
}

TEST_F(AccountTest, AWithdrawalEndsAtFiveSeconds) {
  // The app's default limit is raised to ten minutes so that it cannot be what ends the call; the
  // limit seen here has to be the command's own.
  api::set_default_request_timeout(*app, std::chrono::minutes(10));
  FakeResponse silent = FakeResponse::json(200, R"({"status":"ok","error":false})");
  // The head is held back past five seconds by a margin of three, adjusted by test::scaled. The
  // answer itself would decode, so a call without its own limit would succeed and fail the test.
  silent.delay_before_head = std::chrono::seconds(5) + test::scaled(std::chrono::seconds(3));
  gateway.on("POST", CASH_FLOW, silent);
  auto answer = call("post_online_withdrawal", WITHDRAWAL);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"({"message":"The request timed out. Please try again."})");
  // A withdrawal that timed out may still have reached the server, so sending it again could
  // repeat it: one request, no retry.
  EXPECT_EQ(gateway.requests().size(), 1u);
}

}  // namespace
}  // namespace kovraplus::account::testing
