#include "auth/login_records.h"

#include <mutex>

#include "common/base64.h"
#include "json/json.h"
#include "log/log.h"

namespace kovraplus::auth {

namespace {

std::mutex token_variable_mutex;
std::string& token_variable_text() {
  static std::string text;
  return text;
}

constexpr std::size_t FILLER_EVERY = 5;  // every fifth decoded byte is filler

}  // namespace

std::string encode_outcome(const LoginOutcome& outcome) {
  return std::visit([](const auto& record) { return json::encode(record); }, outcome);
}

std::string decode_base64_string(std::string_view check_sum) {
  auto bytes = base64_decode_strict(check_sum);
  if (!bytes || bytes->size() < 2) {
    log::get("kovraplus::global").warn("the PIN-check key of the login answer could not be read");
    return "";
  }
  std::string out;
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    if (i % FILLER_EVERY == FILLER_EVERY - 1) continue;
    auto b = static_cast<unsigned char>((*bytes)[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

void set_token_variable(std::string value) {
  log::get("kovraplus::global").debug("Setting token variable: {}", value);
  std::lock_guard lock(token_variable_mutex);
  token_variable_text() = std::move(value);
}

std::string token_variable() {
  std::lock_guard lock(token_variable_mutex);
  return token_variable_text();
}

}  // namespace kovraplus::auth
