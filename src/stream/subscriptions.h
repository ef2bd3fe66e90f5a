// Listener subscriptions: one NATS subscription and one forwarding task per listener key, shared
// by reference count among the page's listeners of that key, and recorded so that it can be made
// again on a new client.
// Threads: any coroutine of the shared runtime.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "framework/app.h"
#include "runtime/cancellation.h"
#include "stream/nats/client.h"
#include "stream/nats_state.h"

namespace kovraplus::stream {

// The subject with "." turned into "-" and "+" removed, then "-" and the listener name if given.
std::string listener_key(std::string_view subject, const std::optional<std::string>& listener_name);

// Subscribes the subject once per key and starts its forwarding task; a further call for a live
// key only raises the key's counts. The listener key, or "Not connected" / the client's error.
asio::awaitable<Result<std::string>> subscribe_listener(framework::App app, std::string subject,
                                                        NatsState& state, MessageHandler handler,
                                                        std::optional<std::string> listener_name);

// Lowers the key's counts; at zero the forwarding task ends (unsubscribing at the server) and both
// records go. An unknown key changes nothing. Never fails.
asio::awaitable<Result<>> unsubscribe_listener(std::string key, NatsState& state);

// Emits handler(payload) under `event` to every web view for each message, until the subscription
// ends or `stop` fires; on stop it unsubscribes at the server.
asio::awaitable<void> forward_subscription_messages(framework::App app, std::string event,
                                                    nats::Subscription subscription, MessageHandler handler,
                                                    runtime::CancellationToken stop);

}  // namespace kovraplus::stream
