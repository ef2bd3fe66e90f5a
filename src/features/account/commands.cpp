// The feature's table: one REST descriptor of endpoints.h per command.
#include "features/account/commands.h"

#include "command/rest_row.h"
#include "features/account/endpoints.h"

namespace kovraplus::account {

namespace {

using command::Arg;
using std::string;

// Each row ties the command name the page invokes to a descriptor and declares the arguments it
// takes. Arguments reach the request by name, not by position: get_rdn_history lists userid first,
// while its descriptor writes accno first. A name must therefore be spelled as in the descriptor,
// as "clientCode" is for accCashPos/{clientCode}.
constexpr auto TABLE = command::table({
    REST("get_account_info", GET_ACCOUNT_INFO),
    REST("get_account_cash_position", GET_ACCOUNT_CASH_POSITION, Arg<string>{"clientCode"}),
    REST("post_online_withdrawal", POST_ONLINE_WITHDRAWAL, Arg<string>{"requestBody"}),
    REST("get_rdn_history", POST_RDN_HISTORY, Arg<string>{"userid"}, Arg<string>{"accno"}, Arg<string>{"requestid"},
         Arg<string>{"ops"}, Arg<string>{"startdate"}, Arg<string>{"enddate"}),
    REST("get_notification", POST_NOTIFICATION, Arg<string>{"userid"}, Arg<string>{"requestid"}, Arg<string>{"ops"}),
    REST("update_notification", POST_NOTIFICATION_UPDATE, Arg<string>{"userid"}, Arg<string>{"requestid"},
         Arg<string>{"ops"}, Arg<string>{"notifid"}),
    REST("get_quendral_download_report", GET_REPORT_DOWNLOAD, Arg<string>{"docType"}, Arg<string>{"fullDate"}),
    REST("get_quendral_send_email_report", GET_REPORT_EMAIL, Arg<string>{"docType"}, Arg<string>{"fullDate"}),
});

// Built at compile time with static storage, so the reference handed out by commands() stays valid
// for the whole run.
constexpr command::CommandSet COMMANDS = TABLE.set();

}  // namespace

const command::CommandSet& commands() {
  return COMMANDS;
}

}  // namespace kovraplus::account
