/*
 * Finds a command by name and turns its outcome into one resolve or reject. run_sync and run_async
 * follow the same path: build a Ctx, run the body, turn an exception into an error answer, then
 * send. They differ in where that happens: the first inside dispatch, the second in a spawned
 * coroutine.
 */
#include "command/dispatcher.h"

#include <cstring>
#include <exception>

#include "framework/invocation.h"
#include "log/log.h"
#include "runtime/runtime.h"

namespace kovraplus::command {

namespace {

spdlog::logger& command_log() {
  return log::get("kovraplus::command");
}

void send(framework::InvokeResolver& resolver, Answer answer) {
  if (answer.ok) {
    resolver.resolve(std::move(answer.json));
  } else {
    resolver.reject(std::move(answer.json));
  }
}

// Exceptions never cross the command boundary: a body that throws answers with the text.
Answer internal_failure(const Command& c, const char* what) {
  command_log().error("command {} failed: {}", c.name, what);
  return Answer::error(what);
}

void run_sync(const Command& c, framework::Invocation invocation) {
  Ctx ctx(invocation.app, invocation.window);
  Answer answer;
  try {
    answer = c.run(c, invocation.payload, ctx);
  } catch (const std::exception& e) {
    answer = internal_failure(c, e.what());
  } catch (...) {
    answer = internal_failure(c, "unknown failure");
  }
  send(invocation.resolver, std::move(answer));
}

// The invocation and the Ctx live in the coroutine frame, so the references given to the body stay
// valid while it is suspended. The Command is only pointed to, so its table must outlive the task.
asio::awaitable<void> run_async(const Command* c, framework::Invocation invocation) {
  Ctx ctx(invocation.app, invocation.window);
  Answer answer;
  try {
    Started started = c->start(*c, invocation.payload, ctx);
    // Without a task the answer is already there and nothing is awaited.
    if (started.task) {
      answer = co_await std::move(*started.task);
    } else {
      answer = std::move(started.answer);
    }
  } catch (const std::exception& e) {
    answer = internal_failure(*c, e.what());
  } catch (...) {
    answer = internal_failure(*c, "unknown failure");
  }
  send(invocation.resolver, std::move(answer));
}

}  // namespace

const Command* CommandSet::find(std::string_view name) const noexcept {
  std::size_t n = name.size();
  if (n < MIN_NAME_SIZE || n > MAX_NAME_SIZE) return nullptr;
  // first_[n] up to first_[n + 1] spans the names of exactly n characters, so memcmp needs no
  // length check; the size test above keeps both indexes in range.
  for (std::size_t i = first_[n], end = first_[n + 1]; i < end; ++i) {
    if (std::memcmp(sorted_[i].name.data(), name.data(), n) == 0) return &sorted_[i];
  }
  return nullptr;
}

bool dispatch(const CommandSet& commands, framework::Invocation&& invocation) {
  const Command* c = commands.find(invocation.command);
  if (!c) return false;
  if (c->kind == Kind::sync) {
    run_sync(*c, std::move(invocation));
  } else {
    // Detached: nothing waits for the task or cancels it; it answers when its body ends.
    runtime::spawn(run_async(c, std::move(invocation)));
  }
  return true;
}

}  // namespace kovraplus::command
