// What the sandbox's options set in the feature configuration it serves.
#pragma once

#include <string_view>

#include "common/result.h"
#include "state.h"

namespace kovraplus::sandbox {

// Serves `config` (JSON text) as the setting `feature` in place of the built-in value; kept in the
// settings rows of the state, so a restart with the same state file keeps it. Refuses a text that
// is no JSON.
Result<> set_feature_config(SandboxState& state, std::string_view feature, std::string_view config);

}  // namespace kovraplus::sandbox
