/*
 * Turns the compiled-in users JSON into checked DemoUser records and hands out the stock list
 * text. The JSON is first decoded into UserEntry, a loose form where profile and failure are both
 * optional; parse_demo_users then enforces which of the two a status calls for. built_in_users
 * runs that check once and keeps the result for the life of the process.
 */
#include "records.h"

#include <boost/describe/class.hpp>
#include <boost/json/value.hpp>
#include <stdexcept>

#include "json/json.h"

namespace kovraplus::sandbox {

// Generated at build time from sandbox/data/ (see sandbox/CMakeLists.txt).
extern const char* const SANDBOX_USERS_JSON;
extern const char* const SANDBOX_STOCK_INIT;

BOOST_DESCRIBE_STRUCT(UserProfile, (),
                      (name, email, email_verified, user_phone, user_cif, user_kovra, list_acc, reg_step,
                       need_chg_pass, new_user, mi_delay_status, sku_adv_order_status, sku_adv_order_url,
                       is_vip, device_status))

namespace {

struct UserEntry {
  std::string username;
  std::string password;
  unsigned status = 0;
  std::optional<UserProfile> profile;
  std::optional<boost::json::value> failure;
};
BOOST_DESCRIBE_STRUCT(UserEntry, (), (username, password, status, profile, failure))

}  // namespace

Result<std::vector<DemoUser>> parse_demo_users(std::string_view json_text) {
  auto entries = json::decode<std::vector<UserEntry>>(json_text);
  if (!entries) return fail("users: " + entries.error().message);
  std::vector<DemoUser> users;
  for (auto& entry : *entries) {
    // Built before the username is moved into the DemoUser, because the later errors still quote
    // it.
    const std::string who = "users: \"" + entry.username + "\": ";
    if (entry.username.empty()) return fail("users: an entry without a username");
    for (const auto& known : users) {
      if (known.username == entry.username) return fail(who + "listed twice");
    }
    if (entry.status < 100 || entry.status > 599) return fail(who + "status is not an HTTP status");
    DemoUser user{std::move(entry.username), std::move(entry.password), entry.status, std::nullopt, {}};
    // The status decides the shape: 200 keeps the profile and ignores any failure, while 401, say,
    // needs a failure object and ignores any profile. The login route dereferences the profile on
    // the strength of this.
    if (user.status == 200) {
      if (!entry.profile) return fail(who + "status 200 needs a profile");
      user.profile = std::move(entry.profile);
    } else {
      if (!entry.failure || !entry.failure->is_object()) return fail(who + "needs a failure object");
      user.failure = json::write(*entry.failure);
    }
    users.push_back(std::move(user));
  }
  return users;
}

const std::vector<DemoUser>& built_in_users() {
  // Parsed on the first call; later calls return the same vector, so pointers to its users stay
  // valid.
  static const std::vector<DemoUser> users = [] {
    auto parsed = parse_demo_users(SANDBOX_USERS_JSON);
    // The file is part of the build; a broken one must fail loudly at start.
    if (!parsed) throw std::logic_error(parsed.error().message);
    return std::move(*parsed);
  }();
  return users;
}

std::string_view built_in_stock_init() {
  // Served without the file's final line feed: the client would read it as one more, empty, line.
  std::string_view text = SANDBOX_STOCK_INIT;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

}  // namespace kovraplus::sandbox
