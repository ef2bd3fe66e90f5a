// plugin:screenshots|*: pictures of the program's own windows, saved as PNG files in the
// application cache, where the page reads them with plugin:fs|read_file.
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <fstream>

#include "app/plugins/call.h"
#include "command/general/image.h"
#include "platform/screen_capture.h"
#include "runtime/runtime.h"

namespace kovraplus::framework::plugins {

namespace {

// Lists the program's windows, captures one of them to a PNG file and clears the folder that holds
// these files. Window objects are read in the main and deferred bodies, on the main thread;
// capture, encoding and file work go to blocking jobs that receive just the window id and the
// folder. Capture and clearing take the folder from one helper, so they act on the same place.
Result<std::filesystem::path> screenshot_dir(const Call& call) {
  const std::filesystem::path* cache = call.env->dirs.find("$APPCACHE");
  if (!cache || cache->empty()) return fail("the application cache directory is not known");
  return *cache / "screenshots";
}

// [{id, label, title, appName}] for each window that has a native window to read.
Answer get_screenshotable_windows(Call& call) {
  boost::json::array out;
  for (auto& w : call.app.windows()) {
    // A window without an X11 id cannot be captured and is left out of the list.
    auto id = w->x11_window_id();
    if (!id) continue;
    out.push_back(boost::json::object{{"id", static_cast<std::uint64_t>(*id)},
                                      {"label", w->label()},
                                      {"title", w->title()},
                                      {"appName", call.app.package().package_name}});
  }
  return json_value(out);
}

// Blocking.
Result<std::string> capture_to_file(std::uint32_t id, const std::filesystem::path& dir) {
  auto pixels = platform::capture_x11_window(id);
  if (!pixels) return fail("Window capture failed: " + pixels.error().message);
  command::general::Image image{.width = pixels->width,
                                .height = pixels->height,
                                .channels = 4,
                                .bit_depth = 8,
                                .samples = std::move(pixels->rgba)};
  // The encoder is given width and height separately from the samples, so the buffer must cover
  // them: 1920 by 1080 needs 8294400 bytes at four per pixel.
  if (image.samples.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
    return fail("The image cannot be built from the pixel buffer");
  }
  auto png = command::general::encode_png(image, command::general::Compression::fast);
  if (!png) return fail("PNG encode failed: " + png.error().message);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("failed to create " + dir.string() + ": " + ec.message());
  // The name depends on the window id alone, so a new capture of window 42 replaces window-42.png.
  auto file = dir / ("window-" + std::to_string(id) + ".png");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(png->data(), static_cast<std::streamsize>(png->size()));
  // Closing flushes what is still buffered, so the test that follows also catches a write that
  // fails only at the end, such as on a full disk.
  out.close();
  if (!out) return fail("failed to write " + file.string());
  return file.string();
}

// The parameters are by value because the task runs on after get_window_screenshot() has returned
// and its Call is gone.
asio::awaitable<void> capture_task(std::uint32_t id, std::filesystem::path dir, InvokeResolver resolver) {
  auto job = [id, dir] { return capture_to_file(id, dir); };
  auto file = co_await runtime::spawn_blocking(std::move(job));
  answer(resolver, command::to_answer(std::move(file)));
}

// `id`: one of get_screenshotable_windows' ids; answers the file's path.
void get_window_screenshot(Call& call, InvokeResolver resolver) {
  std::string error;
  std::uint32_t id = 0;
  if (!call.arg("id", id, error)) {
    resolver.reject_text(error);
    return;
  }
  // The id comes from the page and could name another program's window, so it must match a window
  // that is open now; an id listed earlier is refused once its window has closed.
  bool ours = false;
  for (auto& w : call.app.windows()) {
    auto xid = w->x11_window_id();
    if (xid && *xid == id) ours = true;
  }
  if (!ours) {
    resolver.reject_text("window " + std::to_string(id) + " is not a window of this application");
    return;
  }
  auto dir = screenshot_dir(call);
  if (!dir) {
    resolver.reject_text(dir.error().message);
    return;
  }
  // The resolver moves into the task, which gives the answer; the earlier exits each reject and
  // return.
  runtime::spawn(capture_task(id, std::move(*dir), std::move(resolver)));
}

asio::awaitable<Answer> clear_screenshots(Call call) {
  auto dir = screenshot_dir(call);
  if (!dir) co_return Answer::error(dir.error().message);
  auto job = [dir = *dir]() -> Result<> {
    std::error_code ec;
    // The folder itself goes too, and the next capture makes it again. A folder that does not
    // exist is no error, so clearing twice succeeds.
    std::filesystem::remove_all(dir, ec);
    if (ec) return fail("failed to clear screenshots: " + ec.message());
    return {};
  };
  co_return command::to_answer(co_await runtime::spawn_blocking(std::move(job)));
}

}  // namespace

void add_screenshots(Table& table) {
  table["plugin:screenshots|get_screenshotable_windows"] = {.main = get_screenshotable_windows};
  table["plugin:screenshots|get_window_screenshot"] = {.deferred = get_window_screenshot};
  table["plugin:screenshots|clear_screenshots"] = {.async = clear_screenshots};
}

}  // namespace kovraplus::framework::plugins
