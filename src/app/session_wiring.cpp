/*
 * Builds the callback tables through which the API layer, the session code and the database
 * start-up reach each other. The small coroutines at the top adapt functions whose results differ
 * from the signatures a table wants, mostly by dropping a success value and passing the error on.
 * Setup installs the hooks first and then hands startup_services() to the database start-up, which
 * calls back for the environment, sealed values, session tasks and periodic tasks. Values cross
 * these calls as copies or moves because the coroutines outlive their callers.
 */
#include "app/session_wiring.h"

#include "api/environment.h"
#include "api/session_hooks.h"
#include "app/startup_tasks.h"
#include "auth/app_token.h"
#include "auth/logout.h"
#include "auth/refresh_loops.h"
#include "auth/renewal.h"
#include "auth/services.h"
#include "auth/storage_crypto.h"
#include "command/shell.h"
#include "features/push/listener.h"
#include "features/push/registration.h"
#include "features/trading_rules/stock_master.h"
#include "runtime/runtime.h"
#include "store/stock_master.h"
#include "stream/connection.h"

namespace kovraplus::app {

namespace {

// The hook wants only success or failure, so whatever clean_session yields on success is dropped
// and its error is moved through unchanged.
asio::awaitable<Result<>> clean(framework::App app) {
  auto done = co_await auth::clean_session(std::move(app));
  if (!done) co_return fail(std::move(done).error());
  co_return Result<>{};
}

// The fetch returns a variant in which the std::string alternative is the error text; every other
// alternative counts as success here.
asio::awaitable<Result<>> fetch_app_token(framework::App app) {
  auto outcome = co_await auth::fetch_app_access_token(std::move(app));
  if (auto* error = std::get_if<std::string>(&outcome)) co_return fail(*error);
  co_return Result<>{};
}

asio::awaitable<Result<>> reload_stock_master(framework::App app) {
  co_return co_await store::refresh_all_stock(app, trading_rules::request_stock_init);
}

// Waits for the first token fetch to end, then starts the loops whatever its outcome was, because
// the result is discarded. The loops receive two tokens: the application-wide stop token and a
// fresh one from reset_refresh_cancel_token.
asio::awaitable<void> start_session_tasks(framework::App app, runtime::CancellationToken loop_stop_token) {
  (void)co_await auth::fetch_app_access_token(app);
  runtime::CancellationToken cancel = auth::reset_refresh_cancel_token(app);
  auth::start_token_refresh_loops(std::move(app), std::move(loop_stop_token), std::move(cancel));
}

asio::awaitable<Result<std::string>> push_token(framework::App app) {
  auto registration = co_await push::register_push(std::move(app));
  if (!registration) co_return fail(std::move(registration).error());
  co_return std::move(registration->fcm_token);
}

// try_state yields null when no PinLockState is registered, and then there is nothing to reset.
void reset_pin_lock(framework::App app) {
  if (auto lock = app.try_state<command::shell::PinLockState>()) lock->reset();
}

}  // namespace

void install_session_wiring(const framework::App& app) {
  auth::configure_key_store(auth::KeyStoreSettings{.fallback_file = app.dirs().app_data / "storage.key"});
  api::install_session_hooks(app, api::SessionHooks{.revalidate_session = auth::revalidate_session,
                                                    .clean_session = clean,
                                                    .fetch_app_access_token = fetch_app_token});
  auth::install_session_services(app, auth::SessionServices{.connect_nats = stream::connect_nats,
                                                            .disconnect_nats = stream::disconnect_nats,
                                                            .refresh_all_stock = reload_stock_master,
                                                            .reset_pin_lock = reset_pin_lock,
                                                            .register_push = push_token,
                                                            .start_push_listener = push::spawn_push_listener,
                                                            .stop_push_listener = push::stop_push_service});
}

store::StartupServices startup_services() {
  return store::StartupServices{
      .set_api_environment = api::set_api_environment,
      .open_session_value = [](std::string_view stored) { return auth::decrypt_from_storage(stored); },
      .start_session_tasks = start_session_tasks,
      .start_periodic_tasks = [](framework::App app, runtime::CancellationToken stop, bool session_ready) {
        // Without a ready session only the system health emitter starts; the order book emitter
        // and the start-up tasks are left out.
        if (session_ready) {
          runtime::spawn(order_book_refresh_emitter(app, stop));
          // The monitor starts from "unreachable", so the first successful probe is announced.
          runtime::spawn(spawn_startup_tasks(app, stop, false));
        }
        // This is the last use of app and stop, so they are moved; the spawns above must take
        // copies.
        runtime::spawn(system_health_emitter(std::move(app), std::move(stop)));
      }};
}

}  // namespace kovraplus::app
