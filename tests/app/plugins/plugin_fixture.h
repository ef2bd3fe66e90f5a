// A headless application with the page's plugin commands installed, its directories in a
// temporary folder, and windows whose pages call "plugin:..." keys as a page would.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/plugins/plugins.h"
#include "framework/app.h"
#include "framework/headless/headless_backend.h"
#include "json/json.h"
#include "support/temp_dir.h"

namespace kovraplus::framework::plugins::test {

using headless::HeadlessBackend;
using headless::HeadlessWindow;
using headless::InvokeAnswer;

// Runs plugin commands in a headless application and returns what the page would receive.
// PluginApp builds the app on a HeadlessBackend, installs the page plugins and opens four windows;
// call() then parses the arguments, invokes the key from a window's page and waits for the Answer.
// Unless a test supplies its own open_url, addresses to open are recorded and read back with
// opened(). Failures in the setup throw, so they are not mistaken for a refused command.
struct Answer {
  bool ok = false;
  std::string json;  // the value or the error value, as the page receives it
  // The error value's text (the JSON string unquoted), or empty.
  std::string text() const {
    // Does not look at ok, so a successful string value is unquoted as well. Anything that is not
    // a JSON string gives an empty text.
    auto v = json::parse(json);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
  }
};

class PluginApp {
 public:
  explicit PluginApp(Settings settings = {}) {
    ::unsetenv("XDG_DOWNLOAD_DIR");
    auto backend = std::make_unique<HeadlessBackend>();
    // The app takes over the backend below, so this raw pointer is kept for call() and backend()
    // and must not be deleted here.
    backend_ = backend.get();
    Context context;
    context.package = {"Kovra Plus", "1.12.0", "kovraplus"};
    context.identifier = "id.test.plugins";
    if (!settings.open_url) {
      settings.open_url = [this](const std::string& url) -> Result<> {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        return {};
      };
    }
    auto built = Builder().build(std::move(context), std::move(backend));
    if (!built) throw std::runtime_error(built.error().message);
    app_ = std::make_unique<App>(*built);
    if (auto r = app_->plugin(page_plugins(std::move(settings))); !r)
      throw std::runtime_error(r.error().message);
    // popup is opened like the others, so that tests can show a window that exists and is still
    // refused.
    for (const char* label : {"main", "about", "sub-1", "popup"}) open(label);
  }

  HeadlessWindow& open(const std::string& label, const std::string& url = "index.html") {
    auto w = app_->create_window(WindowConfig{.label = label, .url = url});
    if (!w) throw std::runtime_error(w.error().message);
    return window(label);
  }
  HeadlessWindow& window(const std::string& label) {
    // The reference cast throws std::bad_cast if the window is not a headless one.
    return dynamic_cast<HeadlessWindow&>(*app_->get_window(label));
  }

  // Invokes `key` with the JSON text `args` from the page of window `label` ("" for none).
  Answer call(const std::string& label, const std::string& key, const std::string& args = "{}") {
    auto payload = json::parse(args);
    if (!payload) throw std::runtime_error("bad test arguments: " + payload.error().message);
    auto a = backend_->invoke_and_wait(label, key, InvokePayload(std::move(*payload)));
    if (!a) return Answer{false, "\"no answer\""};
    return Answer{a->ok, a->json};
  }

  std::vector<std::string> opened() {
    std::lock_guard lock(mutex_);
    return opened_;
  }

  App& app() { return *app_; }
  HeadlessBackend& backend() { return *backend_; }
  const std::filesystem::path& root() const { return dirs_.root(); }
  std::filesystem::path home() const { return dirs_.root() / "home"; }
  std::filesystem::path downloads() const { return home() / "Downloads"; }
  std::filesystem::path app_data() const { return app_->dirs().app_data; }
  std::filesystem::path app_log() const { return app_->dirs().app_log; }
  std::filesystem::path app_cache() const { return app_->dirs().app_cache; }

 private:
  // Declared before app_, so the temporary directories exist before the app is built and outlast
  // it.
  kovraplus::test::AppDirs dirs_;
  HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<App> app_;
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

// A JSON string literal of text.
inline std::string json_text(const std::string& text) {
  return json_string(text);
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
  // Makes missing parent folders, so a test can write to a path in a fresh home directly.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kovraplus::framework::plugins::test
