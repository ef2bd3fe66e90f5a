// The two steps of the priced positions that read and write JSON, for the command's function.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command/answer.h"
#include "common/result.h"
#include "features/portfolio/records.h"

namespace kovraplus::portfolio {

// The position answer, or the error value of an undecodable one.
Result<AllAccStockPosResponse, command::Answer> read_positions(std::string_view body);
// {"list":[codes]}
std::string price_list_body(std::vector<std::string> codes);
// The priced rows for the page, or the error value of an undecodable price answer.
command::Answer priced_positions_answer(const AllAccStockPosResponse& positions, std::string_view prices_body);

}  // namespace kovraplus::portfolio
