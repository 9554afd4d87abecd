/*
 * Elects one process as the running instance and passes the arguments of later launches to it.
 * claim() tries a file lock: the winner gets a listener thread on the socket, a loser gets the
 * socket path to give to hand_over(). The sender writes a JSON object and shuts down its writing
 * side; the listener replies "ok" and runs the callback. The lock decides who is the instance, so
 * it is taken before the socket file is touched and released after that file is removed.
 */
#include "shell/services/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace shell::services {
namespace {

// 1 MiB. read_to_end checks the limit after appending, so its buffer can pass it by up to one
// 4096-byte chunk.
constexpr size_t kMaxMessage = 1 << 20;

std::string errno_text() { return std::strerror(errno); }

Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating NUL must fit too: with the 108-byte sun_path of Linux, 107 bytes pass and 108
  // are refused.
  if (path.native().size() >= sizeof addr.sun_path) return err("socket path too long: " + path.string());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
}

void set_timeouts(int fd, int ms) {
  // The limits hold for each recv or send call, not for the whole exchange. 2500 ms would become 2
  // s and 500000 µs.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    ssize_t n = send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Everything up to the peer's end of writing; false on error, time-out or too much.
bool read_to_end(int fd, std::string& out, size_t limit) {
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > limit) return false;
  }
}

}  // namespace

// ---------------------------------------------------------------- the running instance

InstanceListener::InstanceListener(int lock_fd, int listen_fd, fs::path socket, std::function<void(Handover)> on_handover)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)), on_handover_(std::move(on_handover)) {
  if (pipe2(stop_pipe_, O_CLOEXEC) != 0) stop_pipe_[0] = stop_pipe_[1] = -1;
  // Started last, because run() uses the descriptors and the stop pipe set up before it.
  thread_ = std::thread([this] { run(); });
}

InstanceListener::~InstanceListener() {
  if (stop_pipe_[1] >= 0) {
    char c = 1;
    (void)!write(stop_pipe_[1], &c, 1);
  }
  // Joining first lets a hand-over in progress finish and keeps run() from polling closed
  // descriptors. The destructor must therefore not run on the listener's own thread, for instance
  // from the callback.
  if (thread_.joinable()) thread_.join();
  close(listen_fd_);
  // Done while the lock is still held; after its release a new instance could have bound its own
  // socket at this path.
  unlink(socket_.c_str());
  for (int fd : stop_pipe_)
    if (fd >= 0) close(fd);
  close(lock_fd_);  // releases the instance last
}

void InstanceListener::run() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // Without a stop pipe only the first entry is polled, and fds[1].revents keeps its initial 0.
    int n = poll(fds, stop_pipe_[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are served one at a time; others wait in the listen backlog.
    serve(fd);
    close(fd);
  }
}

void InstanceListener::serve(int fd) {
  ucred peer{};
  socklen_t len = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
    std::fprintf(stderr, "[single-instance] refused a connection from another user\n");
    return;
  }
  set_timeouts(fd, 2000);
  std::string msg;
  if (!read_to_end(fd, msg, kMaxMessage)) return;
  // With exceptions off, bad JSON gives a discarded value, which fails the is_object() test below.
  Json j = Json::parse(msg, nullptr, false);
  Handover h;
  if (!j.is_object() || !j.contains("args") || !j["args"].is_array()) {
    std::fprintf(stderr, "[single-instance] ignored a malformed hand-over\n");
    return;
  }
  // Entries that are not strings are skipped: ["a", 1, "b"] gives "a" and "b".
  for (const auto& a : j["args"])
    if (a.is_string()) h.args.push_back(a.get<std::string>());
  if (j.contains("cwd") && j["cwd"].is_string()) h.cwd = j["cwd"].get<std::string>();
  write_all(fd, "ok\n");
  // The sender reads until this end closes, which run() does after the callback returns, so the
  // callback has to finish within the sender's 3000 ms receive limit.
  on_handover_(std::move(h));
}

Result<InstanceClaim> InstanceClaim::claim(const fs::path& dir, const std::string& name,
                                           std::function<void(Handover)> on_handover) {
  const fs::path lock_path = dir / (name + ".lock");
  const fs::path socket = dir / (name + ".sock");
  auto addr = socket_address(socket);
  if (!addr) return Error{addr.error()};

  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) return err("cannot open " + lock_path.string() + ": " + errno_text());
  // The kernel drops this lock when its holder dies, so a leftover lock file blocks nobody and is
  // never deleted.
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved because close() may change errno.
    int e = errno;
    close(lock_fd);
    if (e != EWOULDBLOCK) return err("cannot lock " + lock_path.string() + ": " + std::strerror(e));
    InstanceClaim c;
    c.socket = socket;
    return c;
  }

  // This process is the instance: whatever socket is there belongs to a dead one.
  unlink(socket.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    close(lock_fd);
    return err("cannot create a socket: " + errno_text());
  }
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr.value()), sizeof(sockaddr_un)) != 0 || listen(fd, 16) != 0) {
    std::string m = "cannot listen on " + socket.string() + ": " + errno_text();
    close(fd);
    close(lock_fd);
    return err(m);
  }
  chmod(socket.c_str(), 0600);
  InstanceClaim c;
  // The listener now owns both descriptors. Its constructor is private and open to this friend
  // struct, which make_unique could not use.
  c.primary.reset(new InstanceListener(lock_fd, fd, socket, std::move(on_handover)));
  return c;
}

// ---------------------------------------------------------------- a later launch

Result<void> hand_over(const fs::path& socket, const Handover& h, std::chrono::milliseconds timeout) {
  auto addr = socket_address(socket);
  if (!addr) return Error{addr.error()};
  const std::string msg = Json{{"args", h.args}, {"cwd", h.cwd}}.dump();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string last = "no instance answered";
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return err("cannot create a socket: " + errno_text());
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr.value()), sizeof(sockaddr_un)) == 0) {
      set_timeouts(fd, 3000);
      std::string reply;
      // The shutdown marks the end of the message; without it serve() would keep reading until its
      // time-out and drop the hand-over.
      bool sent = write_all(fd, msg) && shutdown(fd, SHUT_WR) == 0;
      bool acked = sent && read_to_end(fd, reply, 64) && reply.rfind("ok", 0) == 0;
      close(fd);
      if (acked) return {};
      // Only connecting is retried. Once data was sent, a second attempt could deliver the same
      // launch twice.
      return err("the running instance did not acknowledge the hand-over");
    }
    last = "cannot connect to " + socket.string() + ": " + errno_text();
    close(fd);
    // Tested after an attempt, so even a zero timeout tries once.
    if (std::chrono::steady_clock::now() >= deadline) return err(last);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace shell::services
