// libFuzzer target for the push connection's frame reader: random bytes fed in random pieces must
// give the same frames and the same verdict as feeding them at once, and no frame above the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "push/frame.h"

namespace {

using namespace kovraplus::push;

constexpr std::size_t MAX_FRAME = 512;

struct Outcome {
  std::string frames;
  bool failed = false;
};

Outcome run(std::string_view bytes, std::string_view cuts) {
  FrameReader reader(MAX_FRAME);
  Outcome out;
  std::size_t at = 0;
  std::size_t cut = 0;
  while (at < bytes.size() && !out.failed) {
    std::size_t piece =
        cut < cuts.size() ? static_cast<unsigned char>(cuts[cut++]) % 16 + 1 : bytes.size() - at;
    if (piece > bytes.size() - at) piece = bytes.size() - at;
    out.failed = !reader.feed(bytes.substr(at, piece));
    at += piece;
    while (reader.has_frame()) {
      Frame frame = reader.take_frame();
      if (frame.payload.size() > MAX_FRAME) std::abort();
      out.frames += std::to_string(frame.tag) + ':' + frame.payload + '\n';
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says how much of the tail decides the pieces.
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut_bytes = data[0] < all.size() ? data[0] : all.size();
  const std::string_view bytes = all.substr(0, all.size() - cut_bytes);
  const std::string_view cuts = all.substr(all.size() - cut_bytes);
  Outcome whole = run(bytes, {});
  Outcome pieces = run(bytes, cuts);
  // A failure can cut the piecewise run short of frames the whole run also stopped before.
  if (whole.failed != pieces.failed || whole.frames != pieces.frames) std::abort();
  return 0;
}
