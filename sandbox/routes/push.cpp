// The broker calls no route of its own for push (devices register with the push service itself);
// this file is the broker's sending side: fills and device verdicts as push notices (routes/push.h).
#include "routes/push.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>
#include <boost/json.hpp>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "brokerage/desk.h"
#include "context/deployment.h"
#include "push/transport.h"
#include "routes/registry.h"

namespace kovraplus::sandbox {

namespace {

// Both remember_push_token and send_push_notice use this key in the "push" feature store, so a
// change here leaves tokens already stored under the old key unread.
constexpr const char* TOKEN_KEY = "fcm_token";
constexpr const char* SENDER = "kovraplus-sandbox";
// Notices waiting beyond this are dropped, oldest first: a push service that stopped answering must
// not grow the broker without bound.
constexpr std::size_t MAX_QUEUED_NOTICES = 1000;

// The payload is already serialised JSON text, and run() sends it as a string field, so the push
// service receives JSON inside JSON.
struct PushNotice {
  std::string token;
  std::string payload;
};

// One thread that posts queued notices to the push service's send route, in order.
class PushSender {
 public:
  // thread_ is declared last so that the mutex, the condition variable, the queue and the flag
  // exist before run() touches them.
  PushSender() : thread_([this] { run(); }) {}
  // Setting the flag under the mutex keeps the thread from missing it between its check and its
  // sleep. The join waits until run() has worked through what is still queued, so destruction can
  // last as long as those sends.
  ~PushSender() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  void queue(PushNotice notice) {
    {
      std::lock_guard lock(mutex_);
      // With 1000 notices waiting, the oldest goes and the new one takes its place, so the size
      // stays at 1000. The notice being posted has already left the queue and does not count.
      if (queue_.size() >= MAX_QUEUED_NOTICES) queue_.pop_front();
      queue_.push_back(std::move(notice));
    }
    changed_.notify_all();
  }

