// The JSON mapping of the feature's records, compiled once here.
#include "features/account/records.h"

#include "command/answer_json.h"
#include "command/rest_record.h"

namespace kovraplus::account {

command::Answer account_info_answer(AccountInfoResponse&& answer) {
  for (AccountInfo& account : answer.data) {
    for (boost::json::value* untyped : {&account.sett_kseiacc, &account.fax, &account.addservices, &account.rdnBankName}) {
      json::sort_members(*untyped);
    }
  }
  return command::json_answer(answer);
}

}  // namespace kovraplus::account

KOVRAPLUS_REST_HOOK(kovraplus::account::AccountInfoResponse, kovraplus::account::account_info_answer)
KOVRAPLUS_REST_CHECKED("AccCashPos", kovraplus::account::AccountCashResponse)
