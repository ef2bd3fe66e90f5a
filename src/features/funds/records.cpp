// The JSON mapping of the feature's records, compiled once here.
#include "features/funds/records.h"

#include "command/answer_json.h"
#include "command/rest_record.h"

namespace kovraplus::funds {

// The header only declares this template and its body is here, so a further record used with
// SORTED in endpoints.h also needs its own line in the list below.
template <class R>
command::Answer with_sorted_members(R&& answer) {
  // Sorting changes the answer in place and so must come before it is written out: a passed-on
  // {"b":1,"a":2} leaves as {"a":2,"b":1}.
  json::sort_members_within(answer);
  return command::json_answer(answer);
}

}  // namespace kovraplus::funds

#define KOVRAPLUS_FUNDS_SORTED(R) KOVRAPLUS_REST_HOOK(R, kovraplus::funds::with_sorted_members<R>)
// One line covers two endpoints, the full list and the some-list, since both answer with this
// type.
KOVRAPLUS_FUNDS_SORTED(kovraplus::funds::ASMGProductList)
KOVRAPLUS_FUNDS_SORTED(kovraplus::funds::ASMGProductListNew)
KOVRAPLUS_FUNDS_SORTED(kovraplus::funds::ASMGProductDetailList)
KOVRAPLUS_FUNDS_SORTED(kovraplus::funds::ProductCompositionList)
KOVRAPLUS_FUNDS_SORTED(kovraplus::funds::MutualFundSwitchList)
#undef KOVRAPLUS_FUNDS_SORTED

KOVRAPLUS_REST_RECORD(kovraplus::funds::PortfolioProductGraph)
KOVRAPLUS_REST_RECORD(kovraplus::funds::AumProductGraph)
KOVRAPLUS_REST_RECORD(kovraplus::funds::MutualResponse)
KOVRAPLUS_REST_RECORD(kovraplus::funds::InvestmentIdeas)
KOVRAPLUS_REST_RECORD(kovraplus::funds::GetRiskProfileResponse)
KOVRAPLUS_REST_RECORD(kovraplus::funds::UpdateRiskProfileResponse)
KOVRAPLUS_REST_RECORD(kovraplus::funds::AddFavoriteMutualFundResponse)
KOVRAPLUS_REST_RECORD(kovraplus::funds::DeleteFavoriteMutualFundResponse)
KOVRAPLUS_REST_RECORD(kovraplus::funds::CalcSimulationResponse)
