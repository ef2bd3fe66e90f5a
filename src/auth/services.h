// What sign-in and sign-out need of subsystems that sit above this one or are built later (the
// market-data connection, the stock master reload, the push listener): installed once at start.
// Held by the application (framework/app_state.h): a fresh application has none.
// Threads: install before the first login; call from any coroutine.
#pragma once

#include <functional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "common/result.h"
#include "framework/app.h"

namespace kovraplus {
namespace asio = boost::asio;
}

namespace kovraplus::auth {

struct SessionServices {
  std::function<asio::awaitable<Result<>>(framework::App)> connect_nats;
  std::function<asio::awaitable<void>(framework::App)> disconnect_nats;
  // Reloads the local stock master list; the error text on failure.
  std::function<asio::awaitable<Result<>>(framework::App)> refresh_all_stock;
  // Puts the PIN lock countdown back to its start state at sign-out.
  std::function<void(framework::App)> reset_pin_lock;
  // This installation's push registration's messaging token, or why there is none.
  std::function<asio::awaitable<Result<std::string>>(framework::App)> register_push;
  // Starts the push listener (stopping one that runs); returns at once.
  std::function<void(framework::App)> start_push_listener;
  // Stops a running push listener and waits for its end; true when one was running.
  std::function<asio::awaitable<bool>(framework::App)> stop_push_listener;
};

// Unset services do nothing and succeed.
void install_session_services(const framework::App& app, SessionServices services);
SessionServices session_services(const framework::App& app);

}  // namespace kovraplus::auth
