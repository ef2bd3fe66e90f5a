// The account records of the signed-in user's accounts, and each account's cash position from the
// brokerage's ledger (cash moves when an order fills, buying power when one rests), in the records
// the client reads them with; the server's notification list of the user (read marks kept in this
// file's store), and the account statements as small generated PDF files.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/envelope.h"
#include "brokerage/desk.h"
#include "common/base64.h"
#include "features/account/records.h"
#include "json/json.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

using AccountRecord = account::AccountInfo;
using CashRecord = account::AccCashPosInfo;

// Fills both acctype and productId of the account record. The return after the switch covers a
// value outside the listed enumerators.
const char* account_type(brokerage::AccountKind kind) {
  switch (kind) {
    case brokerage::AccountKind::Stock:
      return "REGULAR";
    case brokerage::AccountKind::Margin:
      return "MARGIN";
    case brokerage::AccountKind::Fund:
      return "MUTUALFUND";
    case brokerage::AccountKind::Hidden:
      return "BOND";
  }
  return "REGULAR";
}

// The master data of one account; the numbers are made from the user's CIF, so they stay the same
// between runs.
AccountRecord account_record(const UserProfile& profile, const std::string& account) {
  const std::string cif = profile.user_cif;
  // A code whose kind can't be told is shown as a stock account instead of failing the whole list.
  const auto kind = brokerage::account_kind(account).value_or(brokerage::AccountKind::Stock);
  AccountRecord r;
  // Drops the CIF's first character: "C123456" gives "31711234560001". The min keeps substr from
  // throwing on an empty CIF.
  r.nik = "3171" + cif.substr(std::min<std::size_t>(1, cif.size())) + "0001";
  r.sid = "IDD" + cif;
  r.sre = "SRE" + account;
  r.accno = account;
  r.brcode = "JKT";
  r.salesid = "S001";
  r.accinit = account.substr(0, std::min<std::size_t>(3, account.size()));
  r.accname = profile.name;
  r.invtype = "I";
  r.acctype = account_type(kind);
  r.sett_kseiacc = boost::json::string("KS" + account);
  r.sett_kseisubacc = "SUB" + account;
  r.sett_kseisid = "IDD" + cif;
  r.accstatus = "A";
  r.address1 = "Jl. Sandbox No. 1";
  r.address2 = "Kebayoran Baru";
  r.address3 = "Jakarta Selatan";
  r.phone1 = profile.user_phone.value_or("");
  r.phone2 = "";
  r.fax = nullptr;
  r.email = profile.email;
  r.bankname = "Bank Sandbox";
  // Leaves out the account's last letter, which is its kind: "ABC123T" gives "88ABC123". rdnAccNo
  // below does the same with its own prefix.
  r.bankaccno = "88" + account.substr(0, account.size() - 1);
  r.productId = account_type(kind);
  r.autoSweep = kind == brokerage::AccountKind::Fund;
  r.bankaccname = profile.name;
  r.bankbranch = "Jakarta";
  // Milliseconds since the Unix epoch, at midnight UTC: 7305 days of 86,400,000 ms. local_birthday
  // below writes the same day as the digits YYYYMMDD, so the two must change together.
  r.birthday = 631152000000;  // 1990-01-01
  r.addservices = boost::json::array{};
  r.jobtitle = "Employee";
  r.rdnAccNo = "77" + account.substr(0, account.size() - 1);
  r.rdnBankCode = "SBX";
  r.rdnBankName = boost::json::string("Bank Sandbox RDN");
  r.local_birthday = 19900101;
  return r;
}

