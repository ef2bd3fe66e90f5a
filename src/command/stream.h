// The page's commands for the market-data connection: connect, disconnect, and its state.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "command/answer.h"
#include "command/ctx.h"
#include "common/result.h"
#include "stream/nats_state.h"

namespace kovraplus::command::stream {

using NatsState = kovraplus::stream::NatsState;

// Null, or the error text of the start.
asio::awaitable<Result<>> nats_connect(Ctx& ctx, NatsState& state);
// Null, always.
asio::awaitable<void> nats_disconnect(Ctx& ctx, NatsState& state);
// {"is_connected", "label"} from the held client: "Pending", "Connected" or "Disconnected".
asio::awaitable<Answer> check_nats_state(NatsState& state);

}  // namespace kovraplus::command::stream
