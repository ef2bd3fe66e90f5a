/*
 * Turns PNG bytes into an Image, resamples it, packs it back into PNG bytes and works out the size
 * a resize should have. decode_image and encode_png check their input, then hand a PngIo to
 * libpng, whose callbacks move bytes through it. When libpng gives up, on_error leaves its text in
 * that PngIo and jumps back into read_png or write_png, which free libpng's structs and return
 * false. resize_lanczos3 filters columns first and rows second, each with weights from taps_for.
 * target_box and fit_into are plain arithmetic and meant to be called in that order.
 */
#include "command/general/image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>

namespace kovraplus::command::general {

namespace {

// libpng reports errors through longjmp. The frames it jumps over are libpng's own; every C++
// object with a destructor lives outside the setjmp scope.
struct PngIo {
  // A view, so the caller's bytes must outlive the decode. offset counts the bytes already handed
  // to libpng and never passes input.size().
  std::string_view input;
  std::size_t offset = 0;
  std::string* output = nullptr;
  // Lives in the caller's PngIo, so the text is still there after the jump has dropped libpng's
  // frames. Longer texts are cut to 255 characters.
  char message[256] = {};
};

// libpng requires that an error handler does not return. The text is copied before the jump, which
// lands on the setjmp set for this png struct.
void on_error(png_structp png, png_const_charp text) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof io->message, "%s", text);
  png_longjmp(png, 1);
}

// Warnings do not stop the work. Without this handler libpng would print them to stderr.
void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  // Compared by subtraction, because offset + length could wrap around for a huge length, while
  // size - offset cannot go below zero here.
  if (io->input.size() - io->offset < length) png_error(png, "unexpected end of data");
  std::memcpy(out, io->input.data() + io->offset, length);
  io->offset += length;
}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  io->output->append(reinterpret_cast<const char*>(data), length);
}

// The output is a string in memory, so nothing needs flushing. The function must still be given:
// for a null one libpng uses its own, which takes the io pointer for a FILE.
void on_flush(png_structp) {}

constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The sides are limited before the product is, and the product is 64-bit, so it cannot overflow.
// For example 16384 x 1525 makes 24,985,600 pixels and passes, while 16384 x 1526 makes 25,001,984
// and is refused.
bool within_bounds(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE &&
         width * height <= MAX_IMAGE_PIXELS;
}

