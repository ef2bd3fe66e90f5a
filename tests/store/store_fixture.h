// Shared set-up of the store tests: a headless application whose data directory is a temporary
// folder, a log file to read back, and helpers to look into the database file directly.
#pragma once

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "log/log.h"
#include "runtime/runtime.h"
#include "store/database.h"
#include "store/sqlite.h"
#include "support/headless_app.h"
#include "support/temp_dir.h"

namespace kovraplus::store::testing {

// An application as the program builds it, on the headless backend. XDG_* must already point
// where the test wants them.
inline framework::App make_app() {
  return kovraplus::test::HeadlessApp().app();
}

template <class T>
T run(asio::awaitable<T> task) {
  return runtime::block_on(std::move(task));
}

// A value as text, for comparing rows: NULL as "NULL", blobs by size.
inline std::string show(const Value& v) {
  if (std::holds_alternative<std::nullptr_t>(v)) return "NULL";
  if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return "<blob " + std::to_string(std::get<Blob>(v).size()) + ">";
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_file_ = dirs_.root() / "test.log";
    log::Settings settings;
    settings.base = log::Level::Debug;
    settings.to_stdout = false;
    settings.file = log_file_;
    settings.file_limit = std::size_t{64} << 20;
    log::init(settings);
    restart();
  }

  // A fresh application on the same directories: what a second start of the program sees.
  void restart() {
    app_.emplace(make_app());
    auto url = database_url(*app_, true);
    ASSERT_TRUE(url) << url.error().message;
    url_ = *url;
    db_path_ = app_->dirs().app_data / DATABASE_FILE_NAME;
  }

  framework::App& app() { return *app_; }
  const std::string& url() const { return url_; }
  const std::filesystem::path& db_path() const { return db_path_; }

  std::string log_text() const {
    std::ifstream in(log_file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // A connection of the test's own, beside the code under test.
  Connection connect() {
    auto c = Connection::open(db_path_);
    if (!c) throw std::runtime_error(c.error().message);
    return std::move(*c);
  }

  std::vector<std::vector<std::string>> query(const std::string& sql, std::vector<Value> params = {}) {
    auto c = connect();
    auto rows = c.fetch_all(sql, params);
    if (!rows) throw std::runtime_error(rows.error().message + " in " + sql);
    std::vector<std::vector<std::string>> out;
    for (const auto& row : *rows) {
      std::vector<std::string> r;
      for (const auto& v : row.values()) r.push_back(show(v));
      out.push_back(std::move(r));
    }
    return out;
  }

  void exec(const std::string& sql) {
    auto c = connect();
    auto r = c.execute_batch(sql);
    if (!r) throw std::runtime_error(r.error().message + " in " + sql);
  }

  test::AppDirs dirs_;

 private:
  std::filesystem::path log_file_;
  std::optional<framework::App> app_;
  std::string url_;
  std::filesystem::path db_path_;
};

}  // namespace kovraplus::store::testing
