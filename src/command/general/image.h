// PNG images in memory: decoding, Lanczos resizing and encoding, with bounds on their size.
// Threads: any; pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace kovraplus::command::general {

// The largest side and pixel count an image may have, read or made (a 5K screen is 14.7 million
// pixels). The resampler's intermediate picture is held to the same count.
inline constexpr std::uint32_t MAX_IMAGE_SIDE = 16384;
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 25'000'000;

// Samples in rows top to bottom; 16-bit samples big-endian, as PNG stores them.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 4;   // 1 grey, 2 grey + alpha, 3 colour, 4 colour + alpha
  std::uint8_t bit_depth = 8;  // 8 or 16
  std::vector<std::uint8_t> samples;

  std::size_t row_bytes() const { return static_cast<std::size_t>(width) * channels * (bit_depth / 8); }
};

// PNG is the format read; palettes and transparency chunks become colour with alpha, grey of 1 to
// 4 bits becomes 8-bit grey; otherwise the file's layout stays.
Result<Image> decode_image(std::string_view bytes);

enum class Compression { fast, standard };
// Without colour profile or other ancillary chunks. fast: the quickest compression level and
// adaptive filters per row.
Result<std::string> encode_png(const Image& image, Compression compression);

// Resamples to width x height with a separable Lanczos filter of support 3 (widened when shrinking).
Result<Image> resize_lanczos3(const Image& image, std::uint32_t width, std::uint32_t height);

// The size that resize_image gives an image of width x height for target_width: the target height
// from the width ratio in single precision, then the image fitted into that box keeping its aspect.
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
Size target_box(std::uint32_t width, std::uint32_t height, std::uint32_t target_width);
Size fit_into(std::uint32_t width, std::uint32_t height, Size box);

}  // namespace kovraplus::command::general
