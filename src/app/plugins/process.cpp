// plugin:process|exit and |restart.
#include "app/plugins/call.h"

namespace kovraplus::framework::plugins {

namespace {

Answer exit_process(Call& call) {
  std::string error;
  std::optional<std::int64_t> code;
  if (!call.arg("code", code, error)) return Answer::error(error);
  // The run events (ExitRequested, Exit) follow as for any exit, so the shutdown steps run.
  call.app.exit(static_cast<int>(code.value_or(0)));
  return Answer::null();
}

Answer restart(Call& call) {
  if (call.env->settings.restart) {
    call.env->settings.restart(call.app);
  } else {
    call.app.restart();
  }
  return Answer::null();
}

}  // namespace

void add_process(Table& table) {
  table["plugin:process|exit"] = {.main = exit_process};
  table["plugin:process|restart"] = {.main = restart};
}

}  // namespace kovraplus::framework::plugins
