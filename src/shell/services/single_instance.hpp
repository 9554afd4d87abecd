#pragma once
// One running instance per user: the first process holds a lock file and listens on a Unix
// socket beside it; a later launch connects, hands over its arguments and working directory
// (one JSON object) and ends. A socket left behind by a dead instance is taken over.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/result.hpp"

namespace shell::services {

struct Handover {
  std::vector<std::string> args;
  std::string cwd;
};

class InstanceListener {
 public:
  ~InstanceListener();
  const std::filesystem::path& socket_path() const { return socket_; }

 private:
  friend struct InstanceClaim;
  InstanceListener(int lock_fd, int listen_fd, std::filesystem::path socket, std::function<void(Handover)> on_handover);
  void run();
  void serve(int fd);

  int lock_fd_, listen_fd_;
  int stop_pipe_[2] = {-1, -1};
  std::filesystem::path socket_;
  std::function<void(Handover)> on_handover_;
  std::thread thread_;
};

// The outcome of claiming the instance in `dir` (files <name>.lock and <name>.sock).
struct InstanceClaim {
  std::unique_ptr<InstanceListener> primary;  // set: this process is the instance
  // Not primary: another process holds the instance (hand over to socket).
  std::filesystem::path socket;

  // `on_handover` runs on the listener's thread, once per later launch.
  static Result<InstanceClaim> claim(const std::filesystem::path& dir, const std::string& name,
                                     std::function<void(Handover)> on_handover);
};

// Sends `h` to the instance listening on `socket` and waits for its acknowledgement. Retries
// the connection until `timeout` (the instance may still be starting).
Result<void> hand_over(const std::filesystem::path& socket, const Handover& h,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace shell::services
