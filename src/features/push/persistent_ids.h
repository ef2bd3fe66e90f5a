// The ids of received push messages, kept in the session table per environment as one text joined
// with "|", so that the next listener start hands them to the push service as already received.
// Ids are compared exactly, byte for byte: they hold "%" and "_" and differ in case.
//
// Threads: coroutines of the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command/ctx.h"
#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::push {

const char* persistent_id_row(std::int32_t api_environment);

// Adds the id to the stored list unless it is there already; nothing without an id. Failures are
// logged ("Failed to set persistent id: ...") and go no further.
asio::awaitable<void> save_persistent_id(framework::App app, std::optional<std::string> persistent_id);

// The stored list split at every "|": no row or an empty text gives one empty id.
asio::awaitable<Result<std::vector<std::string>>> get_persistent_ids(framework::App app);

// Empties the stored list.
asio::awaitable<Result<>> reset_persistent_id(framework::App app);

// The command: the same, answering null.
asio::awaitable<Result<>> reset_persistent_id_command(command::Ctx& ctx);

}  // namespace kovraplus::push
