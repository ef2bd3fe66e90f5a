// One running instance per user: a later launch hands its arguments and working directory to the
// running one and ends. The meeting point is a Unix socket in a directory only the user can use,
// and the running instance accepts only peers of the same user.
// Threads: claim() on the main thread before the application is built; the listener runs its own
// thread and reaches the application through App::post_to_main.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/app.h"

namespace kovraplus::app {

struct SecondLaunch {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  // The socket's place: <user cache directory>/<identifier>/instance.sock.
  static std::filesystem::path default_socket_path(const std::string& identifier);

  enum class Claim { First, HandedOver };
  // First: this process listens (call listen() once the application exists). HandedOver: a running
  // instance took the launch; this process should end. Errors only when neither is possible.
  static Result<std::pair<Claim, std::unique_ptr<SingleInstance>>> claim(const std::filesystem::path& socket,
                                                                         const SecondLaunch& launch);
  ~SingleInstance();

  // Every later launch calls on_second_instance on the main thread.
  void listen(framework::App app);

 private:
  SingleInstance(std::filesystem::path socket, int fd);
  struct Listener;
  std::filesystem::path socket_;
  int fd_ = -1;
  std::unique_ptr<Listener> listener_;
};

// "single-instance" to every web view with {"args": [...], "cwd": "..."}; nothing else changes.
void on_second_instance(framework::App& app, const SecondLaunch& launch);

}  // namespace kovraplus::app
