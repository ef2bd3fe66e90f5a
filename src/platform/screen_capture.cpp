/*
 * Copies a window's picture from the X server into an RGBA buffer, over a connection opened for
 * that one call. The capture climbs from the given window to its outermost ancestor below the
 * root, then checks that this one is viewable, of an accepted size and in the one pixel layout
 * that the final loop can read. The image is fetched directly or, when that is refused, by way of
 * a pixmap. A failed request leaves its error in raw_error, from which the message is made.
 */
#include "platform/screen_capture.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kovraplus::platform {

namespace {

// xcb allocates replies and errors with malloc, so they must be released with free and not with
// delete.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> reply(T* p) {
  return Reply<T>(p, &std::free);
}

std::string x_error_text(const xcb_generic_error_t* e) {
  return "X error " + std::to_string(e->error_code) + " (request " + std::to_string(e->major_code) + ")";
}

struct Connection {
  xcb_connection_t* c = nullptr;
  ~Connection() {
    // xcb_connect returns an object even when connecting fails, and that one has to be released
    // with xcb_disconnect as well.
    if (c) xcb_disconnect(c);
  }
};

// Visuals are listed under depths and depths under screens, and a visual does not name its own
// depth, so the depth is handed out beside it. depth_out is written only on a match.
const xcb_visualtype_t* find_visual(const xcb_setup_t* setup, xcb_visualid_t id, std::uint8_t* depth_out) {
  for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
         xcb_depth_next(&depths)) {
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
           xcb_visualtype_next(&visuals)) {
        if (visuals.data->visual_id == id) {
          *depth_out = depths.data->depth;
          return visuals.data;
        }
      }
    }
  }
  return nullptr;
}

// Depth and storage size differ: pixels of depth 24 are commonly stored in 32 bits. 0 means that
// the server lists no format for the depth, which fails the caller's test for 32.
std::uint8_t bits_per_pixel(const xcb_setup_t* setup, std::uint8_t depth) {
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == depth) return f.data->bits_per_pixel;
  }
  return 0;
}

// Copies the drawable's pixels through a pixmap: works where reading the window directly is
// refused (a window partly outside the screen); parts that are not on screen come out black.
Reply<xcb_get_image_reply_t> read_through_pixmap(xcb_connection_t* c, xcb_window_t window, std::uint8_t depth,
                                                 std::uint16_t width, std::uint16_t height,
                                                 xcb_generic_error_t** error) {
  xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_pixmap(c, depth, pixmap, window, width, height);
  // The values must stand in the order of their mask bits, subwindow mode before graphics
  // exposures. Including inferiors copies child windows too, without which the program's window
  // would be missing from its frame; the 0 turns off the exposure events a copy can cause.
  std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
  xcb_create_gc(c, gc, pixmap, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
  xcb_copy_area(c, window, pixmap, gc, 0, 0, 0, 0, width, height);
  // The server handles a connection's requests in order, so the copy is done by the time this
  // image is read. ~0u asks for all bit planes.
  auto image = reply(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, width, height, ~0u), error));
  xcb_free_gc(c, gc);
  xcb_free_pixmap(c, pixmap);
  // The two frees have no reply to wait for, so they are pushed out of the output buffer here.
  xcb_flush(c);
  return image;
}

}  // namespace

