// What sign-in reads of the security routes' rows.
#pragma once

#include <string>

#include "common/result.h"
#include "records.h"
#include "state.h"

namespace kovraplus::sandbox {

// The user's password: the one they last set through the password routes, else the demo data's.
Result<std::string> current_password(SandboxState& state, const DemoUser& user);

}  // namespace kovraplus::sandbox
