/*
 * Turns login outcomes into JSON and holds the PIN-check key, which a login decodes from its
 * answer and stores under a mutex so that any thread can read a copy.
 */
#include "auth/login_records.h"

#include <mutex>

#include "common/base64.h"
#include "common/hidden_positions.h"
#include "framework/app_state.h"
#include "json/json.h"
#include "log/log.h"

namespace kovraplus::auth {

namespace {

// The key of the application's last login (empty before one, and after one without a usable key).
struct TokenVariable {
  std::mutex mutex;
  std::string text;
};

}  // namespace

std::string encode_outcome(const LoginOutcome& outcome) {
  return std::visit([](const auto& record) { return json::encode(record); }, outcome);
}

std::string decode_base64_string(std::string_view check_sum, std::span<const std::uint32_t> hidden_positions) {
  auto bytes = base64_decode_strict(check_sum);
  // Fewer than two bytes count as unreadable too, and the caller gets an empty key.
  if (!bytes || bytes->size() < 2) {
    log::get("kovraplus::global").warn("the PIN-check key of the login answer could not be read");
    return "";
  }
  // The filler goes first, while positions still count bytes: the UTF-8 step turns a byte such as
  // 0xE9 into two, which would shift them.
  return latin1_to_utf8(remove_hidden(*bytes, hidden_positions));
}

void set_token_variable(const framework::App& app, std::string value) {
  log::get("kovraplus::global").debug("Setting token variable: {}", value);
  auto held = framework::shared_state<TokenVariable>(app);
  std::lock_guard lock(held->mutex);
  held->text = std::move(value);
}

std::string token_variable(const framework::App& app) {
  auto held = framework::shared_state<TokenVariable>(app);
  std::lock_guard lock(held->mutex);
  return held->text;
}

}  // namespace kovraplus::auth
