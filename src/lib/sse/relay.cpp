#include "lib/sse/relay.hpp"

#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "lib/sse/parser.hpp"
#include "lib/sse/request.hpp"

namespace vantiro::sse {

namespace {

using Clock = std::chrono::steady_clock;

// Streams being relayed right now, so that the process can end them before it exits.
class ActiveStreams {
 public:
  void enter() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void leave() {
    std::lock_guard lock(mutex_);
    if (--count_ == 0) idle_.notify_all();
  }
  bool wait_none(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int count_ = 0;
};

ActiveStreams& active_streams() {
  static auto* streams = new ActiveStreams;  // never destroyed: used at exit
  return *streams;
}

// Runs before the TLS library's own exit clean-up (registered after it): a stream thread must
// not be inside a TLS read while that library tears itself down.
void end_streams_at_exit() {
  stop_all_streams();
  active_streams().wait_none(std::chrono::seconds(2));
}

void ensure_curl_initialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atexit(end_streams_at_exit);
  });
}

// A refused event name (a stream id with characters that names may not hold) is ignored:
// the stream goes on.
void emit_event(shell::App& app, const std::string& name, const shell::Json& payload) {
  (void)app.emit(name, payload);
}

class StreamRelay {
 public:
  StreamRelay(shell::App& app, const SseConnectArgs& args, SseStopFlagPtr flag)
      : app_(app), args_(args), flag_(std::move(flag)), prefix_("sse:" + args.stream_id + ":") {}

  ~StreamRelay() {
    flag_->set_waker({});
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    if (headers_) curl_slist_free_all(headers_);
  }

  void run() {
    http::RequestHeaders headers;
    http::add_bearer_header(headers, args_.token);
    headers.add("Accept", "text/event-stream");
    headers.add("Cache-Control", "no-cache");
    if (args_.last_event_id) headers.add("Last-Event-ID", *args_.last_event_id);
    if (headers.error()) return fail_before_open(*headers.error());
    if (args_.url.find('\0') != std::string::npos) return fail_before_open(curl_easy_strerror(CURLE_URL_MALFORMAT));

    ensure_curl_initialised();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) return fail_before_open(curl_easy_strerror(CURLE_FAILED_INIT));
    for (const auto& line : headers.lines()) headers_ = curl_slist_append(headers_, line.c_str());

