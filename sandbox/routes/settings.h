// What the sandbox's options set in the feature configuration it serves.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "state.h"

namespace kovraplus::sandbox {

// Serves `config` (JSON text) as the setting `feature` in place of the built-in value; kept in the
// settings rows of the state, so a restart with the same state file keeps it. Refuses a text that
// is no JSON.
Result<> set_feature_config(SandboxState& state, std::string_view feature, std::string_view config);

// The setting `feature` that the options set, or nothing when none did.
Result<std::optional<std::string>> set_feature_config_of(SandboxState& state, std::string_view feature);

}  // namespace kovraplus::sandbox
