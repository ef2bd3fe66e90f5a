// bench_stream_throughput [messages] [rounds]
// One nats-server; three subscribers: our client over WebSocket, libnats over TCP and a bare Beast
// WebSocket reader that only finds the MSG lines (the floor under any WebSocket client).
// Measures, in the same run:
// - the receive rate of each while a libnats publisher sends `messages` (default 1,000,000)
//   messages of 128 bytes as fast as it can;
// - publish-to-handler latency (p50, p99, p99.9) of each at 10,000 and at 50,000 messages per
//   second, `rounds` times (default 3), with the medians over the rounds and the ratios. The paced
//   publisher writes the protocol itself on a blocking socket: a client library's locks and
//   flusher thread would hold a stamped message back by milliseconds now and then and be counted
//   as latency. Each subscriber has a subject of its own and the publisher takes them in turn, so
//   each receives at the given rate, interleaved with the others: sent to all three at once, the
//   server writes a message to them one after another, each write costing it tens of
//   microseconds here, and in an order that favours one of them (the same one about two times in
//   three), which would be counted as that client being faster.
// Built with -DKOVRAPLUS_NATS_PROBES=ON it also prints where our client's latency goes, hop by hop.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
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
#include "stream/nats/probe.h"
#include "libnats_client/libnats_client.h"
#include "support/nats/nats_server.h"