    error_text_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_URL, args_.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_text_);
    // No time-out: libcurl's default connect limit is replaced by one nobody reaches.
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(INT_MAX));
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &StreamRelay::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &StreamRelay::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_multi_add_handle(multi_, easy_);
    CURLM* multi = multi_;
    flag_->set_waker([multi] { curl_multi_wakeup(multi); });

    const CURLcode result = transfer();
    finish(result);
  }

 private:
  enum class Phase { Requested, Open };

  // Drives the transfer until it ends, the stream is asked to stop while open, or the head
  // does not come within kHeadWaitAfterStop of a stop request.
  CURLcode transfer() {
    std::optional<Clock::time_point> stop_seen;
    for (;;) {
      int running = 0;
      if (CURLMcode mc = curl_multi_perform(multi_, &running); mc != CURLM_OK) {
        std::snprintf(error_text_, sizeof error_text_, "%s", curl_multi_strerror(mc));
        return CURLE_FAILED_INIT;
      }
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg == CURLMSG_DONE) return msg->data.result;
      }
      int wait_ms = 60'000;  // a stop request wakes the wait at once
      if (flag_->stop_requested()) {
        if (phase_ == Phase::Open) {
          stopped_ = true;
          return CURLE_OK;
        }
        if (flag_->stop_at_once()) {
          gave_up_ = true;
          return CURLE_OK;
        }
        const auto now = Clock::now();
        if (!stop_seen) stop_seen = now;
        const auto left_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(*stop_seen + kHeadWaitAfterStop - now).count();
        if (left_ms <= 0) {
          gave_up_ = true;
          return CURLE_OK;
        }
        wait_ms = static_cast<int>(std::min<long long>(left_ms, wait_ms));
      }
      curl_multi_poll(multi_, nullptr, 0, wait_ms, nullptr);
    }
  }

  static size_t on_header(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<StreamRelay*>(self_ptr);
    const size_t length = size * count;
    const std::string_view line(data, length);
    if (line != "\r\n" && line != "\n") return length;
    long code = 0;
    curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) return length;  // an interim head; the real one follows
    if (code == 401) {
      self->refused_ = "SSE_UNAUTHORIZED";
      return 0;
    }
    if (code < 200 || code > 299) {
      self->refused_ = "SSE request failed: " + std::to_string(code) + " " + std::string(http::reason_phrase(code));
      return 0;
    }
    self->phase_ = Phase::Open;
    emit_event(self->app_, self->prefix_ + "open", nullptr);
    return length;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self_ptr) {
    auto* self = static_cast<StreamRelay*>(self_ptr);
    const size_t length = size * count;
    if (self->phase_ != Phase::Open) return 0;
    if (self->flag_->stop_requested()) {
      self->stopped_ = true;  // the chunk is dropped unread
      return 0;
    }
    const bool within_bound = self->parser_.feed(std::string_view(data, length), [self](SseMessage&& message) {
      emit_event(self->app_, self->prefix_ + "message", to_json(message));
    });
    if (!within_bound) {
      self->overflow_ = true;
      return 0;
    }
    return length;
  }

  std::string client_error(CURLcode result) const {
    if (error_text_[0] != '\0') return error_text_;
    return curl_easy_strerror(result);
  }

  void fail_before_open(const std::string& error) {
    SseStreamRegistry::instance().remove(args_.stream_id, flag_);
    emit_event(app_, prefix_ + "error", error);
  }

  void finish(CURLcode result) {
    if (phase_ == Phase::Requested) {
      if (refused_) return fail_before_open(*refused_);
      if (gave_up_) return fail_before_open("request abandoned after a stop request: no response arrived");
      return fail_before_open(client_error(result));
    }
    std::optional<std::string> error;
    if (stopped_ || flag_->stop_requested()) {
      // A stop request drops whatever arrived, a read failure too.
    } else if (overflow_) {
      error = "SSE event larger than " + std::to_string(kMaxPendingEventBytes) + " bytes";
    } else if (result != CURLE_OK) {
      error = client_error(result);
    }
    SseStreamRegistry::instance().remove(args_.stream_id, flag_);
    if (error) emit_event(app_, prefix_ + "error", *error);
    emit_event(app_, prefix_ + "close", nullptr);
  }

  shell::App& app_;
  const SseConnectArgs& args_;
  SseStopFlagPtr flag_;
  const std::string prefix_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  char error_text_[CURL_ERROR_SIZE] = {};
  Phase phase_ = Phase::Requested;
  SseParser parser_;
  std::optional<std::string> refused_;  // status that ends the stream before it opens
  bool stopped_ = false;
  bool gave_up_ = false;
  bool overflow_ = false;
};

}  // namespace

void relay_stream(shell::App& app, const SseConnectArgs& args, const SseStopFlagPtr& flag) {
  struct Counted {
    Counted() { active_streams().enter(); }
    ~Counted() { active_streams().leave(); }
  } counted;
  StreamRelay(app, args, flag).run();
}

void stop_all_streams() { SseStreamRegistry::instance().cancel_all(); }

void start_stream(shell::App& app, SseConnectArgs args, shell::CommandCall call) {
  auto flag = std::make_shared<SseStopFlag>();
  SseStreamRegistry::instance().replace(args.stream_id, flag);
  app.runtime().spawn_blocking([&app, args = std::move(args), flag = std::move(flag), call = std::move(call)] {
    relay_stream(app, args, flag);
    call.resolve(nullptr);
  });
}

}  // namespace vantiro::sse
