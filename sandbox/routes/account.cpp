// The account records of the signed-in user's accounts, and each account's cash position from the
// brokerage's ledger (cash moves when an order fills, buying power when one rests), in the records
// the client reads them with.
#include <boost/describe.hpp>
#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/envelope.h"
#include "brokerage/desk.h"
#include "features/account/records.h"
#include "json/json.h"
#include "routes/helpers.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {
namespace {

using AccountRecord = account::AccountInfo;
using CashRecord = account::AccCashPosInfo;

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
  const auto kind = brokerage::account_kind(account).value_or(brokerage::AccountKind::Stock);
  AccountRecord r;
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
  r.bankaccno = "88" + account.substr(0, account.size() - 1);
  r.productId = account_type(kind);
  r.autoSweep = kind == brokerage::AccountKind::Fund;
  r.bankaccname = profile.name;
  r.bankbranch = "Jakarta";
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
  if (account == nullptr) return r;
  const auto today = brokerage::trading_time(Clock::now()).date;
  const std::int64_t held = ledger.held_by_buys(code);
  for (const brokerage::Fill& f : ledger.fills()) {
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
  r.cashAvailForWithdraw = std::max(0.0, cash - static_cast<double>(held));
  r.mfBuyingPower = r.cashAvailForWithdraw;
  r.totalAsset = cash + stocks;
  if (brokerage::account_kind(code) == brokerage::AccountKind::Margin) {
    r.buycreditlimit = power - cash;
    r.rratio = ledger.margin_ratio(code);
    r.rhcut = 50;
  }
  return r;
}

https::Response account_info(const SandboxState& state, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr || !user->profile) return json_answer(401, error_record(401, "Unauthorized"));
  std::vector<AccountRecord> data;
  for (const std::string& account : user->profile->list_acc) data.push_back(account_record(*user->profile, account));
  const auto length = static_cast<std::int64_t>(data.size());
  return json_answer(200, json::encode(api::Envelope<std::vector<AccountRecord>>{
                              .status = 200, .message = "success", .length = length, .data = std::move(data)}));
}

constexpr const char* CASH_PREFIX = "/kp-account-portfolio/v3/accCashPos/";

https::Response cash_position(const SandboxState& state, const https::Request& request) {
  const DemoUser* user = signed_in_user(state, request);
  if (user == nullptr) return json_answer(401, error_record(401, "Unauthorized"));
  const std::string code = request.path().substr(std::string_view(CASH_PREFIX).size());
  if (!owns_account(*user, code)) return json_answer(400, error_record(400, "Account " + code + " is not the user's"));
  CashRecord cash = state.desk().read([&](const brokerage::Ledger& ledger) { return cash_record(ledger, code); });
  account::AccountCashResponse answer{.status = "00",
                                      .description = "SUCCESS",
                                      .accCashPosInfo = std::vector<CashRecord>{std::move(cash)},
                                      .cifCashPosInfo = std::nullopt};
  return json_answer(200, json::encode(answer));
}

}  // namespace

void install_account_routes(const RouteSetup& setup) {
  const SandboxState& state = setup.state;
  add_route(setup.server, "GET", "/kp-account-detail/v2/oltuseraccount/info",
            [&state](const https::Request& request) { return account_info(state, request); });
  add_prefix_route(setup.server, "GET", CASH_PREFIX,
                   [&state](const https::Request& request) { return cash_position(state, request); });
}

}  // namespace kovraplus::sandbox
