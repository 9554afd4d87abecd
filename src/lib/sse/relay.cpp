#include "lib/sse/relay.hpp"

#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "http/client.hpp"
#include "lib/sse/parser.hpp"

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

void register_exit_hook() {
  static std::once_flag once;
  std::call_once(once, [] { http::add_exit_hook(end_streams_at_exit); });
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

  ~StreamRelay() { flag_->set_waker({}); }

  void run() {
    http::RequestHeaders headers;
    http::add_bearer_header(headers, args_.token);
    headers.add("Accept", "text/event-stream");
    headers.add("Cache-Control", "no-cache");
    if (args_.last_event_id) headers.add("Last-Event-ID", *args_.last_event_id);

    register_exit_hook();
    http::Client* client = &client_;
    flag_->set_waker([client] { client->wake(); });
    const http::Client::Outcome outcome = client_.get(
        args_.url, headers,
        {[this](const http::ResponseHead& head) { return on_head(head.status); }, [this](std::string_view chunk) { return on_body(chunk); },
         [this](int& wait_ms) { return on_idle(wait_ms); }});
    finish(outcome);
  }

 private:
  enum class Phase { Requested, Open };
  using Step = http::Step;
  using Kind = http::Client::Outcome::Kind;

  Step on_head(long code) {
    if (code == 401) {
      refused_ = "SSE_UNAUTHORIZED";
      return Step::Stop;
    }
    if (code < 200 || code > 299) {
      refused_ = "SSE request failed: " + std::to_string(code) + " " + std::string(http::reason_phrase(code));
      return Step::Stop;
    }
    phase_ = Phase::Open;
    emit_event(app_, prefix_ + "open", nullptr);
    return Step::Continue;
  }

  Step on_body(std::string_view chunk) {
    if (phase_ != Phase::Open) return Step::Stop;
    if (flag_->stop_requested()) {
      stopped_ = true;  // the chunk is dropped unread
      return Step::Stop;
    }
    const bool within_bound = parser_.feed(chunk, [this](SseMessage&& message) {
      emit_event(app_, prefix_ + "message", to_json(message));
      flag_->note_message();
    });
    if (!within_bound) {
      overflow_ = true;
      return Step::Stop;
    }
    return Step::Continue;
  }

  // A stream asked to stop ends at once when open; while its head is awaited it waits for
  // the head up to kHeadWaitAfterStop (or not at all when asked to stop at once).
  Step on_idle(int& wait_ms) {
    if (!flag_->stop_requested()) return Step::Continue;
    if (phase_ == Phase::Open) {
      stopped_ = true;
      return Step::Stop;
    }
    if (flag_->stop_at_once()) {
      gave_up_ = true;
      return Step::Stop;
    }
    const auto now = Clock::now();
    if (!stop_seen_) stop_seen_ = now;
    const auto left_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(*stop_seen_ + kHeadWaitAfterStop - now).count();
    if (left_ms <= 0) {
      gave_up_ = true;
      return Step::Stop;
    }
    wait_ms = static_cast<int>(std::min<long long>(left_ms, wait_ms));
    return Step::Continue;
  }

  void fail_before_open(const std::string& error) {
    SseStreamRegistry::instance().remove(args_.stream_id, flag_);
    emit_event(app_, prefix_ + "error", error);
  }

  void finish(const http::Client::Outcome& outcome) {
    if (phase_ == Phase::Requested) {
      if (refused_) return fail_before_open(*refused_);
      if (gave_up_) return fail_before_open("request abandoned after a stop request: no response arrived");
      return fail_before_open(outcome.kind == Kind::Failed ? outcome.error : std::string("stream ended before its head"));
    }
    std::optional<std::string> error;
    if (stopped_ || flag_->stop_requested()) {
      // A stop request drops whatever arrived, a read failure too.
    } else if (overflow_) {
      error = "SSE event larger than " + std::to_string(kMaxPendingEventBytes) + " bytes";
    } else if (outcome.kind == Kind::Failed) {
      error = outcome.error;
    }
    SseStreamRegistry::instance().remove(args_.stream_id, flag_);
    if (error) emit_event(app_, prefix_ + "error", *error);
    emit_event(app_, prefix_ + "close", nullptr);
  }

  shell::App& app_;
  const SseConnectArgs& args_;
  SseStopFlagPtr flag_;
  const std::string prefix_;
  http::Client client_;
  Phase phase_ = Phase::Requested;
  SseParser parser_;
  std::optional<Clock::time_point> stop_seen_;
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

// The service's live transcript streams: /live-session/<id>/stream/transcript.
bool is_live_transcript(const std::string& url) {
  const std::string path = url.substr(0, url.find_first_of("?#"));
  return path.find("/live-session/") != std::string::npos && path.ends_with("/stream/transcript");
}

void start_stream(shell::App& app, SseConnectArgs args, shell::CommandCall call) {
  auto flag = std::make_shared<SseStopFlag>(is_live_transcript(args.url));
  SseStreamRegistry::instance().replace(args.stream_id, flag);
  app.runtime().spawn_blocking([&app, args = std::move(args), flag = std::move(flag), call = std::move(call)] {
    relay_stream(app, args, flag);
    call.resolve(nullptr);
  });
}

}  // namespace vantiro::sse