Result<PixelBuffer> capture_x11_window(std::uint32_t window, const std::string& display) {
  Connection conn;
  conn.c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  if (!conn.c || xcb_connection_has_error(conn.c)) return fail("cannot connect to the X display");
  xcb_connection_t* c = conn.c;
  // The setup data belongs to the connection, and so does the visual found in it later; neither
  // may be used after the disconnect.
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_generic_error_t* raw_error = nullptr;

  // Up to the child of the root: the frame the window manager put around the window, if any.
  xcb_window_t outer = window;
  // Each step is a round trip during which the window tree may change, so the climb is bounded.
  for (int depth = 0; depth < 64; ++depth) {
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, outer), &raw_error));
    if (!tree) {
      // raw_error stays null when no answer came at all, for instance on a broken connection;
      // hence the second text.
      auto error = reply(raw_error);
      return fail("the window cannot be found: " +
                  (error ? x_error_text(error.get()) : std::string("no reply")));
    }
    // With window 5 in frame 9 on the root, the first round moves outer from 5 to 9 and the second
    // stops there. The root itself has no parent, so it stops in the first round.
    if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) break;
    outer = tree->parent;
  }

  auto attributes =
      reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, outer), &raw_error));
  if (!attributes) {
    auto error = reply(raw_error);
    return fail("the window's attributes cannot be read: " +
                (error ? x_error_text(error.get()) : std::string("no reply")));
  }
  // The X server refuses to read the image of a window that is not viewable, so this gives a
  // clearer reason than the later error would.
  if (attributes->map_state != XCB_MAP_STATE_VIEWABLE) return fail("the window is not shown");
  auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, outer), &raw_error));
  if (!geometry) {
    auto error = reply(raw_error);
    return fail("the window's size cannot be read: " +
                (error ? x_error_text(error.get()) : std::string("no reply")));
  }
  std::uint32_t width = geometry->width, height = geometry->height;
  // The cap keeps the output buffer to at most 16384 * 16384 * 4 bytes, which is 1 GiB.
  if (width == 0 || height == 0 || width > MAX_CAPTURE_SIDE || height > MAX_CAPTURE_SIDE) {
    return fail("the window's size " + std::to_string(width) + "x" + std::to_string(height) +
                " cannot be captured");
  }

  std::uint8_t depth = 0;
  const xcb_visualtype_t* visual = find_visual(setup, attributes->visual, &depth);
  // The copy loop uses fixed byte positions, so just one layout is let through: 32 bits a pixel,
  // low byte first, with blue in byte 0, green in byte 1 and red in byte 2. Depths 24 and 32
  // differ only in whether byte 3 holds alpha.
  if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xff0000 ||
      visual->green_mask != 0xff00 || visual->blue_mask != 0xff || bits_per_pixel(setup, depth) != 32 ||
      setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || (depth != 24 && depth != 32)) {
    return fail("the window's pixel format is not supported");
  }

  auto image = reply(xcb_get_image_reply(
      c,
      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, outer, 0, 0, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), ~0u),
      &raw_error));
  if (!image) {
    // The first refusal is dropped for the second attempt; it is freed and cleared so that it
    // neither leaks nor turns up in a later message.
    std::free(raw_error);
    raw_error = nullptr;
    image = read_through_pixmap(c, outer, depth, static_cast<std::uint16_t>(width),
                                static_cast<std::uint16_t>(height), &raw_error);
    if (!image) {
      auto error = reply(raw_error);
      return fail("the window's pixels cannot be read: " +
                  (error ? x_error_text(error.get()) : std::string("no reply")));
    }
  }

  std::size_t pixels = static_cast<std::size_t>(width) * height;
  auto length = static_cast<std::size_t>(xcb_get_image_data_length(image.get()));
  // At 32 bits a pixel the rows carry no padding, so four bytes for each pixel is the full size.
  // The loop below reads src without further checks and relies on this one.
  if (length < pixels * 4) return fail("the X server sent fewer pixels than the window holds");
  const std::uint8_t* src = xcb_get_image_data(image.get());

  PixelBuffer out{.width = width, .height = height, .rgba = std::vector<std::uint8_t>(pixels * 4)};
  bool has_alpha = depth == 32;
  for (std::size_t i = 0; i < pixels; ++i) {
    // Least significant byte first: blue, green, red, then alpha or padding.
    out.rgba[i * 4 + 0] = src[i * 4 + 2];
    out.rgba[i * 4 + 1] = src[i * 4 + 1];
    out.rgba[i * 4 + 2] = src[i * 4 + 0];
    // At depth 24 the fourth byte is padding without a defined value, so it is replaced by full
    // opacity.
    out.rgba[i * 4 + 3] = has_alpha ? src[i * 4 + 3] : 0xFF;
  }
  return out;
}

}  // namespace kovraplus::platform
