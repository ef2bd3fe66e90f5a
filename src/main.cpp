// Program entry: runs the application; an error that stops start-up is reported and exits 1.
#include <cstdio>
#include <cstdlib>

#include "app/run.h"
#include "framework/gtk/gtk_backend.h"

int main() {
  auto result = kovraplus::app::run(kovraplus::framework::make_gtk_backend());
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().message.c_str());
    return 1;
  }
  // Background tasks still running are cut short here rather than unwound with the statics.
  std::fflush(nullptr);
  std::_Exit(*result);
}
