// take_screenshot: the main window as the user sees it, frame included, as a PNG in base64.
#include <chrono>
#include <future>

#include "command/general/base64.h"
#include "command/general/commands.h"
#include "command/general/image.h"
#include "platform/screen_capture.h"
#include "runtime/runtime.h"

namespace kovraplus::command::general {

namespace {

// How long the capture waits for the main thread to name the window.
constexpr auto MAIN_THREAD_WAIT = std::chrono::seconds(10);

// Blocking pool only: asks the main thread for the window's X11 id and waits for the answer.
Result<std::uint32_t> main_window_id(const framework::App& app) {
  struct Found {
    bool exists = false;
    Result<unsigned long> id = fail("");
  };
  auto promise = std::make_shared<std::promise<Found>>();
  auto future = promise->get_future();
  app.post_to_main([app, promise] {
    Found found;
    if (auto window = app.get_window(MAIN_WINDOW_LABEL)) {
      found.exists = true;
      found.id = window->x11_window_id();
    }
    promise->set_value(std::move(found));
  });
  if (future.wait_for(MAIN_THREAD_WAIT) != std::future_status::ready) {
    return fail("No window handle is available: the main thread did not answer");
  }
  Found found;
  try {
    found = future.get();
  } catch (const std::future_error&) {
    // The main loop went away without running the lookup.
    return fail("Could not find window labeled 'main'");
  }
  if (!found.exists) return fail("Could not find window labeled 'main'");
  if (!found.id) return fail("No window handle is available: " + found.id.error().message);
  return static_cast<std::uint32_t>(*found.id);
}

// Blocking pool only.
Result<std::string> capture_main_window(const framework::App& app) {
  auto id = main_window_id(app);
  if (!id) return fail(std::move(id).error());
  auto pixels = platform::capture_x11_window(*id);
  if (!pixels) return fail("Window capture failed: " + pixels.error().message);
  std::uint64_t needed = static_cast<std::uint64_t>(pixels->width) * pixels->height * 4;
  if (needed / 4 / (pixels->width ? pixels->width : 1) != pixels->height || needed > pixels->rgba.size()) {
    return fail("The image cannot be built from the pixel buffer");
  }
  Image image{.width = pixels->width,
              .height = pixels->height,
              .channels = 4,
              .bit_depth = 8,
              .samples = std::move(pixels->rgba)};
  auto png = encode_png(image, Compression::standard);
  if (!png) return fail("PNG encode failed: " + png.error().message);
  return base64_encode(*png);
}

}  // namespace

asio::awaitable<Result<std::string>> take_screenshot(Ctx& ctx) {
  auto job = [app = ctx.app()] { return capture_main_window(app); };
  try {
    co_return co_await runtime::spawn_blocking(std::move(job));
  } catch (const std::exception& e) {
    co_return fail(std::string("Blocking task panicked: ") + e.what());
  }
}

}  // namespace kovraplus::command::general
