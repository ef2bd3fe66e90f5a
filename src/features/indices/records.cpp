// The JSON mapping of the feature's records, compiled once here.
#include "features/indices/records.h"

#include "command/answer_json.h"
#include "command/rest_record.h"

namespace kovraplus::indices {

// Sorts the three untyped members in place, which is why the answer is taken as an rvalue. The
// typed members need no such step.
command::Answer board_answer(IHSGBoardDataResponse&& answer) {
  for (boost::json::value* untyped : {&answer.remarks, &answer.msInfo.msForeignInfo, &answer.msInfo.msBoardInfo.total}) {
    json::sort_members(*untyped);
  }
  return command::json_answer(answer);
}

command::Answer chart_answer(IndexChartResult&& answer) {
  // Only the bar list is encoded, as a bare array. The other alternative's `s` and `nextTime` are
  // dropped, so the page gets an array either way.
  if (auto* bars = std::get_if<std::vector<IndexChartItem>>(&answer)) return command::json_answer(*bars);
  return command::Answer::value_json("[]");
}

}  // namespace kovraplus::indices

// The two records with a hook are those whose endpoints name the same function in `typed_then`.
KOVRAPLUS_REST_HOOK(kovraplus::indices::IHSGBoardDataResponse, kovraplus::indices::board_answer)
KOVRAPLUS_REST_HOOK(kovraplus::indices::IndexChartResult, kovraplus::indices::chart_answer)
KOVRAPLUS_REST_RECORD(kovraplus::indices::IHSGInitDataResponse)
KOVRAPLUS_REST_RECORD(kovraplus::indices::IndexGlobalResponse)
KOVRAPLUS_REST_RECORD(kovraplus::indices::CurrencyResponse)
KOVRAPLUS_REST_RECORD(kovraplus::indices::CommodityResponse)
