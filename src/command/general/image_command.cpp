// resize_image: the customer's cropped picture made to the width the page shows.
#include "command/general/commands.h"
#include "command/general/image.h"

namespace kovraplus::command::general {

// Any failure of decoding, resizing or encoding is passed on with its own text.
Result<std::vector<std::uint8_t>> resize_image(std::vector<std::uint8_t> imageBytes,
                                               std::uint32_t targetWidth) {
  auto image =
      decode_image(std::string_view(reinterpret_cast<const char*>(imageBytes.data()), imageBytes.size()));
  if (!image) return fail(std::move(image).error());
  Size box = target_box(image->width, image->height, targetWidth);
  // A picture that already has the box's size skips the resampling but is still encoded anew.
  // Otherwise fit_into sets the final size, which can be slightly narrower than targetWidth
  // because the box height was cut to a whole number.
  if (box.width != image->width || box.height != image->height) {
    Size size = fit_into(image->width, image->height, box);
    auto resized = resize_lanczos3(*image, size.width, size.height);
    if (!resized) return fail(std::move(resized).error());
    image = std::move(*resized);
  }
  auto png = encode_png(*image, Compression::fast);
  if (!png) return fail(std::move(png).error());
  return std::vector<std::uint8_t>(png->begin(), png->end());
}

}  // namespace kovraplus::command::general
