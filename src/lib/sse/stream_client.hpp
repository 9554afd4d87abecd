#pragma once
// The HTTP client of the event streams: one GET at a time whose body is read as it arrives,
// with no time-out, woken from other threads. One client keeps its connection handle across
// requests, so a reconnection reuses what libcurl keeps of the last one.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <curl/curl.h>

#include "lib/sse/request.hpp"

namespace vantiro::http {

class StreamClient {
 public:
  // What a handler asks of the transfer.
  enum class Step { Continue, Stop };

  struct Handlers {
    // The final response head (interim 1xx heads are skipped), by its status code.
    std::function<Step(long status)> head;
    // Each chunk of the body, in order.
    std::function<Step(std::string_view chunk)> body;
    // At every wake-up of the wait (a `wake()` or the end of `wait_ms`), which it may shorten.
    std::function<Step(int& wait_ms)> idle;
  };

  struct Outcome {
    enum class Kind {
      Ended,    // the body ended normally
      Stopped,  // a handler answered Stop
      Failed,   // sending or reading failed; `error` is libcurl's description
    };
    Kind kind = Kind::Failed;
    std::string error;
  };

  StreamClient();
  ~StreamClient();
  StreamClient(const StreamClient&) = delete;
  StreamClient& operator=(const StreamClient&) = delete;

  // Sends a GET to `url` with `headers` and drives it until it is over. A header the list
  // refused, or a URL with a NUL byte, fails before anything is sent.
  Outcome get(const std::string& url, const RequestHeaders& headers, const Handlers& handlers);

  // Wakes the wait of a running `get` (any thread); its `idle` handler then runs.
  void wake();

 private:
  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  std::mutex wake_mutex_;
  bool in_transfer_ = false;
  const Handlers* handlers_ = nullptr;
  bool stopped_ = false;
  char error_text_[CURL_ERROR_SIZE] = {};
};

// Sets up libcurl once per process; `at_exit` runs before libcurl's own clean-up at exit.
void ensure_curl_initialised();
void add_curl_exit_hook(void (*at_exit)());

}  // namespace vantiro::http
