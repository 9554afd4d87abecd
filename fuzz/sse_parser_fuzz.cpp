// libFuzzer target for the event-stream line parser. The first byte chooses how the rest is
// cut into chunks; the messages must not depend on the cuts, and every text the parser hands
// out must be valid UTF-8 (the JSON writer throws on anything else).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "lib/sse/parser.hpp"

namespace {

std::vector<vantiro::sse::SseMessage> run(std::string_view body, size_t chunk, size_t bound, bool& within) {
  vantiro::sse::SseParser parser(bound);
  std::vector<vantiro::sse::SseMessage> out;
  within = true;
  for (size_t pos = 0; pos < body.size() && within; pos += chunk) {
    within = parser.feed(body.substr(pos, chunk), [&](vantiro::sse::SseMessage&& m) { out.push_back(std::move(m)); });
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = 1 + data[0] % 17;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  constexpr size_t kBound = 512;  // small, so that the bound is reached too

  bool whole_ok = false;
  bool cut_ok = false;
  const auto whole = run(body, body.size() + 1, kBound, whole_ok);
  const auto cut = run(body, chunk, kBound, cut_ok);
  // The bound is checked after each chunk: smaller chunks may reach it sooner, never later,
  // and what they dispatched until then is what the whole body dispatches first.
  if (!whole_ok && cut_ok) std::abort();
  if (whole_ok && cut_ok && whole != cut) std::abort();
  if (whole_ok && !cut_ok && (cut.size() > whole.size() || !std::equal(cut.begin(), cut.end(), whole.begin())))
    std::abort();
  for (const auto& m : cut) (void)vantiro::sse::to_json(m).dump();
  return 0;
}
