#pragma once
// The loopback listener of the browser sign-in: one request from the browser, handed to the
// pages as "oauth://url" and answered with the success page.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace vantiro::auth {

// How long a listener waits for the browser to connect: the user signs in on the web meanwhile.
inline constexpr std::chrono::minutes kSignInWait{10};
// How long an accepted connection may take to send its request line.
inline constexpr std::chrono::seconds kRequestLineWait{30};
// A longer request line is not read further and counts as unreadable.
inline constexpr size_t kMaxRequestLine = 64 * 1024;

// A TCP listener on 127.0.0.1 with a port the system chose. Owns its socket.
class LoopbackListener {
 public:
  static shell::Result<LoopbackListener> bind();

  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  int fd() const { return fd_; }
  uint16_t port() const { return port_; }
  void close();

 private:
  LoopbackListener(int fd, uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  uint16_t port_ = 0;
};

struct OAuthCallbackTask {
  LoopbackListener listener;
  uint16_t port = 0;
  shell::App* app = nullptr;
};

// Serves one connection of `task.listener` on the calling thread, then closes it.
void serve_oauth_callback(OAuthCallbackTask task);

// Ends every waiting callback task without an event (the process is ending).
void stop_callback_listeners();

// `bridge_url` without its trailing slashes, then "?port=" and the port.
std::string browser_url(std::string_view bridge_url, uint16_t port);

// The second word of a request line split at runs of Unicode white space (the request target);
// none when the line has fewer than two words or is not valid UTF-8.
std::optional<std::string> request_target(std::string_view request_line);

// The page the browser receives after the callback.
std::string_view success_page();

// Binds a listener and starts its callback task on the blocking pool; answers the port.
shell::Result<uint16_t> start_callback_listener(shell::App& app);

}  // namespace vantiro::auth
