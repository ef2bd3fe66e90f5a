#include "framework/process.h"

#include "platform/read_file.h"

namespace kovraplus::framework {

namespace {
// Above the system's limit on a program's arguments.
constexpr std::size_t CMDLINE_LIMIT = std::size_t{16} << 20;
}  // namespace

std::vector<std::string> process_arguments() {
  // Read close-on-exec: another thread may start a program meanwhile.
  auto read = platform::read_bounded_file("/proc/self/cmdline", CMDLINE_LIMIT);
  std::string all = read ? std::move(*read) : std::string();
  std::vector<std::string> args;
  std::string::size_type start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.emplace_back(all, start, end - start);
    start = end + 1;
  }
  return args;
}

}  // namespace kovraplus::framework
