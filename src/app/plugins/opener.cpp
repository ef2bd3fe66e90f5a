// plugin:opener|open_url: an address of the opener scope, opened with the desktop's handler.
#include "app/plugins/call.h"
#include "platform/browser.h"
#include "runtime/runtime.h"

namespace kovraplus::framework::plugins {

namespace {

// Checks an address against the call's global scope and only then opens it, in a blocking job.
// Without a global scope every address is refused. The opener from the settings takes precedence
// over the platform's browser call, and a failure of either reaches the page as the command's
// error.
asio::awaitable<Answer> open_url(Call call) {
  std::string error, url;
  if (!call.arg("url", url, error)) co_return Answer::error(error);
  if (!call.scopes.global) co_return Answer::error("url not allowed on the configured scope: " + url);
  if (auto allowed = context::check_scope_url(*call.scopes.global, url); !allowed) {
    co_return Answer::error(allowed.error().message);
  }
  auto opener = call.env->settings.open_url;
  auto job = [opener, url]() -> Result<> { return opener ? opener(url) : platform::open_in_browser(url); };
  auto opened = co_await runtime::spawn_blocking(std::move(job));
  if (!opened) co_return Answer::error(opened.error().message);
  co_return Answer::null();
}

}  // namespace

void add_opener(Table& table) {
  table["plugin:opener|open_url"] = {.async = open_url};
}

}  // namespace kovraplus::framework::plugins
