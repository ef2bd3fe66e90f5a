/*
 * Exercises start-up from its parts to a whole run. The first test checks the helper that runs a
 * callable on a thread with a chosen stack size, the second the main window's settings as derived
 * from the package information. The last one starts the application on the headless backend,
 * drives it from a callback inside the loop, and checks what is left after the loop has ended.
 */
#include "app/run.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <iterator>

#include "app/setup.h"
#include "app/stack_thread.h"
#include "framework/headless/headless_backend.h"
#include "support/temp_dir.h"

namespace kovraplus::app {
namespace {

using framework::headless::HeadlessBackend;
using framework::headless::HeadlessWindow;

using kovraplus::test::read_file;

TEST(ContextThread, RunsOnAThreadOfItsOwnWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  bool other_thread = false;
  auto caller = pthread_self();
  // The call returns only after the callable has finished, so the locals captured by reference are
  // complete when they are checked.
  auto r = run_on_thread_with_stack(CONTEXT_STACK_SIZE, [&] {
    other_thread = !pthread_equal(pthread_self(), caller);
    pthread_attr_t attr;
    // This asks for the attributes of the running thread, so the size checked is the one really in
    // force, not the one requested.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(r);
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, 8u * 1024 * 1024);

  // One byte is below the smallest stack the system allows, so no thread can be created. The
  // message gives the size in whole mebibytes, which rounds 1 byte down to 0.
  auto refused = run_on_thread_with_stack(1, [] {});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("unable to create thread with 0MiB stack: ")) << refused.error().message;
}

TEST(MainWindow, TitleUserAgentAndSwitches) {
  framework::PackageInfo package{"Kovra Plus", "1.12.0", "kovraplus"};
  auto c = main_window_config(package, "LENOVO ThinkPad");
  EXPECT_EQ(c.label, "main");
  EXPECT_EQ(c.url, "index.html");
  EXPECT_EQ(c.title, "Kovra Plus Desktop v1.12.0");
  EXPECT_EQ(c.user_agent, "Kovra Plus Desktop x86_64 windows kovraplus 1.12.0 LENOVO ThinkPad");
  EXPECT_EQ(c.min_inner_size, (framework::LogicalSize{940, 690}));
  EXPECT_FALSE(c.decorations);
  EXPECT_TRUE(c.resizable && c.visible && c.focused && c.centered && c.clipboard && c.accept_first_mouse);
  EXPECT_FALSE(c.maximized);
  EXPECT_FALSE(c.drag_drop);
  ASSERT_EQ(c.init_scripts.size(), 1u);
  EXPECT_NE(c.init_scripts[0].find("contextmenu"), std::string::npos);
}

// The whole start-up and shutdown on the headless backend: the main window opens with the page, and
// closing it stops the loop tasks and ends the loop with 0.
TEST(Run, OpensTheMainWindowAndShutsDownWhenItCloses) {
  test::AppDirs dirs;
  auto backend = std::make_unique<HeadlessBackend>();
  // The pointer is taken before the backend is moved into run, and may be used only while run
  // still owns it, as in the callback below.
  auto* headless = backend.get();
  std::string title, served_type;
  bool had_sub_window_close_effect = false;
  // Posted before the loop starts and carried out inside it. It has to close the main window, or
  // run would not return.
  headless->post_to_main([&] {
    auto app = headless->app();
    auto main = app.get_window("main");
    ASSERT_TRUE(main);
    title = main->title();
    served_type = headless->request("app", {.uri = "app://localhost/"}).mime;
    ASSERT_TRUE(app.create_window({.label = "sub-1"}));
    app.get_window("sub-1")->close();
    // The log is read between the two closes: after "sub-1" is gone but while "main" is still
    // open, so the stopping line must not be there yet.
    had_sub_window_close_effect =
        read_file(app.dirs().app_log / "kovraplus.log").find("Stopping blocking loop") != std::string::npos;
    main->close();
  });
  auto code = run(std::move(backend));
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(title, "Kovra Plus Desktop v1.12.0");
  EXPECT_EQ(served_type, "text/html");
  EXPECT_FALSE(had_sub_window_close_effect) << "closing another window stops nothing";
  auto log = read_file(dirs.root() / "data" / "id.quendral.kovra" / "logs" / "kovraplus.log");
  EXPECT_NE(log.find("[kovraplus][INFO] Stopping blocking loop or interval process"), std::string::npos) << log;
}

}  // namespace
}  // namespace kovraplus::app
