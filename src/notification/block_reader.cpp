/*
 * Turns body bytes into notification events. `feed` decodes each chunk into `buffer_`, cuts out
 * the blocks that a blank line ends, and passes them to `take_block`, which picks the payload line
 * and has `read_notification_event` parse it. The JSON is read through parser callbacks rather
 * than into a document, so a repeated member can be refused instead of overwritten. Between calls,
 * `scanned_` saves searching old text again and `skipping_` marks the rest of an oversized block.
 */
#include "notification/block_reader.hpp"

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

namespace vantiro::notification {

namespace {

// The order matters: a name's index here is also its slot in `values_`, and `result` fills the
// fields of `NotificationEvent` by position.
constexpr std::array<std::string_view, 4> kMembers{"notificationId", "type", "calendarEventId", "title"};

// Builds the event from the parser's calls, refusing anything but the four strings once each.
class EventReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return scalar("null"); }
  bool boolean(bool) override { return scalar("a boolean"); }
  bool number_integer(number_integer_t) override { return scalar("a number"); }
  bool number_unsigned(number_unsigned_t) override { return scalar("a number"); }
  bool number_float(number_float_t, const string_t&) override { return scalar("a number"); }
  bool binary(binary_t&) override { return scalar("binary data"); }
  bool string(string_t& value) override {
    if (depth_ == 0) return fail("expected a JSON object, found a string");
    // Only strings directly inside the outer object count. For {"x":{"title":"a"},"title":"b"} the
    // inner string arrives at depth 2 and is skipped, so the title is "b".
    if (depth_ == 1 && member_) {
      std::optional<std::string>& slot = values_[*member_];
      if (slot) return fail("duplicate member `" + std::string(kMembers[*member_]) + "`");
      slot = std::move(value);
      member_.reset();
    }
    return true;
  }
  bool start_object(std::size_t) override { return container("an object"); }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return container("an array"); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    // Names inside nested values are ignored, even when they match a known member.
    if (depth_ != 1) return true;
    // An unknown name leaves `member_` empty, which is what makes its value, of whatever type, be
    // skipped.
    member_.reset();
    for (size_t i = 0; i < kMembers.size(); ++i) {
      if (name == kMembers[i]) member_ = i;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // "[json.exception.parse_error.101] parse error at line 1, column 3: ..." without the tag.
    std::string_view what = e.what();
    // `rfind` with position 0 tests for a prefix, so other texts that contain "] " stay whole.
    if (const size_t end = what.find("] "); what.rfind("[json.exception.", 0) == 0 && end != std::string_view::npos) {
      what.remove_prefix(end + 2);
    }
    // An earlier reason wins over the parser's own text.
    if (error_.empty()) error_ = what;
    return false;
  }

  std::variant<NotificationEvent, std::string> result() {
    // An error outranks the members already collected; otherwise the first absent one in
    // `kMembers` order is named.
    if (!error_.empty()) return error_;
    for (size_t i = 0; i < kMembers.size(); ++i) {
      if (!values_[i]) return "missing member `" + std::string(kMembers[i]) + "`";
    }
    return NotificationEvent{std::move(*values_[0]), std::move(*values_[1]), std::move(*values_[2]),
                             std::move(*values_[3])};
  }

 private:
  bool scalar(const char* found) {
    if (depth_ == 0) return fail(std::string("expected a JSON object, found ") + found);
    if (depth_ == 1 && member_) return mistyped(found);
    return true;
  }
  bool container(const char* found) {
    // Only an object may open at depth 0. Returning false from a callback stops the parser.
    if (depth_ == 0 && std::string_view(found) != "an object") {
      return fail(std::string("expected a JSON object, found ") + found);
    }
    if (depth_ == 1 && member_) return mistyped(found);
    ++depth_;
    return true;
  }
  bool mistyped(const char* found) {
    return fail("invalid type of `" + std::string(kMembers[*member_]) + "`: expected a string, found " + found);
  }
  bool fail(std::string error) {
    error_ = std::move(error);
    return false;
  }