// The cash position as the ledger holds it now: cash, what resting buy orders hold of it, the
// day's filled values and the positions at their average price.
CashRecord cash_record(const brokerage::Ledger& ledger, const std::string& code) {
  CashRecord r;
  r.accno = code;
  const brokerage::Account* account = ledger.account(code);
  // An account the ledger doesn't hold gets a record with its code and the default figures, not an
  // error.
  if (account == nullptr) return r;
  const auto today = brokerage::trading_time(Clock::now()).date;
  const std::int64_t held = ledger.held_by_buys(code);
  for (const brokerage::Fill& f : ledger.fills()) {
    // Only today's fills of this account count. A buy of 200 at 1,000 adds 200,000 to tbuyvalue; a
    // side other than 'B' goes to tlsellvalue.
    if (f.account != code || f.time.date != today) continue;
    (f.side == 'B' ? r.tbuyvalue : r.tlsellvalue) += static_cast<double>(f.price * f.quantity);
  }
  const double stocks = ledger.stock_value(code);
  const auto cash = static_cast<double>(account->cash);
  const auto power = static_cast<double>(ledger.buying_power(code));
  r.cashonhand = cash;
  r.cashBalance = cash;
  r.buylimit = power;
  r.tradingLimit = power;
  r.ctradingLimit = power;
  r.maxTradelimit = power;
  // Money held by resting buys can't be withdrawn: cash 1,000,000 with 300,000 held leaves
  // 700,000. If the orders hold more than the cash, the result stops at 0 instead of going
  // negative.
  r.cashAvailForWithdraw = std::max(0.0, cash - static_cast<double>(held));
  r.mfBuyingPower = r.cashAvailForWithdraw;
  // Held money is not taken off here, because a resting order has not moved any cash yet.
  r.totalAsset = cash + stocks;
  if (brokerage::account_kind(code) == brokerage::AccountKind::Margin) {
    // The part of the buying power that goes beyond the account's own cash: power 1,500 with cash
    // 1,000 gives 500. Other kinds of account keep the defaults of these three fields.
    r.buycreditlimit = power - cash;
    r.rratio = ledger.margin_ratio(code);
    r.rhcut = 50;
  }
  return r;
}

// Answers one record for each code in the profile's list_acc, in that order. A user without a
// profile is refused like one who isn't signed in, since the records are made from the profile.
https::Response account_info(const SandboxState& state, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr || !user->profile) return unauthorized();
  std::vector<AccountRecord> data;
  for (const std::string& account : user->profile->list_acc) data.push_back(account_record(*user->profile, account));
  // Counted before the vector is moved into the envelope.
  const auto length = static_cast<std::int64_t>(data.size());
  return json_answer(200, json::encode(api::Envelope<std::vector<AccountRecord>>{
                              .status = 200, .message = "success", .length = length, .data = std::move(data)}));
}

// Used both to register the route and to cut the account code out of the path, so the two can't
// drift apart.
constexpr const char* CASH_PREFIX = "/kp-account-portfolio/v3/accCashPos/";

// Takes the account code from the end of the path and checks that it belongs to the caller before
// the ledger is read, so a user can't ask for someone else's position.
https::Response cash_position(const SandboxState& state, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  const std::string code = request.path().substr(std::string_view(CASH_PREFIX).size());
  if (!owns_account(*user, code)) return json_answer(400, error_record(400, "Account " + code + " is not the user's"));
  // The record is built inside the read callback and returned by value, so no reference to the
  // ledger is kept once the read is over.
  CashRecord cash = state.desk().read([&](const brokerage::Ledger& ledger) { return cash_record(ledger, code); });
  account::AccountCashResponse answer{.status = "00",
                                      .description = "SUCCESS",
                                      .accCashPosInfo = std::vector<CashRecord>{std::move(cash)},
                                      .cifCashPosInfo = std::nullopt};
  return json_answer(200, json::encode(answer));
}

// ---- the server's notifications ----

struct Notice {
  // Sent as both trxdate and lastupdate. The entries run from oldest to newest, because the list
  // answer takes its requestdate from the last one.
  const char* trxdate;
  const char* bodyhtml;
};

// The same three for every user; the last carries markup a page must not run.
constexpr std::array<Notice, 3> NOTICES{{
    {"2026-12-01 08:30:00", "<p>Selamat datang di <b>Kovra Plus</b>. Akun Anda sudah aktif.</p>"},
    {"2026-12-10 16:05:00",
     "<p>Laporan bulanan November tersedia. <a href=\"https://sandbox.invalid/report\">Lihat laporan</a></p>"},
    {"2026-12-15 09:00:00",
     "<p>Pemeliharaan sistem malam ini.<img src=\"https://sandbox.invalid/x.png\" onerror=\"alert(1)\">"
     "<script>alert('x')</script></p>"},
}};

// Prefix of the read marks in the store, kept under the username: the second notice's mark has the
// key "notification-read/N2" and the value "1".
constexpr const char* READ_KEY = "notification-read/";

