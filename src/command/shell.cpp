/*
 * Forwards the update check and the PIN countdown settings to managed state, looked up on each
 * call because it may be absent.
 */
#include "command/shell.h"

namespace kovraplus::command::shell {

asio::awaitable<Result<>> check_update(Ctx& ctx) {
  auto update = ctx.app().try_state<UpdateCheck>();
  // Covers both a missing UpdateCheck and one whose run is empty.
  if (!update || !update->run) co_return fail("Cannot create updater builder");
  co_return co_await update->run(ctx.app());
}

void pin_time_remaining(Ctx& ctx, std::int32_t value) {
  if (auto lock = ctx.app().try_state<PinLockState>()) lock->set_time_remaining(value);
}

void pause_pin(Ctx& ctx, bool value) {
  if (auto lock = ctx.app().try_state<PinLockState>()) lock->pause(value);
}

}  // namespace kovraplus::command::shell
