// The JSON mapping of the feature's records and record arguments, compiled once here.
#include "features/settings/records.h"

#include "command/answer_json.h"
#include "command/args_record.h"
#include "command/rest_record.h"

namespace kovraplus::settings {

// Sorts each config's members in place before encoding, which is why the answer is taken as an
// rvalue. An empty list passes straight to the encoder.
command::Answer feature_config_answer(GetFeatureConfigResponse&& answer) {
  for (FeatureConfig& entry : answer.data) json::sort_members(entry.config);
  return command::json_answer(answer);
}

}  // namespace kovraplus::settings

// The hook pairs the record with the function named in rest::typed_then, so both places must name
// the same two. The last two entries register command arguments, not answers.
KOVRAPLUS_REST_HOOK(kovraplus::settings::GetFeatureConfigResponse, kovraplus::settings::feature_config_answer)
KOVRAPLUS_REST_RECORD(kovraplus::settings::GetBrokerSummaryLastDateResponse)
KOVRAPLUS_REST_RECORD(kovraplus::settings::GetMarketInfoLastDateResponse)
KOVRAPLUS_REST_RECORD(kovraplus::settings::WorkspaceListView)
KOVRAPLUS_REST_RECORD(kovraplus::settings::WorkspaceSaveResponseData)
KOVRAPLUS_REST_RECORD(kovraplus::settings::SetAlertResponse)
KOVRAPLUS_RECORD_ARG(kovraplus::settings::WorkspaceRequestView)
KOVRAPLUS_RECORD_ARG(kovraplus::settings::SetAlertRequest)
