// The broker's push notices: what the simulated world tells a signed-in user's installation through
// the push service (the sandbox deployment's, kovraplus_sandbox_push, POST /send). An installation is
// known by the messaging token its sign-in (or device retry) sent as firebaseId; a user without one
// gets no notice. Notices go out on a thread of their own, in order; a failed send is written to the
// standard error stream and not retried.
// Threads: any.
#pragma once

#include <string>
#include <string_view>

#include "state.h"

namespace kovraplus::sandbox {

// Keeps the user's messaging token (the last one given wins); an empty one is ignored.
void remember_push_token(SandboxState& state, std::string_view username, std::string_view fcm_token);

// Queues one notice for the user's installation: its kind (data.type and the rest of data, a JSON
// object text), title and body. The hook for every notice of the simulated world: fills and trusted
// devices call it here; fired price alerts of the settings routes are to call it with their kind.
void send_push_notice(SandboxState& state, std::string_view username, std::string data_json, std::string title,
                      std::string body);

}  // namespace kovraplus::sandbox
