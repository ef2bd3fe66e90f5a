// The application's invoke handler: selects a command by its whole name and hands it the
// invocation. A SYNC command is read, run and answered within the call, on the main thread; an
// ASYNC command is spawned on the shared runtime, which reads its arguments, runs its body and
// answers. Every handled invocation is answered exactly once; no failure of one reaches another.
//
// Threads: main thread (the framework calls it there).
#pragma once

#include "command/command.h"

namespace kovraplus::framework {
struct Invocation;
}

namespace kovraplus::command {

// Over any table; false (the invocation untouched) when no command has the name.
bool dispatch(const CommandSet& commands, framework::Invocation&& invocation);

}  // namespace kovraplus::command
