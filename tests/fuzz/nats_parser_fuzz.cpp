// libFuzzer target for the NATS protocol parser: random bytes fed in random pieces must give the
// same operations and the same verdict as feeding them at once, within the buffer bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stream/nats/parser.h"

namespace {

using namespace kovraplus::stream::nats;

constexpr std::size_t MAX_LINE = 256;
constexpr std::size_t MAX_PAYLOAD = 2048;

struct Record final : OpSink {
  std::string log;
  kovraplus::Result<> on_op(const OpView& op) override {
    log.push_back(static_cast<char>('0' + static_cast<int>(op.kind)));
    log.append(op.subject).push_back('|');
    log.append(std::to_string(op.sid)).push_back('|');
    log.append(op.reply).push_back('|');
    log.append(op.headers).push_back('|');
    log.append(op.payload).push_back('|');
    log.append(op.text).push_back('\n');
    if (op.kind == OpKind::HMsg) {
      auto headers = parse_headers(op.headers);
      log.append(headers ? std::to_string(headers->size()) : "bad").push_back('\n');
    }
    return {};
  }
};

struct Outcome {
  std::string log;
  bool failed = false;
};

Outcome run(std::string_view data, const std::vector<std::size_t>& cuts) {
  Parser parser(ParserLimits{.max_control_line = MAX_LINE, .max_payload = MAX_PAYLOAD});
  Record sink;
  Outcome out;
  std::size_t pos = 0;
  for (std::size_t i = 0; i <= cuts.size(); ++i) {
    std::size_t end = i < cuts.size() ? cuts[i] : data.size();
    auto r = parser.feed(data.substr(pos, end - pos), sink);
    if (parser.buffered() > MAX_LINE + MAX_PAYLOAD + 2) __builtin_trap();
    pos = end;
    if (!r) {
      out.failed = true;
      break;
    }
  }
  out.log = std::move(sink.log);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes seed the cut points; the rest is the stream.
  std::uint32_t seed = bytes[0] | (static_cast<std::uint32_t>(bytes[1]) << 8);
  std::string_view data(reinterpret_cast<const char*>(bytes + 2), size - 2);
  std::vector<std::size_t> cuts;
  std::size_t pos = 0;
  while (true) {
    seed = seed * 1103515245u + 12345u;
    pos += 1 + (seed >> 16) % 32;
    if (pos >= data.size()) break;
    cuts.push_back(pos);
  }
  Outcome whole = run(data, {});
  Outcome pieces = run(data, cuts);
  if (whole.failed != pieces.failed || whole.log != pieces.log) __builtin_trap();
  return 0;
}