 private:
  void run() {
    for (;;) {
      PushNotice next;
      {
        std::unique_lock lock(mutex_);
        // The condition covers spurious wakeups and also a notice queued before this thread began
        // to wait.
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // An empty queue after the wait means stopping_ is set. While notices remain, a stopping
        // sender goes on posting them.
        if (queue_.empty()) return;
        // The notice is moved out under the lock and posted after it is released, so callers of
        // queue() do not wait for the network.
        next = std::move(queue_.front());
        queue_.pop_front();
      }
      // Read for each notice: the push service's ports move with the sandbox's port variables.
      const push::PushEndpoints endpoints = context::built_in_deployment().push.endpoints;
      auto tls = push::make_tls_context(endpoints.roots_pem);
      if (!tls) {
        std::fprintf(stderr, "sandbox push: %s\n", tls.error().message.c_str());
        // The notice has already been taken off the queue, so it is lost here and the loop goes on
        // to the next one.
        continue;
      }
      push::HttpsRequest request{.url = endpoints.installations_base + "/send",
                                 .headers = {},
                                 .content_type = "application/json",
                                 .body = boost::json::serialize(boost::json::object{{"token", next.token},
                                                                                    {"payload", next.payload}})};
      push::PushLimits limits;
      limits.request_timeout = std::chrono::seconds(10);
      asio::io_context io;
      std::optional<Result<push::HttpsResponse>> answer;
      auto post = [&]() -> asio::awaitable<void> { answer.emplace(co_await push::https_post(**tls, request, limits)); };
      asio::co_spawn(io, post(), asio::detached);
      // run() blocks until the coroutine has finished. That keeps the notices in order and keeps
      // the locals it captured by reference alive.
      io.run();
      // The detached spawn discards an exception from the coroutine, and answer then stays empty.
      // The next two branches cover a failed request and a reply other than 200.
      if (!answer) {
        std::fprintf(stderr, "sandbox push: the send ended without an answer\n");
      } else if (!*answer) {
        std::fprintf(stderr, "sandbox push: %s\n", answer->error().message.c_str());
      } else if ((*answer)->status != 200) {
        std::fprintf(stderr, "sandbox push: the push service answered %u %s\n", (*answer)->status,
                     (*answer)->body.c_str());
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<PushNotice> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

// Senders are keyed by the address of their sandbox state, while the message counter is shared by
// the whole process. One mutex guards both.
struct Senders {
  std::mutex mutex;
  std::map<const SandboxState*, std::shared_ptr<PushSender>> of;
  std::uint64_t sent = 0;
};

Senders& senders() {
  static Senders s;
  return s;
}

// Returns a shared pointer so the sender outlives the lock even if its table entry is replaced
// meanwhile. Null means install_push_routes has not run for this state.
std::shared_ptr<PushSender> sender_of(const SandboxState& state) {
  auto& s = senders();
  std::lock_guard lock(s.mutex);
  auto found = s.of.find(&state);
  return found == s.of.end() ? nullptr : found->second;
}

std::string next_message_id() {
  auto& s = senders();
  std::lock_guard lock(s.mutex);
  return "sandbox-" + std::to_string(++s.sent);
}

// The first user whose profile lists the account wins. The pointer refers into the state's
// configuration and is null when nobody owns the account.
const DemoUser* owner_of(const SandboxState& state, std::string_view account) {
  for (const DemoUser& user : state.config().users) {
    if (!user.profile) continue;
    for (const auto& code : user.profile->list_acc) {
      if (code == account) return &user;
    }
  }
  return nullptr;
}

std::string side_word(char side) { return side == 'B' ? "Buy" : "Sell"; }

// The notices a change owes: a trade for each fill, and an order notice for each order it matched
// in full.
void notify_change(SandboxState& state, const brokerage::Change& change) {
  for (const brokerage::Fill& f : change.fills) {
    const DemoUser* user = owner_of(state, f.account);
    if (!user) continue;
    boost::json::object data{{"type", "TRADE"}, {"orderId", f.order_id}, {"tradeNo", f.trade_no},
                             {"stock", f.stock}, {"account", f.account}};
    send_push_notice(state, user->username, boost::json::serialize(data), "Trade Done",
                     side_word(f.side) + " " + f.stock + " " + std::to_string(f.quantity) + " shares at " +
                         std::to_string(f.price) + " (order " + f.order_id + ")");
  }
  for (const brokerage::Order& o : change.orders) {
    // A partly matched order is told through its fills alone.
    if (o.status != brokerage::OrderStatus::Matched) continue;
    const DemoUser* user = owner_of(state, o.account);
    if (!user) continue;
    boost::json::object data{{"type", "ORDER"}, {"orderId", o.id}, {"stock", o.stock}, {"account", o.account}};
    send_push_notice(state, user->username, boost::json::serialize(data), "Order Filled",
                     side_word(o.side) + " " + o.stock + " " + std::to_string(o.quantity) + " shares at " +
                         std::to_string(o.price) + " is fully matched (order " + o.id + ")");
  }
}

}  // namespace

void remember_push_token(SandboxState& state, std::string_view username, std::string_view fcm_token) {
  if (fcm_token.empty()) return;
  if (auto kept = state.feature_store("push").put(username, TOKEN_KEY, fcm_token); !kept) {
    std::fprintf(stderr, "sandbox push: %s\n", kept.error().message.c_str());
  }
}

void send_push_notice(SandboxState& state, std::string_view username, std::string data_json, std::string title,
                      std::string body) {
  auto sender = sender_of(state);
  if (!sender) return;
  auto token = state.feature_store("push").get(username, TOKEN_KEY);
  // A failed read of the store and a user without a token both end here, without a message.
  if (!token || !*token) return;
  boost::system::error_code ec;
  // The text is parsed so that it nests as JSON under "data" and not as a quoted string. Malformed
  // text drops the notice.
  auto data = boost::json::parse(data_json, ec);
  if (ec) return;
  boost::json::object payload{{"data", std::move(data)},
                              {"from", SENDER},
                              {"priority", "high"},
                              {"notification", {{"title", std::move(title)}, {"body", std::move(body)}}},
                              {"fcmMessageId", next_message_id()}};
  sender->queue(PushNotice{**token, boost::json::serialize(payload)});
}

void install_push_routes(const RouteSetup& setup) {
  SandboxState& state = setup.state;
  {
    auto& s = senders();
    std::lock_guard lock(s.mutex);
    s.of[&state] = std::make_shared<PushSender>();
  }
  // The sender is registered first because a change arriving without one would be dropped. The
  // callback holds state by reference, so state must outlive the watch.
  state.desk().watch_changes([&state](const brokerage::Change& change) { notify_change(state, change); });
}

}  // namespace kovraplus::sandbox
