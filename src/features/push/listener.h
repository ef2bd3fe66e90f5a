// The push listener from sign-in to sign-out: one task per application that registers, reads the
// received ids, empties the stored list and listens, handing each message to handle_push_message.
// A start stops the listener that runs before it, and the new one connects only once that one has
// ended, so two never run side by side.
//
// Threads: spawn and stop from any thread or coroutine; the slot's mutex is held only for one start
// or stop, never across a wait.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::push {

// Starts the listener task (after stopping a running one) and returns at once.
void spawn_push_listener(framework::App app);

// Cancels a running listener and waits until it has ended; true when one was running (logged
// "Success stop push service"). A finished one stays in the slot; none: nothing happens.
asio::awaitable<bool> stop_push_service(framework::App app);

}  // namespace kovraplus::push
