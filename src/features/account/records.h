// The answer records of the account commands, with their wire names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>

#include "api/envelope.h"
#include "command/answer.h"

namespace kovraplus::account {

// One trading account of the signed-in customer.
struct AccountInfo {
  std::string nik;
  std::string sid;
  std::string sre;
  std::string accno;
  std::string brcode;
  std::string salesid;
  std::string accinit;
  std::string accname;
  std::string invtype;
  std::string acctype;
  boost::json::value sett_kseiacc;
  std::string sett_kseisubacc;
  std::string sett_kseisid;
  std::string accstatus;
  std::string address1;
  std::string address2;
  std::string address3;
  std::string phone1;
  std::string phone2;
  boost::json::value fax;
  std::string email;
  std::string bankname;
  std::string bankaccno;
  std::string productId;
  bool autoSweep = false;
  std::string bankaccname;
  std::string bankbranch;
  std::int64_t birthday = 0;
  boost::json::value addservices;
  std::optional<std::string> jobtitle;
  std::optional<std::string> religion;
  std::optional<std::string> invobjective;
  std::optional<std::string> income;
  std::string rdnAccNo;
  std::string rdnBankCode;
  boost::json::value rdnBankName;
  std::int64_t local_birthday = 0;
};
BOOST_DESCRIBE_STRUCT(AccountInfo, (),
                      (nik, sid, sre, accno, brcode, salesid, accinit, accname, invtype, acctype, sett_kseiacc,
                       sett_kseisubacc, sett_kseisid, accstatus, address1, address2, address3, phone1, phone2, fax,
                       email, bankname, bankaccno, productId, autoSweep, bankaccname, bankbranch, birthday,
                       addservices, jobtitle, religion, invobjective, income, rdnAccNo, rdnBankCode, rdnBankName,
                       local_birthday))

struct AccountInfoResponse : api::Envelope<std::vector<AccountInfo>> {};
BOOST_DESCRIBE_STRUCT(AccountInfoResponse, (api::Envelope<std::vector<AccountInfo>>), ())

// The cash position of one trading account.
struct AccCashPosInfo {
  std::string accno;
  double cashonhand = 0;
  double cashoutstand = 0;
  double overdue = 0;
  double buylimit = 0;
  double buycreditlimit = 0;
  double sellcreditlimit = 0;
  double tbuyvalue = 0;
  double tlsellvalue = 0;
  double tssellvalue = 0;
  double maxTradelimit = 0;
  double tradingLimit = 0;
  double ctradingLimit = 0;
  double cashoutstandReceivable = 0;
  double cashoutstandPayable = 0;
  double buytemplimit = 0;
  double selltemplimit = 0;
  double ctradinglimitwrng = 0;
  double tradinglimitwrng = 0;
  double cashBalance = 0;
  double totalAsset = 0;
  double mutualFund = 0;
  double bonds = 0;
  double mfBuyingPower = 0;
  double cashAvailForWithdraw = 0;
  double rratio = 0;
  double rhcut = 0;
};
BOOST_DESCRIBE_STRUCT(AccCashPosInfo, (),
                      (accno, cashonhand, cashoutstand, overdue, buylimit, buycreditlimit, sellcreditlimit,
                       tbuyvalue, tlsellvalue, tssellvalue, maxTradelimit, tradingLimit, ctradingLimit,
                       cashoutstandReceivable, cashoutstandPayable, buytemplimit, selltemplimit, ctradinglimitwrng,
                       tradinglimitwrng, cashBalance, totalAsset, mutualFund, bonds, mfBuyingPower,
                       cashAvailForWithdraw, rratio, rhcut))

struct AccountCashResponse {
  std::string status;
  std::string description;
  std::optional<std::vector<AccCashPosInfo>> accCashPosInfo;
  std::optional<boost::json::value> cifCashPosInfo;
};
BOOST_DESCRIBE_STRUCT(AccountCashResponse, (), (status, description, accCashPosInfo, cifCashPosInfo))

// ---- online withdrawal ----

// Every member a text, the amount too: the core passes each on as the page typed it.
struct PostOnlineWithdrawalRequest {
  std::string userid;
  std::string ops;
  std::string cifcode;
  std::string accno;
  std::string amount;
};
BOOST_DESCRIBE_STRUCT(PostOnlineWithdrawalRequest, (), (userid, ops, cifcode, accno, amount))

struct PostOnlineWithdrawalResponse {
  std::string status;
  bool error = false;
};
BOOST_DESCRIBE_STRUCT(PostOnlineWithdrawalResponse, (), (status, error))

// ---- fund account history and the server's notifications ----

struct RDNHistoryData {
  std::string date;
  std::string subject;
  std::string status;
  std::string desc;
  double value = 0;
};
BOOST_DESCRIBE_STRUCT(RDNHistoryData, (), (date, subject, status, desc, value))

struct RDNHistoryDataResponse {
  std::string accno;
  std::string requestdate;
  std::string requestid;
  std::vector<RDNHistoryData> data;
};
BOOST_DESCRIBE_STRUCT(RDNHistoryDataResponse, (), (accno, requestdate, requestid, data))

struct NotificationData {
  std::string lastupdate;
  std::string status;
  std::string trxdate;
  std::string bodyhtml;
  std::string notifikasiid;
};
BOOST_DESCRIBE_STRUCT(NotificationData, (), (lastupdate, status, trxdate, bodyhtml, notifikasiid))

struct NotificationDataResponse {
  std::string requestdate;
  std::string userid;
  std::int64_t numofrow = 0;
  std::vector<NotificationData> data;
};
BOOST_DESCRIBE_STRUCT(NotificationDataResponse, (), (requestdate, userid, numofrow, data))

struct NotificationUpdateDataResponse {
  bool error = false;
  std::string remarks;
};
BOOST_DESCRIBE_STRUCT(NotificationUpdateDataResponse, (), (error, remarks))

// ---- account reports ----

// One report file; its content stays base64 text until the page saves it.
struct DocDaum {
  std::string fileName;
  double fileSize = 0;
  double docType = 0;
  std::string docData;
};
BOOST_DESCRIBE_STRUCT(DocDaum, (), (fileName, fileSize, docType, docData))

struct DownloadData {
  std::string userId;
  std::int64_t status = 0;
  std::string remarks;
  std::optional<std::vector<DocDaum>> docData;
  std::optional<boost::json::value> linkUrl;
};
BOOST_DESCRIBE_STRUCT(DownloadData, (), (userId, status, remarks, docData, linkUrl))

struct GetQuendralReportDownloadResponse : api::Envelope<DownloadData> {};
BOOST_DESCRIBE_STRUCT(GetQuendralReportDownloadResponse, (api::Envelope<DownloadData>), ())

struct SendEmailData {
  std::string message;
  std::int64_t status = 0;
  boost::json::value file;
};
BOOST_DESCRIBE_STRUCT(SendEmailData, (), (message, status, file))

// The e-mail answer as the service sends it: "data" is an empty text or a SendEmailData record.
struct GetQuendralReportSendEmailResponse : api::Envelope<boost::json::value> {};
BOOST_DESCRIBE_STRUCT(GetQuendralReportSendEmailResponse, (api::Envelope<boost::json::value>), ())

// ... and as the page receives it: "data" null for the empty text.
struct SendEmailReport : api::Envelope<std::optional<SendEmailData>> {};
BOOST_DESCRIBE_STRUCT(SendEmailReport, (api::Envelope<std::optional<SendEmailData>>), ())

// The account records with their untyped members in the pass-through form.
command::Answer account_info_answer(AccountInfoResponse&& answer);
// The report files, written without growing the text; "linkUrl" in the pass-through form.
command::Answer download_report_answer(GetQuendralReportDownloadResponse&& answer);
// "data" read as an empty text or a SendEmailData record, or the error value of an undecodable answer.
command::Answer send_email_report_answer(GetQuendralReportSendEmailResponse&& answer);

}  // namespace kovraplus::account
