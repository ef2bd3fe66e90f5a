// Scripts in a real window's page from a test thread; every wait is bounded.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "framework/gtk/gtk_window.h"
#include "json/json.h"
#include "support/main_loop.h"

namespace kovraplus::test {

// The script's JSON value, or the page's error. The answer slot is shared so that an answer coming
// after the wait gave up lands nowhere harmful.
inline Result<std::string> eval_js(framework::gtk::GtkWindowImpl& window, const std::string& script) {
  auto out = std::make_shared<std::optional<Result<std::string>>>();
  window.eval_with_result(script, [out](Result<std::string> r) { *out = std::move(r); });
  if (!pump_until([&] { return out->has_value(); }, std::chrono::seconds(10)))
    return fail("the script did not finish");
  return std::move(**out);
}

// The value as text, an error as "error: ..." so that it shows in an assertion.
inline std::string js(framework::gtk::GtkWindowImpl& window, const std::string& script) {
  auto r = eval_js(window, script);
  return r ? *r : "error: " + r.error().message;
}

// Waits until the expression's JSON value is `expected`; returns the last value seen.
inline std::string wait_js(framework::gtk::GtkWindowImpl& window, const std::string& expression,
                           const std::string& expected,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  std::string last;
  pump_until(
      [&] {
        last = js(window, expression);
        return last == expected;
      },
      timeout);
  return last;
}

// Runs a promise expression in the page and gives {"ok":...,"value"|"error":...} as JSON text; an
// Error rejection is shown as "Error: <message>".
inline std::string settle(framework::gtk::GtkWindowImpl& window, const std::string& promise) {
  js(window, "window.__settled = undefined; Promise.resolve().then(function () { return " + promise +
                 "; }).then(function (v) { window.__settled = JSON.stringify({ok: true, value: v}); },"
                 " function (e) { window.__settled = JSON.stringify({ok: false, error: e instanceof Error ?"
                 " 'Error: ' + e.message : e}); }); 1");
  std::string last;
  pump_until([&] {
    last = js(window, "window.__settled === undefined ? null : window.__settled");
    return last != "null";
  });
  // The JSON text arrives as a JSON string; unwrap it.
  auto parsed = json::parse(last);
  if (!parsed || !parsed->is_string()) return "unsettled: " + last;
  return std::string(parsed->get_string());
}

}  // namespace kovraplus::test
