// plugin:updater|check and |download_and_install. The update source is not consulted from here
// yet: the check reports that no update is on offer, and there is never one to install.
#include "framework/plugins/call.h"

namespace kovraplus::framework::plugins {

namespace {

// null: no update. Nothing is offered while the updater is off or has no source or no key to
// verify a package with, and the download of a manifest is the update flow's.
Answer check(Call&) {
  return Answer::null();
}

Answer download_and_install(Call&) {
  return Answer::error("no update is available to install");
}

}  // namespace

void add_updater(Table& table) {
  table["plugin:updater|check"] = {.main = check};
  table["plugin:updater|download_and_install"] = {.main = download_and_install};
}

}  // namespace kovraplus::framework::plugins
