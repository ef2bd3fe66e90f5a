// The demo users and the stock list the sandbox broker answers with, as read from sandbox/data/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kovraplus::sandbox {

// What a successful login tells about the user; becomes the login answer's data and the claims of
// the access token.
struct UserProfile {
  std::string name;
  std::string email;
  bool email_verified = true;
  std::optional<std::string> user_phone;
  std::string user_cif;
  std::string user_kovra;
  std::vector<std::string> list_acc;  // the last letter is the kind: T, M, F or B
  std::string reg_step;
  std::int64_t need_chg_pass = 0;
  std::int64_t new_user = 0;
  std::string mi_delay_status;
  std::int64_t sku_adv_order_status = 0;
  std::string sku_adv_order_url;
  std::optional<bool> is_vip;
  std::string device_status;
};

struct DemoUser {
  std::string username;
  std::string password;
  unsigned status = 200;               // the HTTP status of the login answer with the right password
  std::optional<UserProfile> profile;  // status 200
  std::string failure;                 // otherwise: the answer body, compact JSON
};

// Reads and checks the users file: an array of {username, password, status, profile | failure}.
Result<std::vector<DemoUser>> parse_demo_users(std::string_view json_text);

// The data compiled in from sandbox/data/.
const std::vector<DemoUser>& built_in_users();
std::string_view built_in_stock_init();

}  // namespace kovraplus::sandbox
