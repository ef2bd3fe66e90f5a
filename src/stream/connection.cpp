/*
 * Opens, replaces and closes the market-data client. A start builds the handshake headers, spawns
 * a task that creates the client and stores it in the shared NatsState, and waits for that task's
 * single report. The task then stays until its shutdown token is cancelled, which the next start
 * brings about by emptying the shutdown slot. Around this, connect_nats adds the recovery: reset
 * before the start, resubscription after it, and the status Active last.
 */
#include "stream/connection.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <openssl/evp.h>

#include "api/environment.h"
#include "log/log.h"
#include "runtime/runtime.h"
#include "store/session_cache.h"
#include "stream/connection_events.h"
#include "stream/nats/client.h"
#include "stream/nats_log.h"
#include "stream/nats_state.h"
#include "stream/teardown.h"

namespace kovraplus::stream {

namespace {

// One result from the connection task to the start that spawned it. Dropping the sender without
// sending counts as "no report".
struct ReportState {
  std::mutex mutex;
  std::optional<Result<>> value;
  // Used as a wake-up signal: cancelled means that a result was stored or that the sender is gone,
  // so the reader has to look at the value to tell which.
  runtime::CancellationToken ready;
};

// The sending half, which can be moved but not copied, so that one owner at a time answers for the
// report.
class ReportSender {
 public:
  explicit ReportSender(std::shared_ptr<ReportState> state) : state_(std::move(state)) {}
  ReportSender(ReportSender&&) noexcept = default;
  ReportSender& operator=(ReportSender&&) = delete;
  ReportSender(const ReportSender&) = delete;
  ReportSender& operator=(const ReportSender&) = delete;
  ~ReportSender() {
    // If the task is dropped before it reports, this wakes the waiting start, which then finds no
    // value. A moved-from sender holds no state and signals nothing.
    if (state_) state_->ready.cancel();
  }

  void send(Result<> result) {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      // The first result wins. It is stored before the token is cancelled, so a woken reader finds
      // it, and the lock is released by then.
      if (!state_->value) state_->value = std::move(result);
    }
    state_->ready.cancel();
  }

 private:
  std::shared_ptr<ReportState> state_;
};

// RFC 9110 field-value bytes: visible characters, space, tab and everything from 0x80 up.
bool valid_header_value(const std::string& value) {
  // The loop variable is unsigned because a plain char may be signed, and bytes from 0x80 up would
  // then compare as less than 0x20 and be refused.
  for (unsigned char c : value) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

// Enough to tell in a log whether two connections used the same token, and nothing of the token itself:
// even its last characters are a piece of its signature.
std::string token_fingerprint(const std::string& token) {
  if (token.empty()) return std::string();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(token.data(), token.size(), digest, &length, EVP_sha256(), nullptr) != 1) return std::string();
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "sha256:";
  // Four bytes give eight hex digits, the high half of each byte first: 0xAB is written as "ab".
  for (unsigned int i = 0; i < 4 && i < length; ++i) {
    out += HEX[digest[i] >> 4];
    out += HEX[digest[i] & 0x0F];
  }
  return out;
}

nats::ClientOptions connect_options(const framework::App& app, std::string url, nats::Headers headers) {
  const NatsTimings timings = nats_timings(app);
  nats::ClientOptions o;
  o.server_url = std::move(url);
  o.handshake_headers = std::move(headers);
  o.max_reconnects = NATS_MAX_RECONNECTS;
  o.reconnect_delay = timings.reconnect_delay;
  o.connect_timeout = std::chrono::seconds(10);
  o.ping_interval = std::chrono::seconds(5);
  o.request_timeout = std::chrono::seconds(10);
  o.close_timeout = timings.close_timeout;
  o.retry_on_initial_connect = true;
  o.no_echo = true;
  o.subscription_capacity = 65536;
  o.command_capacity = 2048;
  o.read_buffer = 65535;
  o.inbox_prefix = "_INBOX";
  // The client calls these functions long after this one has returned, so each holds its own copy
  // of the app.
  o.event_callback = [app](nats::Event event) { nats_event_callback(app, std::move(event)); };
  o.reconnect_delay_callback = [app](std::uint64_t attempt) {
    return reconnect_delay_callback(app, attempt);
  };
  o.reconnect_header_callback = [app] { return reconnect_header_callback(app); };
  return o;
}

// Creates the client, parks it in NatsState, reports, then lives until its shutdown signal. It
// keeps no copy of the client: ending it does not close the connection.
asio::awaitable<void> nats_connection_task(framework::App app, std::string url, nats::Headers headers,
                                           runtime::CancellationToken shutdown, ReportSender report) {
  nats::ClientOptions options = connect_options(app, std::move(url), std::move(headers));
  auto client = co_await nats::connect(std::move(options));
  if (!client) {
    report.send(fail(std::move(client).error()));
    co_return;
  }
  {
    // The inner scope gives up the lock before the wait for shutdown, which would otherwise hold
    // the client slot for as long as the connection lasts.
    auto slot = co_await get_nats_state(app).client.lock();
    *slot = std::move(*client);
  }
  // Sent only once the client is in its slot, because connect_nats goes on to resubscribe as soon
  // as the report arrives.
  report.send(Result<>{});
  co_await shutdown.cancelled();
  nats_log().debug("NATS connection task received shutdown signal — exiting cleanly");
}

}  // namespace

