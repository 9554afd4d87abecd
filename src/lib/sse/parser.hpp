#pragma once
// The event-stream line parser: response body bytes in, dispatched messages out.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/sse/utf8.hpp"

namespace vantiro::sse {

struct SseMessage {
  std::optional<std::string> id;  // none: the block had no "id" line
  std::string event;
  std::string data;
  bool operator==(const SseMessage&) const = default;
};

// {"id", "event", "data"} in this order.
nlohmann::ordered_json to_json(const SseMessage& message);

// Text of one event that may be held before its blank line arrives (the unfinished line and
// the data lines together). A stream that goes past it is ended as a read failure.
inline constexpr size_t kMaxPendingEventBytes = 16u << 20;

class SseParser {
 public:
  using Sink = std::function<void(SseMessage&&)>;

  explicit SseParser(size_t max_pending_bytes = kMaxPendingEventBytes) : max_pending_(max_pending_bytes) {}

  // Decodes one chunk of the body and dispatches every event it completes. False when the
  // pending event outgrew the bound; the parser is then spent.
  bool feed(std::string_view bytes, const Sink& sink);

 private:
  void take_line(std::string_view line, const Sink& sink);
  void dispatch(const Sink& sink);

  size_t max_pending_;
  text::Utf8Decoder decoder_;
  std::string buffer_;   // text not yet ended by a line feed
  size_t scanned_ = 0;   // bytes of `buffer_` known to hold no line feed
  std::string event_ = "message";
  std::optional<std::string> id_;
  std::vector<std::string> data_;
  size_t data_bytes_ = 0;
  bool overflowed_ = false;
};

}  // namespace vantiro::sse
