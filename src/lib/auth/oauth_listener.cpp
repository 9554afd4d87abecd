#include "lib/auth/oauth_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "lib/sse/utf8.hpp"

namespace vantiro::auth {

namespace {

using Clock = std::chrono::steady_clock;

std::string os_error(int code) { return std::strerror(code); }

// Wake-ups of the waiting callback tasks, so that the process can end without waiting for them.
class WakeSet {
 public:
  void add(int fd) {
    std::lock_guard lock(mutex_);
    fds_.insert(fd);
  }
  void remove(int fd) {
    std::lock_guard lock(mutex_);
    fds_.erase(fd);
  }
  void wake_all() {
    std::lock_guard lock(mutex_);
    for (int fd : fds_) (void)::eventfd_write(fd, 1);
  }

 private:
  std::mutex mutex_;
  std::set<int> fds_;
};

WakeSet& wake_set() {
  // Never destroyed: a waiting task may still end while the process exits.
  static auto* set = new WakeSet;
  return *set;
}

// An eventfd in the wake set for the life of one callback task.
class StopSignal {
 public:
  StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC)) {
    if (fd_ >= 0) wake_set().add(fd_);
  }
  ~StopSignal() {
    if (fd_ < 0) return;
    wake_set().remove(fd_);
    ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits until `fd` is readable or `deadline` passes. False on time-out, failure or a stop.
bool wait_readable(int fd, int stop_fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int n = ::poll(pfds, stop_fd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (n > 0) return (pfds[1].revents & POLLIN) == 0;
    if (n < 0 && errno != EINTR) return false;
  }
}

// The request's first line without its line feed (and a carriage return before it), read in
// 8,192-byte pieces. Empty when nothing arrived, the read failed or took too long, or the line
// is longer than kMaxRequestLine.
std::string read_request_line(int fd, int stop_fd) {
  const auto deadline = Clock::now() + kRequestLineWait;
  std::string line;
  std::vector<char> buffer(8192);
  for (;;) {
    if (!wait_readable(fd, stop_fd, deadline)) return {};
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    if (n == 0) return line;  // end of the connection
    const auto* end = static_cast<const char*>(std::memchr(buffer.data(), '\n', static_cast<size_t>(n)));
    line.append(buffer.data(), end ? static_cast<size_t>(end - buffer.data()) : static_cast<size_t>(n));
    if (line.size() > kMaxRequestLine) return {};
    if (end) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
  }
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // write failures are ignored
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Reads what the client already sent beyond the request line, so that closing the socket sends
// a normal end of stream rather than a reset that could cut the page short.
void discard_pending_input(int fd) {
  char sink[4096];
  while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// ---------------------------------------------------------------- listener

shell::Result<LoopbackListener> LoopbackListener::bind() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return shell::err(os_error(errno));
  const int one = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    const int e = errno;
    ::close(fd);
    return shell::err(os_error(e));
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 128) != 0) {
    const int e = errno;
    ::close(fd);
    return shell::err(os_error(e));
  }
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    const int e = errno;
    ::close(fd);
    return shell::err(os_error(e));
  }
  return LoopbackListener(fd, ntohs(local.sin_port));
}

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    port_ = other.port_;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() { close_fd(fd_); }

// ---------------------------------------------------------------- callback task

std::optional<std::string> request_target(std::string_view request_line) {
  if (!text::is_valid_utf8(request_line)) return std::nullopt;
  int word = 0;
  size_t pos = 0;
  while (pos < request_line.size()) {
    size_t length = 1;
    while (pos < request_line.size() && text::is_unicode_space(text::code_point_at(request_line, pos, length)))
      pos += length;
    if (pos >= request_line.size()) break;
    const size_t start = pos;
    while (pos < request_line.size() && !text::is_unicode_space(text::code_point_at(request_line, pos, length)))
      pos += length;
    if (++word == 2) return std::string(request_line.substr(start, pos - start));
  }
  return std::nullopt;
}

void serve_oauth_callback(OAuthCallbackTask task) {
  const StopSignal stop;
  const int listener = task.listener.fd();
  // Nobody came within the wait, or the process is ending: the listener closes with the task.
  if (!wait_readable(listener, stop.fd(), Clock::now() + kSignInWait)) return;
  int connection = -1;
  do {
    connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (connection < 0 && errno == EINTR);
  if (connection < 0) return;

  const timeval send_limit{static_cast<time_t>(kRequestLineWait.count()), 0};
  ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);

  const std::string line = read_request_line(connection, stop.fd());
  if (auto target = request_target(line)) {
    (void)task.app->emit("oauth://url", "http://127.0.0.1:" + std::to_string(task.port) + *target);
  }
  const std::string_view page = success_page();
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n";
  write_all(connection, head);
  write_all(connection, page);
  discard_pending_input(connection);
  close_fd(connection);
  task.listener.close();
}

void stop_callback_listeners() { wake_set().wake_all(); }

std::string browser_url(std::string_view bridge_url, uint16_t port) {
  while (!bridge_url.empty() && bridge_url.back() == '/') bridge_url.remove_suffix(1);
  return std::string(bridge_url) + "?port=" + std::to_string(port);
}

shell::Result<uint16_t> start_callback_listener(shell::App& app) {
  auto listener = LoopbackListener::bind();
  if (!listener) return shell::err(listener.error());
  const uint16_t port = listener.value().port();
  // std::function needs a copyable job: the task travels in a shared holder.
  auto task = std::make_shared<OAuthCallbackTask>(OAuthCallbackTask{std::move(listener.value()), port, &app});
  app.runtime().spawn_blocking([task] { serve_oauth_callback(std::move(*task)); });
  return port;
}

}  // namespace vantiro::auth
