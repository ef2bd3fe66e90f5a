// What sign-in reads of the order routes' rows.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "records.h"
#include "state.h"

namespace kovraplus::sandbox {

// Whether the user has accepted the advanced-order terms: 1 once they have through the terms
// route, else the demo data's value.
Result<std::int64_t> advanced_terms_status(SandboxState& state, const DemoUser& user);

}  // namespace kovraplus::sandbox
