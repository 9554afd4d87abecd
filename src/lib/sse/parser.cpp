/*
 * Turns body chunks, cut at any byte, into whole event messages. feed decodes a chunk onto the
 * text left from the last one and hands each finished line to take_line, which gathers fields
 * until an empty line makes dispatch call the sink and reset them. Nothing is locked, so a parser
 * takes one stream's chunks in order.
 */
#include "lib/sse/parser.hpp"

namespace vantiro::sse {

nlohmann::ordered_json to_json(const SseMessage& message) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = message.id ? nlohmann::ordered_json(*message.id) : nlohmann::ordered_json(nullptr);
  json["event"] = message.event;
  json["data"] = message.data;
  return json;
}

bool SseParser::feed(std::string_view bytes, const Sink& sink) {
  if (overflowed_) return false;
  decoder_.decode(bytes, buffer_);
  size_t start = 0;
  for (;;) {
    const size_t lf = buffer_.find('\n', std::max(start, scanned_));
    if (lf == std::string::npos) break;
    std::string_view line(buffer_.data() + start, lf - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    take_line(line, sink);
    start = lf + 1;
  }
  buffer_.erase(0, start);
  // The tail holds no line feed, so with "data: a" left over the next search starts at offset 7
  // instead of rereading it.
  scanned_ = buffer_.size();
  // Events completed by this chunk have already reached the sink; only what is still pending
  // counts towards the bound.
  if (buffer_.size() + data_bytes_ > max_pending_) {
    overflowed_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
    data_.clear();
    return false;
  }
  return true;
}

void SseParser::take_line(std::string_view line, const Sink& sink) {
  if (line.empty()) {
    dispatch(sink);
    return;
  }
  if (line.front() == ':') return;  // comment
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;  // not a field
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = text::trim_leading_space(line.substr(colon + 1));
  if (name == "data") {
    data_.emplace_back(value);
    // The extra byte stands for the line feed dispatch puts between lines, and makes empty data
    // lines count too.
    data_bytes_ += value.size() + 1;
  } else if (name == "event") {
    event_.assign(value);
  } else if (name == "id") {
    id_.emplace(value);
  }
}

void SseParser::dispatch(const Sink& sink) {
  // A block without data lines sends nothing, yet its event name and id are still reset below.
  if (!data_.empty()) {
    SseMessage message{std::move(id_), std::move(event_), {}};
    message.data.reserve(data_bytes_);
    for (size_t i = 0; i < data_.size(); ++i) {
      if (i) message.data.push_back('\n');
      message.data += data_[i];
    }
    sink(std::move(message));
  }
  event_ = "message";
  id_.reset();
  data_.clear();
  data_bytes_ = 0;
}

}  // namespace vantiro::sse
