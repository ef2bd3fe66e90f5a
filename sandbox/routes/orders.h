// What sign-in and the order lists read of the order routes' rows.
#pragma once

#include <cstdint>
#include <string>

#include "brokerage/held_orders.h"
#include "common/result.h"
#include "records.h"
#include "state.h"

namespace kovraplus::sandbox {

// The split and advanced orders the order routes keep for one account (their rows of the state file).
Result<brokerage::HeldOrdersOfAccount> held_orders_of(SandboxState& state, const std::string& account);

// Whether the user has accepted the advanced-order terms: 1 once they have through the terms
// route, else the demo data's value.
Result<std::int64_t> advanced_terms_status(SandboxState& state, const DemoUser& user);

}  // namespace kovraplus::sandbox