// Reads the whole file into `image`; false with io.message set on failure.
bool read_png(PngIo& io, Image& image, std::vector<png_bytep>& rows) {
  // The same PngIo serves as error pointer here and as io pointer below. A failure before the
  // setjmp shows as a null return, not as a jump.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
  if (!png) {
    std::snprintf(io.message, sizeof io.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(io.message, sizeof io.message, "out of memory");
    return false;
  }
  // Every later png_error, libpng's or this function's own, arrives here a second time with a
  // non-zero value. png and info are not changed after this point, so their values can be relied
  // on in this branch.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &io, on_read);
  // Makes png_read_info reject an overlong side by itself. The pixel count needs within_bounds as
  // well: 16384 x 16384 meets the side limit but has 268 million pixels.
  png_set_user_limits(png, MAX_IMAGE_SIDE, MAX_IMAGE_SIDE);
  // Caps at 8 MiB what libpng allocates for one chunk, so a small file cannot claim a lot of
  // memory through its metadata.
  png_set_chunk_malloc_max(png, 8u << 20);
  png_read_info(png, info);

  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (!within_bounds(width, height)) png_error(png, "the image is too large");
  int color = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  // These conversions are only requests until png_read_update_info applies them, so they must come
  // before it. A palette file with a tRNS chunk passes through two of them and ends with four
  // channels.
  if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  image.width = width;
  image.height = height;
  // Asked again after the update, because the channel count and depth now describe the converted
  // rows, not the file.
  image.channels = png_get_channels(png, info);
  image.bit_depth = static_cast<std::uint8_t>(png_get_bit_depth(png, info));
  // The row pointers below are spaced by row_bytes(). If libpng's own row length differed, it
  // would write past a row or leave gaps, so a mismatch ends the decode before any pixel is read.
  if ((image.bit_depth != 8 && image.bit_depth != 16) || image.channels < 1 || image.channels > 4 ||
      png_get_rowbytes(png, info) != image.row_bytes()) {
    png_error(png, "unsupported pixel layout");
  }
  // Sized here, outside any libpng call, so no allocation happens inside one.
  image.samples.resize(image.row_bytes() * height);
  rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = image.samples.data() + y * image.row_bytes();
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut off after its pixel data still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool write_png(PngIo& io, const Image& image, Compression compression, const std::vector<png_bytep>& rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, on_error, on_warning);
  if (!png) {
    std::snprintf(io.message, sizeof io.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(io.message, sizeof io.message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &io, on_write, on_flush);
  // Indexed by channels - 1, so the order must follow the channel counts 1 to 4. encode_png has
  // already refused other counts.
  static constexpr int COLOR_TYPES[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, image.width, image.height, image.bit_depth, COLOR_TYPES[image.channels - 1],
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // For standard nothing is set and libpng's default level and filter choice apply.
  if (compression == Compression::fast) {
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  }
  png_write_info(png, info);
  // libpng's signature lacks const, but the rows are only read.
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

double sinc(double x) {
  // The limit at zero is 1, and the formula would give 0/0 there.
  if (x == 0.0) return 1.0;
  double a = std::numbers::pi * x;
  return std::sin(a) / a;
}

// A sinc damped by a second one three times as wide. It is negative in places, so a weighted sum
// can leave the range of its inputs.
double lanczos3(double x) {
  return std::abs(x) < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
}

// For each output position along one axis: the first input index and the normalised weights.
struct Taps {
  // The three index vectors have one entry per output position. The weights of position o are
  // weights[offset[o]] up to, but not including, weights[offset[o] + count[o]].
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::size_t> offset;
  std::vector<float> weights;
};

Taps taps_for(std::uint32_t in, std::uint32_t out) {
  Taps t;
  t.first.resize(out);
  t.count.resize(out);
  t.offset.resize(out);
  // Input samples per output sample. Halving 100 to 50 gives ratio 2 and support 6: output 25 has
  // its centre at 51 and takes inputs 45 to 56, twelve taps.
  double ratio = static_cast<double>(in) / out;
  double scale = std::max(ratio, 1.0);  // widen the kernel when shrinking
  double support = 3.0 * scale;
  for (std::uint32_t o = 0; o < out; ++o) {
    double centre = (o + 0.5) * ratio;
    auto left = static_cast<std::int64_t>(std::floor(centre - support));
    auto right = static_cast<std::int64_t>(std::ceil(centre + support));
    // At the borders the window is cut to samples that exist, and right stays at least left + 1,
    // so each position keeps one tap or more.
    left = std::clamp<std::int64_t>(left, 0, in - 1);
    right = std::clamp<std::int64_t>(right, left + 1, in);
    // Until here centre counts from the picture's edge, where sample i spans i to i + 1. Taking
    // off half a sample gives the scale on which sample i sits at i, as the distances below need.
    centre -= 0.5;
    t.first[o] = static_cast<std::uint32_t>(left);
    t.count[o] = static_cast<std::uint32_t>(right - left);
    t.offset[o] = t.weights.size();
    double sum = 0;
    for (std::int64_t i = left; i < right; ++i) sum += lanczos3((static_cast<double>(i) - centre) / scale);
    for (std::int64_t i = left; i < right; ++i) {
      double w = lanczos3((static_cast<double>(i) - centre) / scale);
      // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value, also
      // where the border cut off part of the kernel.
      t.weights.push_back(static_cast<float>(sum != 0 ? w / sum : 0.0));
    }
  }
  return t;
}

}  // namespace

Result<Image> decode_image(std::string_view bytes) {
  if (bytes.size() < sizeof PNG_SIGNATURE ||
      std::memcmp(bytes.data(), PNG_SIGNATURE, sizeof PNG_SIGNATURE) != 0) {
    return fail("The image format could not be determined");
  }
  Image image;
  // Declared here and not in read_png, since a longjmp there would skip its destructor.
  std::vector<png_bytep> rows;
  PngIo io{.input = bytes};
  if (!read_png(io, image, rows)) return fail(std::string("Format error decoding Png: ") + io.message);
  return image;
}

Result<std::string> encode_png(const Image& image, Compression compression) {
  if (image.channels < 1 || image.channels > 4 || (image.bit_depth != 8 && image.bit_depth != 16)) {
    return fail("unsupported pixel layout");
  }
  if (!within_bounds(image.width, image.height)) return fail("the image is too large");
  // libpng reads row_bytes() * height bytes through the row pointers without knowing the buffer's
  // length. A longer buffer is accepted and its tail ignored.
  if (image.samples.size() < image.row_bytes() * image.height) return fail("the pixel buffer is too short");
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(image.samples.data() + y * image.row_bytes());
  }
  std::string out;
  PngIo io{.output = &out};
  if (!write_png(io, image, compression, rows)) return fail(std::string(io.message));
  return out;
}

Result<Image> resize_lanczos3(const Image& image, std::uint32_t width, std::uint32_t height) {
  // The second check covers the picture between the two passes, which has the old width and the
  // new height and can be larger than both the source and the result.
  if (!within_bounds(width, height) || !within_bounds(image.width, height)) {
    return fail("The image size " + std::to_string(width) + "x" + std::to_string(height) + " is too large");
  }
  const std::uint32_t in_w = image.width, in_h = image.height, ch = image.channels;
  const bool wide = image.bit_depth == 16;
  const float max_value = wide ? 65535.0f : 255.0f;
  auto sample = [&](std::uint32_t x, std::uint32_t y, std::uint32_t c) -> float {
    std::size_t i = (static_cast<std::size_t>(y) * in_w + x) * ch + c;
    if (!wide) return image.samples[i];
    // i counts samples, so a 16-bit one starts at byte 2 * i, high byte first: 0x12, 0x34 reads as
    // 4660.
    return static_cast<float>((image.samples[2 * i] << 8) | image.samples[2 * i + 1]);
  };

  // Vertical pass into floats (in_w x height), then horizontal into the result.
  Taps vt = taps_for(in_h, height);
  // Kept as unrounded, unclamped floats, so that rounding happens once, at the end. With four
  // channels and 25 million pixels this takes 400 MB.
  std::vector<float> mid(static_cast<std::size_t>(in_w) * height * ch);
  for (std::uint32_t y = 0; y < height; ++y) {
    const float* w = &vt.weights[vt.offset[y]];
    for (std::uint32_t x = 0; x < in_w; ++x) {
      for (std::uint32_t c = 0; c < ch; ++c) {
        float acc = 0;
        for (std::uint32_t k = 0; k < vt.count[y]; ++k) acc += w[k] * sample(x, vt.first[y] + k, c);
        mid[(static_cast<std::size_t>(y) * in_w + x) * ch + c] = acc;
      }
    }
  }

  Image out{.width = width,
            .height = height,
            .channels = image.channels,
            .bit_depth = image.bit_depth,
            .samples = {}};
  out.samples.resize(out.row_bytes() * height);
  Taps ht = taps_for(in_w, width);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const float* w = &ht.weights[ht.offset[x]];
      for (std::uint32_t c = 0; c < ch; ++c) {
        float acc = 0;
        for (std::uint32_t k = 0; k < ht.count[x]; ++k) {
          acc += w[k] * mid[(static_cast<std::size_t>(y) * in_w + ht.first[x] + k) * ch + c];
        }
        // The kernel's negative parts can push a sum below 0 or above the maximum near sharp
        // edges, and converting such a float to an unsigned integer is undefined. So -3.2 becomes
        // 0 and 258.7 becomes 255 at 8 bits.
        float v = std::clamp(std::round(acc), 0.0f, max_value);
        std::size_t i = (static_cast<std::size_t>(y) * width + x) * ch + c;
        if (wide) {
          auto u = static_cast<std::uint16_t>(v);
          out.samples[2 * i] = static_cast<std::uint8_t>(u >> 8);
          out.samples[2 * i + 1] = static_cast<std::uint8_t>(u & 0xFF);
        } else {
          out.samples[i] = static_cast<std::uint8_t>(v);
        }
      }
    }
  }
  return out;
}

// The height is cut, not rounded: 1000 x 333 for width 500 gives 166.5 and so a box of 500 x 166.
Size target_box(std::uint32_t width, std::uint32_t height, std::uint32_t target_width) {
  float th = static_cast<float>(target_width) * (static_cast<float>(height) / static_cast<float>(width));
  std::uint32_t box_h;
  if (std::isnan(th) || th <= 0.0f) {
    // as a float, this bound is 2 to the power 32, so whatever passes it fits the integer cast
    // below.
    box_h = 0;
  } else if (th >= 4294967295.0f) {
    box_h = std::numeric_limits<std::uint32_t>::max();
  } else {
    box_h = static_cast<std::uint32_t>(th);
  }
  return {target_width, box_h};
}

// The tighter side decides. For 1000 x 333 in a box of 500 x 166 the ratio is 166/333, so the
// result is 498 x 166, narrower than the box.
Size fit_into(std::uint32_t width, std::uint32_t height, Size box) {
  const double w = width, h = height;
  double ratio = std::min(box.width / w, box.height / h);
  if (std::isnan(ratio)) ratio = box.width / w;
  // Neither side drops below 1, so even an empty box gives a 1 x 1 picture.
  auto rounded = [](double v) { return std::max(1.0, std::round(v)); };
  double nw = rounded(w * ratio), nh = rounded(h * ratio);
  constexpr double MAX = 4294967295.0;
  if (nw > MAX) {
    nw = MAX;
    nh = rounded(h * MAX / w);
  } else if (nh > MAX) {
    nh = MAX;
    nw = rounded(w * MAX / h);
  }
  return {static_cast<std::uint32_t>(std::min(nw, MAX)), static_cast<std::uint32_t>(std::min(nh, MAX))};
}

}  // namespace kovraplus::command::general
