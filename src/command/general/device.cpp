// Identity and local settings: the package name, the build kind, the database URL, the device
// record and the machine id.
#include "command/answer_json.h"
#include "command/general/commands.h"
#include "platform/machine_id.h"
#include "runtime/runtime.h"
#include "store/database.h"

namespace kovraplus::platform {

command::Answer to_answer(const DeviceInfo& info) {
  return command::json_answer(info);
}

}  // namespace kovraplus::platform

namespace kovraplus::command::general {

std::string get_cargo_pkg_name() {
  return "kovraplus";
}

// Release builds only: the page's debug behaviours never switch on.
bool is_dev() {
  return false;
}

Result<std::string> get_db_url(Ctx& ctx) {
  return store::database_url(ctx.app(), true);
}

Result<platform::DeviceInfo> get_device_info() {
  return platform::device_info();
}

asio::awaitable<Result<std::string>> get_machine_id() {
  co_return co_await runtime::spawn_blocking([] { return platform::read_machine_guid(); });
}

}  // namespace kovraplus::command::general
