// libFuzzer target for the HTTP response reader. The first byte chooses how the rest is cut
// into pieces; what the reader makes of a response must not depend on the cuts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/response_reader.hpp"

namespace {

struct Read {
  vantiro::http::ResponseReader::Progress progress;
  long status = -1;
  std::string body;
  bool operator==(const Read&) const = default;
};

Read run(std::string_view bytes, size_t piece) {
  Read r{vantiro::http::ResponseReader::Progress::More};
  vantiro::http::ResponseReader reader({[&](const vantiro::http::ResponseHead& h) {
                                          r.status = h.status;
                                          return vantiro::http::Step::Continue;
                                        },
                                        [&](std::string_view d) {
                                          r.body.append(d);
                                          return vantiro::http::Step::Continue;
                                        }});
  for (size_t at = 0; at < bytes.size() && r.progress == vantiro::http::ResponseReader::Progress::More; at += piece)
    r.progress = reader.feed(bytes.substr(at, piece));
  if (r.progress == vantiro::http::ResponseReader::Progress::More) r.progress = reader.end();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Read whole = run(bytes, bytes.size() + 1);
  const Read cut = run(bytes, piece);
  // A failure found in the middle of a piece still hands on the bytes before it: compare
  // the outcome and the head always, the body when both read it to the end.
  if (whole.progress != cut.progress || whole.status != cut.status) std::abort();
  if (whole.progress != vantiro::http::ResponseReader::Progress::Failed && whole.body != cut.body) std::abort();
  return 0;
}