// Ids count from 1, so index 0 is "N1". They follow the position in NOTICES: inserting or
// reordering entries would attach read marks already stored to other notices, so add new ones at
// the end.
std::string notice_id(std::size_t index) {
  return "N" + std::to_string(index + 1);
}

// One route with two operations, chosen by the body's "ops": "update" marks the notice in
// "notifid" as read, and "all" lists the notices with the caller's own marks. Other values go to
// not_served.
https::Response notifications(const SandboxState& state, FeatureStore& store, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return unauthorized();
  auto parsed = json::parse(request.body);
  if (!parsed || !parsed->is_object()) return json_answer(400, error_record(400, "The body is not a JSON object"));
  const boost::json::object& body = parsed->as_object();
  // A missing field and one that isn't a string both read as empty, which then fails the checks on
  // ops or notifid like any unknown value.
  auto field = [&](std::string_view key) {
    const auto* v = body.if_contains(key);
    return v != nullptr && v->is_string() ? std::string(v->get_string()) : std::string();
  };
  const std::string ops = field("ops");
  if (ops == "update") {
    const std::string id = field("notifid");
    bool known = false;
    // Compares with the ids that notice_id makes, so that only marks for existing notices enter
    // the store.
    for (std::size_t i = 0; i < NOTICES.size(); ++i) known = known || notice_id(i) == id;
    if (!known) {
      // An unknown id is reported inside the body, with error set to true, while the HTTP status
      // stays 200. A failing store gives a 500 instead.
      return json_answer(200, json::encode(account::NotificationUpdateDataResponse{.error = true, .remarks = "Unknown notification"}));
    }
    // Marking the same notice twice writes the same key and value, so a repeated update does no
    // harm.
    if (auto put = store.put(user->username, READ_KEY + id, "1"); !put) {
      return json_answer(500, error_record(500, "The sandbox could not keep the notification: " + put.error().message));
    }
    return json_answer(200, json::encode(account::NotificationUpdateDataResponse{.error = false, .remarks = "Updated"}));
  }
  if (ops != "all") return not_served("POST /kp-personal-data/v1/notifikasi?x=x with ops \"" + ops + "\"");
  account::NotificationDataResponse answer{.requestdate = NOTICES.back().trxdate, .userid = user->username};
  for (std::size_t i = 0; i < NOTICES.size(); ++i) {
    auto read = store.get(user->username, READ_KEY + notice_id(i));
    // Seen needs both a successful read and a stored value; otherwise the notice is listed as "U",
    // unread, and the list is still answered.
    const bool seen = read && *read;
    answer.data.push_back({.lastupdate = NOTICES[i].trxdate,
                           .status = seen ? "R" : "U",
                           .trxdate = NOTICES[i].trxdate,
                           .bodyhtml = NOTICES[i].bodyhtml,
                           .notifikasiid = notice_id(i)});
  }
  answer.numofrow = static_cast<std::int64_t>(answer.data.size());
  return json_answer(200, json::encode(answer));
}

// ---- account statements ----

