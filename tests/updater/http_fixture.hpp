/*
 * One background thread accepts connections and answers them strictly one after another, one
 * request per connection. The test thread swaps routes and reads back the recorded Range headers
 * while that thread runs, so both maps share one mutex. A request works on its own copy of the
 * route, so a later set() affects the next request and not the one in progress.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: serves byte strings by path,
// honours "Range: bytes=N-" when asked to, and can cut a body short.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantiro_test {

struct Route {
  int status = 200;
  std::string body;
  bool ranges = true;       // answer 206 to a range request
  // Content-Length still announces the whole body, so the client can tell that the answer was cut.
  size_t cut_after = SIZE_MAX;  // close the connection after this many body bytes (once)
};

class HttpFixture {
 public:
  HttpFixture() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the kernel picks a free one; getsockname reads it back for url().
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HttpFixture() {
    // Set before the socket is shut down: the shutdown makes the blocked accept fail, and serve()
    // then leaves its loop only if it sees the flag. Joining earlier would wait forever.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void set(const std::string& path, Route r) {
    std::lock_guard l(mu_);
    routes_[path] = std::move(r);
  }
  // The Range header of each request to `path`, in order ("" for none).
  std::vector<std::string> ranges(const std::string& path) {
    std::lock_guard l(mu_);
    return seen_[path];
  }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        if (stop_) return;
        continue;
      }
      handle(c);
      ::close(c);
    }
  }
  void handle(int c) {
    std::string req;
    char buf[4096];
    while (req.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      req.append(buf, size_t(n));
    }
    std::string path = req.substr(req.find(' ') + 1);
    path = path.substr(0, path.find(' '));
    std::string range;
    // 13 is the length of "Range: bytes=", so "Range: bytes=100000-" is recorded as "100000-".
    if (auto p = req.find("Range: bytes="); p != std::string::npos) range = req.substr(p + 13, req.find("\r\n", p) - p - 13);
    Route r;
    {
      std::lock_guard l(mu_);
      seen_[path].push_back(range);
      auto it = routes_.find(path);
      if (it == routes_.end()) r.status = 404;
      else {
        r = it->second;
        it->second.cut_after = SIZE_MAX;  // cut once
      }
    }
    size_t from = 0;
    int status = r.status;
    if (!range.empty() && r.ranges && status == 200) {
      from = std::stoul(range.substr(0, range.find('-')));
      // With a 200000-byte body, "100000-" gives 206 and "bytes 100000-199999/200000"; a start of
      // 200000 or more gives 416 and no body.
      status = from < r.body.size() ? 206 : 416;
    }
    std::string body = status == 416 ? std::string() : r.body.substr(std::min(from, r.body.size()));
    std::string head = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n";
    if (status == 206)
      head += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(r.body.size() - 1) + "/" +
              std::to_string(r.body.size()) + "\r\n";
    head += "\r\n";
    send_all(c, head);
    send_all(c, body.substr(0, std::min(body.size(), r.cut_after)));
  }
  static void send_all(int c, const std::string& s) {
    for (size_t off = 0; off < s.size();) {
      ssize_t n = ::send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += size_t(n);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::map<std::string, Route> routes_;
  std::map<std::string, std::vector<std::string>> seen_;
};

}  // namespace vantiro_test
