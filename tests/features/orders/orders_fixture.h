// The order-entry commands on a FakeGateway, with the database file as start-up leaves it and the
// signed-in user's name in the session table (the terms acceptance reads it).
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "features/orders/commands.h"
#include "json/json.h"
#include "store/database.h"
#include "store/migrations.h"
#include "store/sqlite.h"
#include "support/feature_test.h"
#include "support/temp_dir.h"

namespace kovraplus::orders::testing {

// The page's arguments of a command that takes its request as one text.
inline std::string request_body(const std::string& text) {
  return R"({"requestBody":)" + json::write(boost::json::value(boost::json::string(text))) + "}";
}

class OrdersTest : public kovraplus::test::FeatureTest<&commands> {
 protected:
  // Before the application is built in SetUp: its data directory is this test's own.
  kovraplus::test::AppDirs dirs;

  void SetUp() override {
    FeatureTest::SetUp();
    auto c = connection(store::Connection::Mode::CreateIfMissing);
    ASSERT_TRUE(store::apply_migrations(c, store::embedded_migrations()));
    set_row("username", "budi");
  }

  store::Connection connection(store::Connection::Mode mode = store::Connection::Mode::Existing) {
    std::filesystem::create_directories(app->dirs().app_data);
    auto c = store::Connection::open(app->dirs().app_data / store::DATABASE_FILE_NAME, mode);
    if (!c) throw std::runtime_error(c.error().message);
    return std::move(*c);
  }

  void set_row(const std::string& name, const std::string& content) {
    auto c = connection();
    std::vector<store::Value> row{name, content};
    if (!c.execute("INSERT OR REPLACE INTO session (name, content) VALUES ($1, $2);", row)) {
      throw std::runtime_error("session row not written");
    }
  }

  void delete_row(const std::string& name) {
    auto c = connection();
    std::vector<store::Value> key{name};
    if (!c.execute("DELETE FROM session WHERE name = $1;", key)) throw std::runtime_error("session row not deleted");
  }

  std::optional<std::string> row(const std::string& name) {
    auto c = connection();
    std::vector<store::Value> key{name};
    auto all = c.fetch_all("SELECT content FROM session WHERE name = $1;", key);
    if (!all) throw std::runtime_error(all.error().message);
    if (all->empty()) return std::nullopt;
    auto content = (*all)[0].text("content");
    if (!content) throw std::runtime_error(content.error().message);
    return *content;
  }
};

}  // namespace kovraplus::orders::testing
