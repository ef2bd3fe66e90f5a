// plugin:updater|check and |download_and_install: the page's side of the update flow. The update
// source itself (manifest, download, signature, install) is the application's, handed in through
// the plugin's settings; without one, no update is offered.
#include "app/plugins/call.h"

namespace kovraplus::framework::plugins {

namespace {

asio::awaitable<Answer> check(Call call) {
  auto source = call.env->settings.check_update;
  if (!source) co_return Answer::null();
  auto offered = co_await source();
  if (!offered) co_return Answer::error(offered.error().message);
  co_return Answer::value_json(std::move(*offered));
}

asio::awaitable<Answer> download_and_install(Call call) {
  auto install = call.env->settings.install_update;
  if (!install) co_return Answer::error("no update is available to install");
  std::string error;
  std::uint64_t rid = 0;
  if (!call.arg("rid", rid, error)) co_return Answer::error(error);
  auto installed = co_await install(rid);
  if (!installed) co_return Answer::error(installed.error().message);
  co_return Answer::null();
}

}  // namespace

void add_updater(Table& table) {
  table["plugin:updater|check"] = {.async = check};
  table["plugin:updater|download_and_install"] = {.async = download_and_install};
}

}  // namespace kovraplus::framework::plugins