// A one-page PDF that says what it is, with a correct cross-reference table.
std::string statement_pdf(const std::string& title, const std::string& line) {
  // Moves to x 72, y 760 on a page 842 points high and shows the title at size 14, then goes 24
  // points down, to y 736, for the line at size 11.
  const std::string content = "BT /F1 14 Tf 72 760 Td (" + title + ") Tj 0 -24 Td /F1 11 Tf (" + line + ") Tj ET";
  // An object's number is its index plus one, and the references between them ("2 0 R", "5 0 R")
  // rely on that order. /Length is the byte count of the content alone, without the line feed
  // before endstream.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    // The offset is taken just before the object is appended, as the table must point at its "N 0
    // obj" line. The header is 9 bytes long, so object 1 starts at offset 9.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The count is one more than the objects, here 6, because the table begins with entry 0, the
  // head of the free list.
  pdf += "xref\n0 " + std::to_string(std::size(objects) + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char entry[24];
    // The format demands entries of exactly 20 bytes: 10 digits, a space, 5 digits, a space, "n",
    // a space and a line feed. Readers find an entry by multiplying, so the space before the line
    // feed must stay. The buffer also has room for the terminating zero.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  // startxref gives the offset of the word "xref", noted before the table was written; a reader
  // starts there and finds the catalog through /Root.
  pdf += "trailer\n<< /Size " + std::to_string(std::size(objects) + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

constexpr const char* REPORT_PREFIX = "/kp-doc/v1/quendral-report/";

// "{docType}/{1 download | 0 e-mail}/{fullDate}": "0" a day's trade confirmation (YYYYMMDD), "1" a
// month's statement (YYYYMM).
https::Response report(const SandboxState& state, const https::Request& request) {
  // The profile is needed further down for the e-mail address and the account code.
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr || !user->profile) return unauthorized();
  const std::string rest = request.path().substr(std::string_view(REPORT_PREFIX).size());
  const auto first = rest.find('/');
  const auto second = first == std::string::npos ? std::string::npos : rest.find('/', first + 1);
  // Exactly two slashes are accepted. "1/1/202611" splits into type "1", how "1" and period
  // "202611"; with fewer or more parts the path is treated as one that isn't served.
  if (second == std::string::npos || rest.find('/', second + 1) != std::string::npos) return not_served("GET " + request.path());
  const std::string type = rest.substr(0, first), how = rest.substr(first + 1, second - first - 1),
                    period = rest.substr(second + 1);
  const bool digits = !period.empty() && std::all_of(period.begin(), period.end(), [](char c) { return c >= '0' && c <= '9'; });
  // The length of the period must suit the type: type "0" with "20261215" passes, type "0" with
  // "202612" is answered with 400.
  const bool fits = (type == "0" && period.size() == 8) || (type == "1" && period.size() == 6);
  if ((how != "0" && how != "1") || !digits || !fits) {
    return json_answer(400, error_record(400, "The report type and period do not match"));
  }
  const std::string kind = type == "0" ? "Trade Confirmation" : "Monthly Statement";
  // Nothing is mailed: the answer only says so, with the address from the profile, and no PDF is
  // made.
  if (how == "0") {
    account::SendEmailReport answer;
    answer.status = 1;
    answer.message = "success";
    answer.length = 1;
    answer.data = account::SendEmailData{
        .message = kind + " " + period + " has been sent to " + user->profile->email, .status = 1, .file = nullptr};
    return json_answer(200, json::encode(answer));
  }
  // The report covers one account, the first in the list; a user without accounts gets the
  // username in its place.
  const std::string account_code = user->profile->list_acc.empty() ? user->username : user->profile->list_acc.front();
  const std::string pdf = statement_pdf("Kovra Plus Sandbox - " + kind, "Account " + account_code + ", period " + period);
  account::GetQuendralReportDownloadResponse answer;
  answer.status = 1;
  answer.message = "success";
  answer.length = 1;
  // fileSize counts the bytes of the PDF itself, not of the base64 text in docData, which is about
  // a third longer: 900 bytes become 1200 characters.
  answer.data = account::DownloadData{
      .userId = user->username,
      .status = 1,
      .remarks = "available",
      .docData = std::vector<account::DocDaum>{{.fileName = (type == "0" ? "trade-confirmation-" : "statement-") + account_code + ".pdf",
                                                .fileSize = static_cast<double>(pdf.size()),
                                                .docType = type == "0" ? 0.0 : 1.0,
                                                .docData = base64_encode(pdf)}},
      .linkUrl = std::nullopt};
  return json_answer(200, json::encode(answer));
}

}  // namespace

// The handlers capture references to the state and the store, not to `setup`, which need only live
// for this call. Both objects must outlive the server's routes.
void install_account_routes(const RouteSetup& setup) {
  const SandboxState& state = setup.state;
  add_route(setup.server, "GET", "/kp-account-detail/v2/oltuseraccount/info",
            [&state](const https::Request& request) { return account_info(state, request); });
  add_prefix_route(setup.server, "GET", CASH_PREFIX,
                   [&state](const https::Request& request) { return cash_position(state, request); });
  FeatureStore& store = setup.store;
  add_route(setup.server, "POST", "/kp-personal-data/v1/notifikasi",
            [&state, &store](const https::Request& request) { return notifications(state, store, request); });
  add_prefix_route(setup.server, "GET", REPORT_PREFIX, [&state](const https::Request& request) { return report(state, request); });
}

}  // namespace kovraplus::sandbox
