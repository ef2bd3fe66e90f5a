/*
 * Picks out, drops or fills the bytes of a text at the positions of a shared series. All three
 * operations rely on the series being strictly increasing, which is_increasing tests but they do
 * not check themselves. A separate helper turns single-byte characters into UTF-8.
 */
#include "common/hidden_positions.h"

#include <algorithm>

namespace kovraplus {

namespace {

bool hidden_at(std::size_t position, std::span<const std::uint32_t> series) {
  return std::binary_search(series.begin(), series.end(), position,
                            [](auto a, auto b) { return static_cast<std::uint64_t>(a) < static_cast<std::uint64_t>(b); });
}

}  // namespace

bool is_increasing(std::span<const std::uint32_t> series) {
  return std::adjacent_find(series.begin(), series.end(), [](auto a, auto b) { return a >= b; }) == series.end();
}

std::string pick_hidden(std::string_view text, std::span<const std::uint32_t> series) {
  std::string out;
  for (std::uint32_t p : series) {
    // The series ascends, so all later positions lie past the end too.
    if (p >= text.size()) break;
    out += text[p];
  }
  return out;
}

std::string remove_hidden(std::string_view text, std::span<const std::uint32_t> series) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!hidden_at(i, series)) out += text[i];
  }
  return out;
}

std::string insert_hidden(std::string_view kept, std::string_view fillers, std::span<const std::uint32_t> series) {
  std::string out;
  out.reserve(kept.size() + series.size());
  std::size_t used = 0;
  for (std::size_t next = 0; next < kept.size();) {
    // The position tested is the one about to be written in the output, not one in `kept`: "abc"
    // with fillers "xy" and series 1, 2 gives "axybc". The loop ends with the last kept byte, so
    // no filler follows it.
    if (hidden_at(out.size(), series)) {
      out += fillers.empty() ? '\0' : fillers[used++ % fillers.size()];
    } else {
      out += kept[next++];
    }
  }
  return out;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

}  // namespace kovraplus
