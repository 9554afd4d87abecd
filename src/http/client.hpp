#pragma once
// The HTTP(S) client of the event streams and the updater: one GET at a time over HTTP/1.1,
// its body handed on as it arrives, woken from other threads. Built on GIO's sockets, TLS and
// proxy settings. Every request gets a connection of its own, closed when the request is over.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "http/request.hpp"
#include "http/response_reader.hpp"

typedef struct _GMainContext GMainContext;

namespace vantiro::http {

class Client {
 public:
  struct Handlers {
    // The final response head (interim 1xx heads are skipped; followed redirects are not shown).
    std::function<Step(const ResponseHead&)> head;
    // Each piece of the body, in order.
    std::function<Step(std::string_view chunk)> body;
    // At every wake-up of the wait (a `wake()`, progress of the transfer or the end of
    // `wait_ms`), which it may shorten. May be empty.
    std::function<Step(int& wait_ms)> idle;
  };

  // Zero is no limit.
  struct Limits {
    int connect_seconds = 0;
    int stall_seconds = 0;  // longest wait for the next bytes once connected
    int total_seconds = 0;
    int redirects = 0;      // redirects (to http or https) followed before the final response
  };

  struct Outcome {
    enum class Kind {
      Ended,    // the body ended as framed
      Stopped,  // a handler answered Stop
      Failed,   // connecting, sending or reading failed, or the response was malformed or cut short
    };
    Kind kind = Kind::Failed;
    std::string error;
  };

  Client();
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends a GET to `url` (http or https) with `headers` and drives it until it is over. A header
  // the list refused, or a URL that is not a plain http(s) URL, fails before anything is sent.
  Outcome get(const std::string& url, const RequestHeaders& headers, const Handlers& handlers,
              const Limits& limits);
  Outcome get(const std::string& url, const RequestHeaders& headers, const Handlers& handlers) {
    return get(url, headers, handlers, Limits{});
  }

  // Wakes the wait of a running `get` (any thread); its `idle` handler then runs.
  void wake();

 private:
  Outcome get_once(const std::string& url, const RequestHeaders& headers, const Handlers& handlers,
                   const Limits& limits, int64_t deadline_us, std::string* redirect);

  GMainContext* context_ = nullptr;
  int wake_fd_ = -1;
};

// Runs `at_exit` at exit before the libraries' own clean-up (TLS among them): a stream thread
// must not be inside a read then.
void add_exit_hook(void (*at_exit)());

}  // namespace vantiro::http