std::string nats_ws_url(const context::Deployment& deployment, std::int32_t environment) {
  if (environment == 0) return deployment.market_data_production_base + PRODUCTION_WS_PATH;
  if (environment == 1 || environment == -1) return deployment.market_data_development_base + DEVELOPMENT_WS_PATH;
  return {};
}

asio::awaitable<Result<nats::Headers>> nats_ws_auth_headers(framework::App app) {
  auto user = co_await store::get_user_access_token(app);
  // The inner message has to stay part of this text: reconnect_header_callback searches it for
  // "not found in session" to recognise a logout.
  if (!user) co_return fail("Failed to get user access token for NATS WS: " + user.error().message);
  auto api_token = co_await store::get_app_access_token(app);
  // The app token is optional. Without it the authorization header is "Bearer " with nothing after
  // it, which still passes the check below.
  std::string app_token = api_token ? std::move(*api_token) : std::string();

  struct Field {
    const char* name;
    std::string value;
  };
  // The first value joins its parts with a dot because a WebSocket subprotocol name may not
  // contain a space.
  const Field fields[] = {{"Sec-WebSocket-Protocol", "Bearer." + *user},
                          {"accesstoken", "Bearer " + *user},
                          {"authorization", "Bearer " + app_token}};
  nats::Headers headers;
  for (const auto& f : fields) {
    if (!valid_header_value(f.value)) {
      // Names the header but leaves out its value, so no token reaches the error text.
      co_return fail(std::string("Invalid ") + f.name + " header: failed to parse header value");
    }
    headers.emplace_back(f.name, f.value);
  }
  nats_log().debug("nats access token {}", token_fingerprint(*user));
  nats_log().debug("nats api token {}", token_fingerprint(app_token));
  co_return headers;
}

asio::awaitable<Result<>> start_nats_connection(framework::App app) {
  NatsState& state = get_nats_state(app);
  std::string url = nats_ws_url(*context::deployment(app), api::read_api_environment(app));
  // Fetched before anything is replaced, so a missing token leaves the running connection task
  // alone.
  auto headers = co_await nats_ws_auth_headers(app);
  if (!headers) co_return fail(std::move(headers).error());

  runtime::CancellationToken shutdown;
  {
    auto tx = co_await state.shutdown_tx.lock();
    tx->reset();  // wakes the previous connection task, which ends
    // The slot and the new task share this token; emptying the slot later is what ends the task.
    tx->emplace(shutdown);
  }
  auto report = std::make_shared<ReportState>();
  TaskHandle task = spawn_abortable(
      nats_connection_task(app, std::move(url), std::move(*headers), shutdown, ReportSender(report)));
  {
    auto slot = co_await state.connection_task.lock();
    // The signal above reaches a task only once it waits for it. The abort also covers one that is
    // still creating its client.
    if (*slot) (*slot)->abort();
    *slot = std::move(task);
  }
  co_await report->ready.cancelled();
  std::lock_guard lock(report->mutex);
  // The sender went away without a result, for example because a newer start aborted this task.
  if (!report->value) co_return fail("NATS connection task dropped before reporting");
  co_return std::move(*report->value);
}

asio::awaitable<Result<>> connect_nats(framework::App app) {
  NatsState& state = get_nats_state(app);
  NatsStatus seen;
  {
    auto status = co_await state.status.lock();
    // Copied out so that the lock is free again before the reset, which takes the same lock.
    seen = *status;
  }
  const bool recovering = seen == NatsStatus::MaxReconnectsReached;
  if (recovering) co_await reset_after_max_reconnects(state);

  auto started = co_await start_nats_connection(app);
  if (!started) {
    nats_log().error("Reconnect after max_reconnects failed: {}", started.error().message);
    app.emit("failed_reconnect", "null");
    co_return fail(std::move(started).error());
  }
  // Needs the new client in its slot, so it follows the start. It runs only in a recovery, the
  // case in which the reset tore the old subscriptions down.
  if (recovering) co_await resubscribe_stored(app, state);
  {
    // Reached only after a successful start; a failed one has returned above without marking the
    // connection Active.
    auto status = co_await state.status.lock();
    *status = NatsStatus::Active;
  }
  co_return Result<>{};
}

asio::awaitable<void> disconnect_nats(framework::App app) {
  nats_log().info("try disconnecting nats");
  co_await close_nats(get_nats_state(app));
}

}  // namespace kovraplus::stream