  int depth_ = 0;
  std::optional<size_t> member_;  // the known member whose value comes next
  std::array<std::optional<std::string>, 4> values_;
  std::string error_;
};

}  // namespace

std::variant<NotificationEvent, std::string> read_notification_event(std::string_view payload) {
  EventReader reader;
  // The last argument makes parsing strict: text after the object, other than white space, is an
  // error.
  const bool ok = nlohmann::json::sax_parse(payload, &reader, nlohmann::json::input_format_t::json, true);
  std::variant<NotificationEvent, std::string> result = reader.result();
  // Guards against a failed parse that left all four members filled but no reason.
  if (!ok && std::holds_alternative<NotificationEvent>(result)) return std::string("unreadable payload");
  return result;
}

// Matches "\n\n" or "\n\r\n" from each line feed. In "data: x\r\n\r\n" the first line feed is at
// 8, so `block_end` is 8 and `separator_end` 11; the block keeps its final carriage return.
bool BlockReader::find_separator(size_t from, size_t& block_end, size_t& separator_end) const {
  for (size_t lf = buffer_.find('\n', from); lf != std::string::npos; lf = buffer_.find('\n', lf + 1)) {
    if (lf + 1 < buffer_.size() && buffer_[lf + 1] == '\n') {
      block_end = lf;
      separator_end = lf + 2;
      return true;
    }
    if (lf + 2 < buffer_.size() && buffer_[lf + 1] == '\r' && buffer_[lf + 2] == '\n') {
      block_end = lf;
      separator_end = lf + 3;
      return true;
    }
  }
  return false;
}

void BlockReader::feed(std::string_view bytes, const Sink& sink) {
  decoder_.decode(bytes, buffer_);
  size_t start = 0;
  size_t block_end = 0;
  size_t separator_end = 0;
  // The first search resumes at `scanned_`; later ones start after the separator just found.
  while (find_separator(std::max(start, scanned_), block_end, separator_end)) {
    if (skipping_) {
      skipping_ = false;  // the oversized block ends here; what follows is read again
    } else {
      // The view points into `buffer_`, so the erase waits until the loop ends, and a sink must
      // not feed this same reader.
      take_block(std::string_view(buffer_).substr(start, block_end - start), sink);
    }
    start = separator_end;
  }
  buffer_.erase(0, start);
  // A separator may still begin in the last two characters (a line feed, a carriage return).
  scanned_ = buffer_.size() > 2 ? buffer_.size() - 2 : 0;

  // While skipping, at most two characters are kept, enough to recognise a separator split between
  // chunks.
  if (skipping_) {
    buffer_.erase(0, scanned_);
    // The limit applies only to text still waiting for its separator; a larger block that is
    // completed within this call has already been handled.
    scanned_ = 0;
  } else if (buffer_.size() > max_block_) {
    sink.log("stream error: event block larger than " + std::to_string(max_block_) + " bytes; dropped");
    buffer_.erase(0, scanned_);
    buffer_.shrink_to_fit();
    scanned_ = 0;
    skipping_ = true;
  }
}

void BlockReader::take_block(std::string_view block, const Sink& sink) {
  std::optional<std::string_view> payload;
  while (!payload) {
    const size_t lf = block.find('\n');
    std::string_view line = block.substr(0, lf);
    // A block's last line has no line feed and keeps its carriage return, which the JSON parser
    // accepts as white space.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The space is required: a "data:" line without it is passed over.
    if (line.substr(0, 6) == "data: ") payload = line.substr(6);
    if (lf == std::string_view::npos) break;
    block.remove_prefix(lf + 1);
  }
  if (!payload) return;  // no "data: " line
  auto event = read_notification_event(*payload);
  if (auto* error = std::get_if<std::string>(&event)) {
    sink.log("bad event payload: " + *error);
    return;
  }
  sink.event(std::get<NotificationEvent>(std::move(event)));
}

}  // namespace vantiro::notification
