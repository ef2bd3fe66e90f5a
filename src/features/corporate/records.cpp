// The JSON mapping of the feature's records, compiled once here, and the stock list's map.
#include "features/corporate/records.h"

#include <map>

#include "api/error.h"
#include "command/api_answer.h"
#include "command/answer_json.h"
#include "command/rest_record.h"
#include "common/text.h"

namespace kovraplus::corporate {

namespace {

// One code point of valid UTF-8 (the JSON reader gives nothing else), and the bytes it took.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (at + length > text.size()) length = 1;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(at + i) & 0x3F);
  at += length;
  return c;
}

// The capital of the scripts a symbol may be written in: Latin (with its first extensions), Greek
// and Cyrillic; every other character stays.
char32_t capital(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return U'I';  // dotless i
  if (c == 0x17F) return U'S';  // long s
  // Latin Extended-A pairs its capitals and small letters, the capital first, in four runs.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c % 2 == 1 ? c - 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 0 ? c - 1 : c;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

}  // namespace

string upper_case(std::string_view text) {
  string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    if (c == 0xDF) {
      out += "SS";  // the sharp s has no one-letter capital
    } else {
      kovraplus::text::append_utf8(out, capital(c));
    }
  }
  return out;
}

command::Answer stock_list_answer(CorpActionStockListResponse&& answer) {
  if (answer.error) {
    return api::error_answer(
        api::ApiError{.message = "Corporate action stock list error: " + answer.message.value_or("")});
  }
  std::map<string, string> kinds;
  for (CorpActionStockItem& item : answer.data.value_or(vector<CorpActionStockItem>{})) {
    if (item.symbol.empty()) continue;  // a symbol of blanks is still a symbol
    kinds[upper_case(item.symbol)] = std::move(item.type);
  }
  return command::json_answer(kinds);
}

}  // namespace kovraplus::corporate

KOVRAPLUS_REST_RECORD(kovraplus::corporate::CorporateActionCategoriesResponse)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::CorporateActionResponse)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::CorpActionsResponse)
KOVRAPLUS_REST_HOOK(kovraplus::corporate::CorpActionStockListResponse, kovraplus::corporate::stock_list_answer)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::CorporateNewsActionResponse)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::CorporateNewsDevidenResponse)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::CorporateNewsPublicExposeResponse)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::CorporateNewsRightIssueResponse)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::CorporateNewsRupsResponse)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::quote::NewsEngineResponse)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::analysis::NewsEngineResponse)
KOVRAPLUS_REST_RECORD(kovraplus::corporate::CorporateNews)
