/*
 * Gives callers a NATS client and its subscriptions as thin handles over one shared connection.
 * connect creates and starts the connection; the client checks subjects, headers and sizes before
 * passing work on to it. Each subscription owns a queue from which messages are taken, and shares
 * ownership of the client's handle, so the connection object outlives the client while a
 * subscription still holds it.
 */
#include "stream/nats/client.h"

#include <random>

#include "stream/nats/connection.h"
#include "stream/nats/wire.h"

namespace kovraplus::stream::nats {
namespace {

// Wraps a known result as an awaitable, so that publish can be a plain function and do its checks
// at the call, not when first awaited.
asio::awaitable<Result<>> ready(Result<> result) { co_return result; }

asio::awaitable<Result<Subscription>> failed_subscription(Error error) {
  co_return fail(std::move(error));
}

}  // namespace

Subscription::Subscription(std::shared_ptr<detail::ClientHandle> owner,
                           std::shared_ptr<detail::SubscriptionQueue> queue, std::uint64_t sid,
                           std::string subject)
    : owner_(std::move(owner)), queue_(std::move(queue)), sid_(sid), subject_(std::move(subject)) {}

// Moving empties the source's owner, so its destructor does not end the subscription that was
// moved out.
Subscription::Subscription(Subscription&&) noexcept = default;

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // The subscription held until now must end first; once its owner, queue and sid are
    // overwritten, nothing here could end it.
    unsubscribe();
    owner_ = std::move(other.owner_);
    queue_ = std::move(other.queue_);
    sid_ = other.sid_;
    subject_ = std::move(other.subject_);
  }
  return *this;
}

Subscription::~Subscription() { unsubscribe(); }

asio::awaitable<std::optional<Message>> Subscription::next() {
  // A moved-from subscription has no queue and reads as ended. The lambda captures nothing, which
  // matters: it is destroyed before the coroutine it returned is awaited.
  if (!queue_) return []() -> asio::awaitable<std::optional<Message>> { co_return std::nullopt; }();
  return queue_->pop();
}

std::optional<Message> Subscription::try_next() {
  if (!queue_) return std::nullopt;
  return queue_->try_pop();
}

void Subscription::unsubscribe() {
  if (!owner_) return;
  owner_->connection->unsubscribe(sid_);
  queue_->end_and_clear();
}

std::uint64_t Subscription::dropped() const { return queue_ ? queue_->dropped() : 0; }

ConnectionState Client::connection_state() const { return handle_->connection->state(); }

// The handle comes by value, so the coroutine keeps the connection alive even if the Client goes
// away while this is suspended.
asio::awaitable<Result<Subscription>> Client::subscribe_on(
    std::shared_ptr<detail::ClientHandle> handle, std::string subject) {
  // The subject is passed without moving because the Subscription built below takes it over.
  auto registered = co_await handle->connection->subscribe(subject);
  if (!registered) co_return fail(std::move(registered).error());
  auto [sid, queue] = std::move(*registered);
  co_return Subscription(std::move(handle), std::move(queue), sid, std::move(subject));
}

asio::awaitable<Result<Subscription>> Client::subscribe(std::string_view subject) {
  if (auto checked = check_subject(subject); !checked) {
    return failed_subscription(std::move(checked).error());
  }
  // The view is copied into a string at the call, so the caller's text need not last until the
  // await.
  return subscribe_on(handle_, std::string(subject));
}

// The message is checked and encoded before an awaitable is returned, so subject, payload, headers
// and reply need only live through the call itself. An empty reply means none.
asio::awaitable<Result<>> Client::publish(std::string_view subject, std::string_view payload,
                                          const Headers& headers, std::string_view reply) {
  if (auto checked = check_subject(subject); !checked) return ready(std::move(checked));
  if (!reply.empty()) {
    if (auto checked = check_subject(reply); !checked) return ready(fail("invalid reply subject"));
  }
  if (auto checked = check_headers(headers); !checked) return ready(std::move(checked));
  std::size_t size = payload.size();
  if (!headers.empty()) {
    size += std::string_view("NATS/1.0\r\n\r\n").size();
    // The 4 counts ": " and the line's closing CRLF. One header "A" with value "b" and a payload
    // of 5 bytes give 12 + 6 + 5 = 23.
    for (const auto& [name, value] : headers) size += name.size() + value.size() + 4;
  }
  // The limit covers headers plus payload; a message of exactly the maximum size passes.
  if (size > handle_->connection->max_payload()) return ready(fail("maximum payload exceeded"));
  std::string bytes = encode_publish(subject, reply, headers, payload);
  return handle_->connection->publish(std::move(bytes));
}

asio::awaitable<Result<>> Client::flush() { return handle_->connection->flush(); }

asio::awaitable<Result<>> Client::drain() { return handle_->connection->drain(); }

asio::awaitable<Result<>> Client::close() { return handle_->connection->close(); }

void Client::close_blocking(std::chrono::milliseconds timeout) {
  handle_->connection->close_blocking(timeout);
}

std::string Client::new_inbox() const {
  static constexpr std::string_view ALPHABET =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  // Both bounds are inclusive, so the upper one is the last index, 61; the alphabet's size would
  // read past its end.
  std::uniform_int_distribution<std::size_t> pick(0, ALPHABET.size() - 1);
  std::string inbox = handle_->connection->options().inbox_prefix + ".";
  for (int i = 0; i < 22; ++i) inbox.push_back(ALPHABET[pick(engine)]);
  return inbox;
}

asio::awaitable<Result<Client>> connect(ClientOptions options) {
  auto created = detail::Connection::create(std::move(options));
  if (!created) co_return fail(std::move(created).error());
  auto handle = std::make_shared<detail::ClientHandle>(std::move(*created));
  auto started = co_await handle->connection->start();
  // A Client is handed out only after start has succeeded.
  if (!started) co_return fail(std::move(started).error());
  co_return Client(std::move(handle));
}

}  // namespace kovraplus::stream::nats
