// bench_stream_throughput [messages]
// One nats-server; a libnats publisher over TCP. Measures, in the same run:
// - the receive rate of our client over WebSocket and of a libnats subscriber over TCP while
//   the publisher sends `messages` (default 1,000,000) messages of 128 bytes as fast as it can;
// - publish-to-handler latency (p50, p99) of both at 10,000 messages per second. The paced publisher
//   writes the protocol itself on a blocking socket: a client library's locks and flusher thread
//   would hold a stamped message back by milliseconds now and then and be counted as latency.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/runtime.h"
#include "stream/nats/client.h"
#include "support/nats/libnats_client.h"
#include "support/nats/nats_server.h"

namespace {

using namespace kovraplus;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t PAYLOAD_SIZE = 128;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::string stamped_payload() {
  std::string p(PAYLOAD_SIZE, 'x');
  std::int64_t t = now_ns();
  std::memcpy(p.data(), &t, sizeof t);
  return p;
}

std::int64_t stamp_of(std::string_view payload) {
  std::int64_t t = 0;
  if (payload.size() >= sizeof t) std::memcpy(&t, payload.data(), sizeof t);
  return t;
}

// A bare NATS publisher over TCP: CONNECT, then one PUB per write. Only for short runs: it never
// reads after the handshake, so it would miss the server's PINGs on a long one.
class RawPublisher {
 public:
  explicit RawPublisher(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot reach nats-server");
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    read_line();  // INFO
    write_all("CONNECT {\"verbose\":false,\"pedantic\":false}\r\nPING\r\n");
    if (read_line().rfind("PONG", 0) != 0) throw std::runtime_error("nats-server did not answer the handshake");
  }
  ~RawPublisher() { ::close(fd_); }
  RawPublisher(const RawPublisher&) = delete;
  RawPublisher& operator=(const RawPublisher&) = delete;

  void publish(std::string_view subject, std::string_view payload) {
    frame_.clear();
    frame_ += "PUB ";
    frame_ += subject;
    frame_ += ' ';
    frame_ += std::to_string(payload.size());
    frame_ += "\r\n";
    frame_ += payload;
    frame_ += "\r\n";
    write_all(frame_);
  }
  // A PING answered means the server has taken in everything before it.
  void flush() {
    write_all("PING\r\n");
    while (read_line().rfind("PONG", 0) != 0) {
    }
  }

 private:
  void write_all(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("nats-server closed the publisher");
      data.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  std::string read_line() {
    std::string line;
    char c = 0;
    while (line.size() < 65536 && ::recv(fd_, &c, 1, 0) == 1) {
      line += c;
      if (line.ends_with("\r\n")) return line;
    }
    throw std::runtime_error("nats-server sent no line");
  }

  int fd_ = -1;
  std::string frame_;
};

// What one subscriber saw.
struct Tally {
  std::atomic<std::size_t> count{0};
  std::atomic<std::int64_t> first_ns{0};
  std::atomic<std::int64_t> last_ns{0};
  std::mutex mutex;
  std::vector<std::int64_t> latencies;
  bool record_latency = false;

  void on_message(std::string_view payload) {
    std::int64_t t = now_ns();
    if (count.fetch_add(1) == 0) first_ns = t;
    last_ns = t;
    if (record_latency) {
      std::lock_guard lock(mutex);
      latencies.push_back(t - stamp_of(payload));
    }
  }
  void reset(bool latency) {
    count = 0;
    first_ns = 0;
    last_ns = 0;
    std::lock_guard lock(mutex);
    latencies.clear();
    record_latency = latency;
  }
};

asio::awaitable<void> consume(stream::nats::Subscription sub, Tally& tally) {
  while (auto m = co_await sub.next()) tally.on_message(m->payload);
}

bool wait_count(const Tally& t, std::size_t n, std::chrono::seconds bound) {
  const auto deadline = Clock::now() + bound;
  while (t.count.load() < n) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

double percentile_us(std::vector<std::int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1));
  return static_cast<double>(v[i]) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  test::NatsServer server;

  Tally ours;
  Tally theirs;
  stream::nats::ClientOptions options;
  options.server_url = server.ws_url();
  options.subscription_capacity = messages + 16;  // measure speed, not drops
  auto client = runtime::block_on(stream::nats::connect(std::move(options)));
  if (!client) {
    std::fprintf(stderr, "connect failed: %s\n", client.error().message.c_str());
    return 1;
  }
  auto sub = runtime::block_on(client->subscribe("bench.x"));
  if (!sub) return 1;
  runtime::spawn(consume(std::move(*sub), ours));
  (void)runtime::block_on(client->flush());

  test::LibnatsClient reference(server.tcp_url());
  reference.subscribe("bench.x", [&](std::string_view, std::string_view payload) {
    theirs.on_message(payload);
  });
  reference.flush();

  // Throughput.
  {
    test::LibnatsClient publisher(server.tcp_url());
    const std::string payload(PAYLOAD_SIZE, 'p');
    const std::int64_t start = now_ns();
    for (std::size_t i = 0; i < messages; ++i) publisher.publish("bench.x", payload);
    publisher.flush(30s);
    if (!wait_count(ours, messages, 60s) || !wait_count(theirs, messages, 60s)) {
      std::fprintf(stderr, "lost messages: ours %zu, libnats %zu of %zu\n", ours.count.load(),
                   theirs.count.load(), messages);
      return 1;
    }
    auto rate = [&](const Tally& t) {
      return static_cast<double>(messages) * 1e9 / static_cast<double>(t.last_ns - start);
    };
    const double ours_rate = rate(ours);
    const double theirs_rate = rate(theirs);
    std::printf("messages: %zu of %zu bytes\n", messages, PAYLOAD_SIZE);
    std::printf("receive rate, ours over WebSocket: %.0f msg/s\n", ours_rate);
    std::printf("receive rate, libnats over TCP:    %.0f msg/s\n", theirs_rate);
    std::printf("ratio ours / libnats:              %.2f (goal >= 0.80)\n", ours_rate / theirs_rate);
  }

  // Latency at 10,000 messages per second.
  {
    ours.reset(true);
    theirs.reset(true);
    RawPublisher publisher(server.tcp_port());
    constexpr std::size_t PACED = 20000;
    const auto step = std::chrono::microseconds(100);
    auto next = Clock::now();
    for (std::size_t i = 0; i < PACED; ++i) {
      while (Clock::now() < next) {
      }
      publisher.publish("bench.x", stamped_payload());
      next += step;
    }
    publisher.flush();
    if (!wait_count(ours, PACED, 30s) || !wait_count(theirs, PACED, 30s)) return 1;
    std::printf("latency at 10k msg/s, ours:    p50 %.1f us, p99 %.1f us (goal p99 < 1000 us)\n",
                percentile_us(ours.latencies, 0.50), percentile_us(ours.latencies, 0.99));
    std::printf("latency at 10k msg/s, libnats: p50 %.1f us, p99 %.1f us\n",
                percentile_us(theirs.latencies, 0.50), percentile_us(theirs.latencies, 0.99));
  }
  client->close_blocking(2s);
  runtime::shutdown();
  return 0;
}
