// Listening for push messages: each attempt checks the device in, opens the TLS connection, logs in
// with the identifiers already received, answers the service's pings and hands every decrypted data
// message to the callback. An attempt that lived `retry_after_lived` or longer is followed at once by
// a fresh one; a shorter one (or a clock that went backwards) ends listening with its error.
// Each delivered message is acknowledged by its persistent id and remembered: every later login of
// the same listening hands over the given ids and those delivered since, and a message whose id was
// delivered before (compared exactly) is acknowledged again but not handed over twice. A message
// that cannot be decrypted is dropped with a log line, never reaches the callback and is neither
// acknowledged nor remembered.
//
// Threads: a coroutine for a task of its own (runtime::spawn gives it a strand); the callback runs
// on that task and must return quickly.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "push/records.h"
#include "push/settings.h"
#include "runtime/cancellation.h"

namespace kovraplus::push {

// The payload as UTF-8 text and the message's persistent id, when it has one.
using MessageCallback = std::function<void(std::string payload, std::optional<std::string> persistent_id)>;

// Ends with nothing when `stop` is cancelled, otherwise with the last attempt's error. Arguments are
// taken by value: the coroutine outlives its caller's expression.
asio::awaitable<Result<>> listen(PushEndpoints endpoints, CheckinCredentials credentials, WebPushKeys keys,
                                 std::vector<std::string> persistent_ids, MessageCallback callback,
                                 runtime::CancellationToken stop, PushLimits limits = {});

}  // namespace kovraplus::push
