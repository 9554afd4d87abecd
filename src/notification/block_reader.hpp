#pragma once
// The notification stream's event blocks: body bytes in, `NotificationEvent`s out.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "lib/sse/utf8.hpp"

namespace vantiro::notification {

struct NotificationEvent {
  std::string notification_id;
  std::string type;
  std::string calendar_event_id;
  std::string title;
  bool operator==(const NotificationEvent&) const = default;
};

// Reads a payload: one JSON object whose members `notificationId`, `type`, `calendarEventId`
// and `title` are each given once, as strings (other members are skipped), with nothing but
// JSON white space around it. Answers the event, or the reason it is unreadable.
std::variant<NotificationEvent, std::string> read_notification_event(std::string_view payload);

// The largest block held while its separator has not arrived; past it the text is dropped.
inline constexpr size_t kMaxBlockBytes = 1u << 20;

// Splits the decoded body into blocks at a blank line (line feeds, or carriage return and line
// feed, in any mix) and reads each block's first "data: " line as an event. A character whose
// bytes arrive in two chunks is decoded whole.
class BlockReader {
 public:
  struct Sink {
    std::function<void(NotificationEvent&&)> event;
    // A line for the log: "bad event payload: ..." or "stream error: ..." (without the tag).
    std::function<void(const std::string&)> log;
  };

  explicit BlockReader(size_t max_block_bytes = kMaxBlockBytes) : max_block_(max_block_bytes) {}

  // Decodes one chunk and handles every block it completes, in order.
  void feed(std::string_view bytes, const Sink& sink);

  // Text held for a block not yet complete (for tests and the memory figures).
  size_t buffered() const { return buffer_.size(); }

 private:
  void take_block(std::string_view block, const Sink& sink);
  // The end of the first separator at or after `from` and the block's length; false when none.
  bool find_separator(size_t from, size_t& block_end, size_t& separator_end) const;

  size_t max_block_;
  text::Utf8Decoder decoder_;
  std::string buffer_;
  size_t scanned_ = 0;     // bytes of `buffer_` known to start no separator
  bool skipping_ = false;  // dropping an oversized block up to its separator
};

}  // namespace vantiro::notification