namespace {

using namespace kovraplus;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace probe = stream::nats::probe;

constexpr std::size_t PAYLOAD_SIZE = 128;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Bytes 0-7: the publish time; 8-15: the message's number within its paced run.
std::string stamped_payload(std::uint64_t seq) {
  std::string p(PAYLOAD_SIZE, 'x');
  std::int64_t t = now_ns();
  std::memcpy(p.data(), &t, sizeof t);
  std::memcpy(p.data() + 8, &seq, sizeof seq);
  return p;
}

std::int64_t stamp_of(std::string_view payload) {
  std::int64_t t = 0;
  if (payload.size() >= sizeof t) std::memcpy(&t, payload.data(), sizeof t);
  return t;
}

std::uint64_t seq_of(std::string_view payload) {
  std::uint64_t n = 0;
  if (payload.size() >= 16) std::memcpy(&n, payload.data() + 8, sizeof n);
  return n;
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

// Per-message stamps of one paced run: the publish time, each probe hop, the handler.
constexpr std::size_t STAMPS = probe::HOPS + 2;
struct HopTable {
  std::vector<std::array<std::int64_t, STAMPS>> rows;
};
std::atomic<HopTable*> g_hops{nullptr};

void record_stamp(std::size_t column, std::string_view head, std::int64_t ns) {
  HopTable* table = g_hops.load(std::memory_order_acquire);
  if (!table || head.size() < 16) return;
  const std::uint64_t seq = seq_of(head);
  if (seq >= table->rows.size()) return;
  table->rows[seq][0] = stamp_of(head);
  table->rows[seq][column] = ns;
}

void on_probe(probe::Hop hop, std::string_view head, std::int64_t ns) {
  record_stamp(1 + static_cast<std::size_t>(hop), head, ns);
}

// What one subscriber saw.
struct Tally {
  std::atomic<std::size_t> count{0};
  std::atomic<std::int64_t> first_ns{0};
  std::atomic<std::int64_t> last_ns{0};
  std::mutex mutex;
  std::vector<std::int64_t> latencies;
  bool record_latency = false;
  bool record_hops = false;

  void on_message(std::string_view payload) {
    std::int64_t t = now_ns();
    if (count.fetch_add(1) == 0) first_ns = t;
    last_ns = t;
    if (record_latency) {
      if (record_hops) record_stamp(STAMPS - 1, payload, t);
      std::lock_guard lock(mutex);
      latencies.push_back(t - stamp_of(payload));
    }
  }
  // `expected` is reserved so that no handler pays for the list growing.
  void reset(bool latency, std::size_t expected) {
    count = 0;
    first_ns = 0;
    last_ns = 0;
    std::lock_guard lock(mutex);
    latencies.clear();
    latencies.reserve(expected);
    record_latency = latency;
  }
};

asio::awaitable<void> consume(stream::nats::Subscription sub, Tally& tally) {
  while (auto m = co_await sub.next()) tally.on_message(m->payload);
}

// The floor: Beast's WebSocket stream read on a thread of its own, and only the scan for MSG
// lines and their byte counts that any NATS client needs.
class BareWebSocketReader {
 public:
  BareWebSocketReader(std::uint16_t port, Tally& tally) : ws_(io_), tally_(tally) {
    namespace websocket = boost::beast::websocket;
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    ws_.next_layer().connect(endpoint);
    ws_.next_layer().set_option(asio::ip::tcp::no_delay(true));
    ws_.binary(true);
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/");
    ws_.write(asio::buffer(std::string_view(
        "CONNECT {\"verbose\":false,\"pedantic\":false,\"protocol\":1}\r\nSUB bench.x 1\r\n"
        "SUB bench.bare 2\r\nPING\r\n")));
    while (!pong_) read_and_scan();
    thread_ = std::thread([this] {
      try {
        for (;;) read_and_scan();
      } catch (const std::exception&) {
        // The socket was shut down: the run is over.
      }
    });
  }
  ~BareWebSocketReader() {
    boost::system::error_code ec;
    ws_.next_layer().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    thread_.join();
  }
  BareWebSocketReader(const BareWebSocketReader&) = delete;
  BareWebSocketReader& operator=(const BareWebSocketReader&) = delete;

 private:
  void read_and_scan() {
    auto space = buffer_.prepare(65536);
    std::size_t n = ws_.read_some(space);
    buffer_.commit(n);
    auto data = std::string_view(static_cast<const char*>(buffer_.data().data()), buffer_.size());
    std::size_t pos = 0;
    for (;;) {
      const std::size_t nl = data.find("\r\n", pos);
      if (nl == std::string_view::npos) break;
      const std::string_view line = data.substr(pos, nl - pos);
      if (line.starts_with("MSG ")) {
        const std::size_t size =
            std::strtoull(std::string(line.substr(line.rfind(' ') + 1)).c_str(), nullptr, 10);
        if (data.size() < nl + 2 + size + 2) break;
        tally_.on_message(data.substr(nl + 2, size));
        pos = nl + 2 + size + 2;
        continue;
      }
      if (line == "PING") ws_.write(asio::buffer(std::string_view("PONG\r\n")));
      if (line == "PONG") pong_ = true;
      pos = nl + 2;
    }
    buffer_.consume(pos);
  }

  asio::io_context io_;
  boost::beast::websocket::stream<asio::ip::tcp::socket> ws_;
  boost::beast::flat_buffer buffer_;
  Tally& tally_;
  bool pong_ = false;
  std::thread thread_;
};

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

constexpr std::array<double, 3> QUANTILES = {0.50, 0.99, 0.999};
using Quantiles = std::array<double, QUANTILES.size()>;

Quantiles quantiles_us(const std::vector<std::int64_t>& v) {
  Quantiles q{};
  for (std::size_t i = 0; i < q.size(); ++i) q[i] = percentile_us(v, QUANTILES[i]);
  return q;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

constexpr std::array<const char*, STAMPS - 1> HOP_NAMES = {
    "publish -> socket read", "socket read -> unframed", "unframed -> parsed",
    "parsed -> queued",       "queued -> handler"};

// Upper bounds of the histogram's buckets, microseconds; the last bucket takes the rest.
constexpr std::array<double, 10> BUCKET_BOUNDS_US = {2, 5, 10, 20, 50, 100, 200, 500, 1000, 5000};
using Histogram = std::array<std::size_t, BUCKET_BOUNDS_US.size() + 1>;

struct HopStats {
  std::array<Quantiles, STAMPS - 1> quantiles{};
  std::array<Histogram, STAMPS - 1> histogram{};
};

// Per hop, each message's time between the stamp before and this one.
HopStats hop_stats(const HopTable& table) {
  HopStats out;
  for (std::size_t hop = 0; hop + 1 < STAMPS; ++hop) {
    std::vector<std::int64_t> deltas;
    for (const auto& row : table.rows) {
      if (row[hop] == 0 || row[hop + 1] == 0) continue;
      const std::int64_t d = row[hop + 1] - row[hop];
      deltas.push_back(d);
      const double us = static_cast<double>(d) / 1000.0;
      auto bucket = std::upper_bound(BUCKET_BOUNDS_US.begin(), BUCKET_BOUNDS_US.end(), us);
      ++out.histogram[hop][static_cast<std::size_t>(bucket - BUCKET_BOUNDS_US.begin())];
    }
    out.quantiles[hop] = quantiles_us(deltas);
  }
  return out;
}

enum Subscriber { OURS, LIBNATS, BARE, SUBSCRIBERS };
constexpr std::array<const char*, SUBSCRIBERS> SUBSCRIBER_NAMES = {
    "ours over WebSocket", "libnats over TCP", "bare WebSocket reader"};
// Each subscriber's own subject for the paced runs.
constexpr std::array<const char*, SUBSCRIBERS> PACED_SUBJECTS = {"bench.ours", "bench.libnats",
                                                                 "bench.bare"};

struct PacedResult {
  std::array<Quantiles, SUBSCRIBERS> latency{};
  HopStats hops;
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::size_t rounds = argc > 2 ? std::max<std::size_t>(1, std::strtoull(argv[2], nullptr, 10)) : 3;
  const bool probes = probe::compiled_in();
  if (probes) probe::set_sink(&on_probe);
  test::NatsServer server;

  std::array<Tally, SUBSCRIBERS> tallies;
  stream::nats::ClientOptions options;
  options.server_url = server.ws_url();
  options.subscription_capacity = messages + 16;  // measure speed, not drops
  auto client = runtime::block_on(stream::nats::connect(std::move(options)));
  if (!client) {
    std::fprintf(stderr, "connect failed: %s\n", client.error().message.c_str());
    return 1;
  }
  for (const char* subject : {"bench.x", "bench.ours"}) {
    auto sub = runtime::block_on(client->subscribe(subject));
    if (!sub) return 1;
    runtime::spawn(consume(std::move(*sub), tallies[OURS]));
  }
  (void)runtime::block_on(client->flush());

  libnats::Client reference(server.tcp_url());
  for (const char* subject : {"bench.x", "bench.libnats"}) {
    reference.subscribe(subject, [&](std::string_view, std::string_view payload) {
      tallies[LIBNATS].on_message(payload);
    });
  }
  reference.flush();
  BareWebSocketReader bare(server.ws_port(), tallies[BARE]);

  auto wait_all = [&](std::size_t n, std::chrono::seconds bound) {
    for (std::size_t i = 0; i < SUBSCRIBERS; ++i) {
      if (!wait_count(tallies[i], n, bound)) {
        std::fprintf(stderr, "lost messages: %s got %zu of %zu\n", SUBSCRIBER_NAMES[i],
                     tallies[i].count.load(), n);
        return false;
      }
    }
    return true;
  };

  // Throughput.
  {
    libnats::Client publisher(server.tcp_url());
    const std::string payload(PAYLOAD_SIZE, 'p');
    const std::int64_t start = now_ns();
    for (std::size_t i = 0; i < messages; ++i) publisher.publish("bench.x", payload);
    publisher.flush(30s);
    if (!wait_all(messages, 60s)) return 1;
    std::array<double, SUBSCRIBERS> rate{};
    std::printf("messages: %zu of %zu bytes\n", messages, PAYLOAD_SIZE);
    for (std::size_t i = 0; i < SUBSCRIBERS; ++i) {
      rate[i] = static_cast<double>(messages) * 1e9 / static_cast<double>(tallies[i].last_ns - start);
      std::printf("receive rate, %-22s %9.0f msg/s\n", SUBSCRIBER_NAMES[i], rate[i]);
    }
    std::printf("ratio ours / libnats: %.2f (goal >= 0.90)\n", rate[OURS] / rate[LIBNATS]);
  }

  // Latency at paced rates, each round in the same order so the rounds compare.
  constexpr std::array<std::size_t, 2> RATES = {10000, 50000};
  constexpr std::array<std::size_t, 2> PACED = {20000, 50000};
  std::vector<std::array<PacedResult, RATES.size()>> results(rounds);
  for (std::size_t round = 0; round < rounds; ++round) {
    for (std::size_t r = 0; r < RATES.size(); ++r) {
      const std::size_t count = PACED[r];  // per subscriber
      const std::size_t total = count * SUBSCRIBERS;
      HopTable table;
      table.rows.assign(total, {});
      for (std::size_t i = 0; i < SUBSCRIBERS; ++i) tallies[i].reset(true, count);
      tallies[OURS].record_hops = probes;
      g_hops = probes ? &table : nullptr;
      RawPublisher publisher(server.tcp_port());
      const auto step = std::chrono::nanoseconds(1000000000 / (RATES[r] * SUBSCRIBERS));
      auto next = Clock::now();
      for (std::size_t i = 0; i < total; ++i) {
        while (Clock::now() < next) {
        }
        publisher.publish(PACED_SUBJECTS[i % SUBSCRIBERS], stamped_payload(i));
        next += step;
      }
      publisher.flush();
      if (!wait_all(count, 30s)) return 1;
      g_hops = nullptr;
      for (std::size_t i = 0; i < SUBSCRIBERS; ++i) {
        std::lock_guard lock(tallies[i].mutex);
        results[round][r].latency[i] = quantiles_us(tallies[i].latencies);
      }
      if (probes) results[round][r].hops = hop_stats(table);
      const auto& l = results[round][r].latency;
      std::printf("round %zu at %zuk msg/s: p50/p99/p99.9 us  ours %.0f/%.0f/%.0f  libnats %.0f/%.0f/%.0f  bare %.0f/%.0f/%.0f\n",
                  round + 1, RATES[r] / 1000, l[OURS][0], l[OURS][1], l[OURS][2], l[LIBNATS][0],
                  l[LIBNATS][1], l[LIBNATS][2], l[BARE][0], l[BARE][1], l[BARE][2]);
    }
  }

  // Medians over the rounds.
  for (std::size_t r = 0; r < RATES.size(); ++r) {
    std::printf("\nlatency publish -> handler at %zuk msg/s, median of %zu rounds (us):\n",
                RATES[r] / 1000, rounds);
    std::printf("  %-24s %9s %9s %9s\n", "", "p50", "p99", "p99.9");
    std::array<Quantiles, SUBSCRIBERS> m{};
    for (std::size_t i = 0; i < SUBSCRIBERS; ++i) {
      for (std::size_t q = 0; q < QUANTILES.size(); ++q) {
        std::vector<double> v;
        for (const auto& round : results) v.push_back(round[r].latency[i][q]);
        m[i][q] = median(v);
      }
      std::printf("  %-24s %9.1f %9.1f %9.1f\n", SUBSCRIBER_NAMES[i], m[i][0], m[i][1], m[i][2]);
    }
    auto ratio = [&](Subscriber other, std::size_t q) {
      std::vector<double> v;
      for (const auto& round : results) {
        const auto& l = round[r].latency;
        if (l[other][q] > 0) v.push_back(l[OURS][q] / l[other][q]);
      }
      return median(v);
    };
    std::printf("  %-24s %9.2f %9.2f %9.2f  (goal <= 1.25 at p50 and p99)\n", "ours / libnats",
                ratio(LIBNATS, 0), ratio(LIBNATS, 1), ratio(LIBNATS, 2));
    std::printf("  %-24s %9.2f %9.2f %9.2f  (goal <= 1.10)\n", "ours / bare WebSocket",
                ratio(BARE, 0), ratio(BARE, 1), ratio(BARE, 2));
    if (probes) {
      std::printf("  ours hop by hop (median of rounds, us):\n");
      for (std::size_t hop = 0; hop + 1 < STAMPS; ++hop) {
        Quantiles h{};
        for (std::size_t q = 0; q < QUANTILES.size(); ++q) {
          std::vector<double> v;
          for (const auto& round : results) v.push_back(round[r].hops.quantiles[hop][q]);
          h[q] = median(v);
        }
        std::printf("    %-26s %9.1f %9.1f %9.1f\n", HOP_NAMES[hop], h[0], h[1], h[2]);
      }
      std::printf("  ours hop by hop, %% of the messages of all rounds per bucket (us):\n");
      std::printf("    %-26s", "");
      for (double b : BUCKET_BOUNDS_US) std::printf(" %6s", ("<" + std::to_string(static_cast<int>(b))).c_str());
      std::printf(" %6s\n", ">=");
      for (std::size_t hop = 0; hop + 1 < STAMPS; ++hop) {
        Histogram sum{};
        std::size_t total = 0;
        for (const auto& round : results) {
          for (std::size_t b = 0; b < sum.size(); ++b) {
            sum[b] += round[r].hops.histogram[hop][b];
            total += round[r].hops.histogram[hop][b];
          }
        }
        std::printf("    %-26s", HOP_NAMES[hop]);
        for (std::size_t n : sum) {
          std::printf(" %6.1f", total ? 100.0 * static_cast<double>(n) / static_cast<double>(total) : 0.0);
        }
        std::printf("\n");
      }
    }
  }
  client->close_blocking(2s);
  runtime::shutdown();
  return 0;
}
