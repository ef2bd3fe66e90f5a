// The JSON mapping of the feature's records, compiled once here.
#include "features/account/records.h"

#include "command/answer_json.h"
#include "command/rest_record.h"

namespace kovraplus::account {

// Sorts the members of the four untyped values of each account in place, then encodes the whole
// record. A further boost::json::value member of AccountInfo has to join this list, or it goes out
// in the order it was received.
command::Answer account_info_answer(AccountInfoResponse&& answer) {
  for (AccountInfo& account : answer.data) {
    for (boost::json::value* untyped : {&account.sett_kseiacc, &account.fax, &account.addservices, &account.rdnBankName}) {
      json::sort_members(*untyped);
    }
  }
  return command::json_answer(answer);
}

command::Answer download_report_answer(GetQuendralReportDownloadResponse&& answer) {
  // A size hint for the encoder, dominated by the base64 contents: one file with a 10-character
  // name and 1000 characters of content gives 512 + 128 + 10 + 1000 = 1650, plus the message and
  // remarks.
  std::size_t size = 512 + answer.message.size() + answer.data.remarks.size();
  if (answer.data.docData) {
    for (const DocDaum& doc : *answer.data.docData) size += 128 + doc.fileName.size() + doc.docData.size();
  }
  // Has to come before the encoding below, which writes the value as it stands.
  if (answer.data.linkUrl) json::sort_members(*answer.data.linkUrl);
  return command::Answer::value_json(json::encode(answer, size));
}

command::Answer send_email_report_answer(GetQuendralReportSendEmailResponse&& answer) {
  SendEmailReport report;
  report.status = answer.status;
  report.message = std::move(answer.message);
  report.length = answer.length;
  // An empty text leaves report.data unset, which the page sees as null; a non-empty text is an
  // undecodable answer.
  if (answer.data.is_string()) {
    if (!answer.data.get_string().empty()) {
      return command::rest::detail::undecodable("expected empty string or object");
    }
  } else {
    // Every other kind of value, null included, has to convert to SendEmailData, or the call ends
    // in the error answer.
    auto data = json::from_value<SendEmailData>(answer.data);
    if (!data) return command::rest::detail::undecodable("data did not match any variant of untagged enum StringOrObject");
    json::sort_members(data->file);
    report.data = std::move(*data);
  }
  return command::json_answer(report);
}

}  // namespace kovraplus::account

// These stand outside the namespace, hence the qualified names. The kind follows the descriptor in
// endpoints.h: HOOK for typed_then with the same function, RECORD for typed, and CHECKED with the
// same "AccCashPos" tag.
KOVRAPLUS_REST_HOOK(kovraplus::account::AccountInfoResponse, kovraplus::account::account_info_answer)
KOVRAPLUS_REST_CHECKED("AccCashPos", kovraplus::account::AccountCashResponse)
KOVRAPLUS_REST_REQUEST(kovraplus::account::PostOnlineWithdrawalRequest)
KOVRAPLUS_REST_RECORD(kovraplus::account::PostOnlineWithdrawalResponse)
KOVRAPLUS_REST_RECORD(kovraplus::account::RDNHistoryDataResponse)
KOVRAPLUS_REST_RECORD(kovraplus::account::NotificationDataResponse)
KOVRAPLUS_REST_RECORD(kovraplus::account::NotificationUpdateDataResponse)
KOVRAPLUS_REST_HOOK(kovraplus::account::GetQuendralReportDownloadResponse, kovraplus::account::download_report_answer)
KOVRAPLUS_REST_HOOK(kovraplus::account::GetQuendralReportSendEmailResponse,
                    kovraplus::account::send_email_report_answer)
