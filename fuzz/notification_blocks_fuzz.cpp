// libFuzzer target for the notification stream's block reader. The first byte chooses how the
// rest is cut into chunks. While no block outgrows the bound, the events and log lines must not
// depend on the cuts; every text handed out must be valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "lib/sse/utf8.hpp"
#include "notification/block_reader.hpp"

namespace {

using vantiro::notification::BlockReader;
using vantiro::notification::NotificationEvent;

struct Run {
  std::vector<NotificationEvent> events;
  std::vector<std::string> logs;
  bool overflowed = false;
};

Run run(std::string_view body, size_t chunk, size_t bound) {
  BlockReader reader(bound);
  Run out;
  const BlockReader::Sink sink{[&](NotificationEvent&& e) { out.events.push_back(std::move(e)); },
                               [&](const std::string& line) {
                                 if (line.rfind("stream error:", 0) == 0) out.overflowed = true;
                                 out.logs.push_back(line);
                               }};
  for (size_t pos = 0; pos < body.size(); pos += chunk) reader.feed(body.substr(pos, chunk), sink);
  if (reader.buffered() > bound + chunk + 4) std::abort();  // the bound holds after every chunk
  return out;
}

bool valid(const NotificationEvent& e) {
  using vantiro::text::is_valid_utf8;
  return is_valid_utf8(e.notification_id) && is_valid_utf8(e.type) && is_valid_utf8(e.calendar_event_id) &&
         is_valid_utf8(e.title);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 17;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  constexpr size_t kBound = 512;  // small, so that the bound is reached too

  const Run whole = run(body, body.size() + 1, kBound);
  const Run cut = run(body, chunk, kBound);
  if (!whole.overflowed && !cut.overflowed && (whole.events != cut.events || whole.logs != cut.logs)) std::abort();
  for (const auto& e : cut.events) {
    if (!valid(e)) std::abort();
  }
  return 0;
}
