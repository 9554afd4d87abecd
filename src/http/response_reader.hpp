#pragma once
// Reads an HTTP/1.x response to a GET from the bytes of its connection, in pieces of any size:
// the status line and header fields, then the body as framed (Content-Length, chunked, or up to
// the end of the connection). A body cut short is a failure, never a normal end: a chunked body
// ends only with its last chunk, a sized one only with its last byte.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantiro::http {

// What a handler asks of the transfer.
enum class Step { Continue, Stop };

struct ResponseHead {
  long status = 0;
  std::optional<uint64_t> content_length;  // when the body is framed by one
  std::string location;                    // the Location field, when sent
};

class ResponseReader {
 public:
  enum class Progress {
    More,     // the response goes on
    Done,     // the response ended as framed; later bytes are not read
    Stopped,  // a handler answered Stop
    Failed,   // malformed or cut short; see `error()`
  };

  struct Handlers {
    // The final head (interim 1xx heads are skipped).
    std::function<Step(const ResponseHead&)> head;
    // Each piece of the body, in order, without its framing.
    std::function<Step(std::string_view)> body;
  };

  explicit ResponseReader(Handlers handlers) : handlers_(std::move(handlers)) {}

  // The next bytes of the connection.
  Progress feed(std::string_view data);
  // The connection ended (no more bytes).
  Progress end();

  const std::string& error() const { return error_; }
  // Whether the final head has been read.
  bool has_head() const { return has_head_; }

 private:
  enum class Phase { Head, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Sized, UntilClose, Over };

  Progress fail(std::string text);
  Progress finish_head();
  Progress header_line(std::string_view line);
  Progress chunk_size_line(std::string_view line);
  Progress trailer_line(std::string_view line);
  Progress deliver(std::string_view data);
  // Takes one line (without its CR LF) from `data` into `line_`; false while it is incomplete.
  bool take_line(std::string_view& data, size_t limit, bool& too_long);
  // The next whole line, taken out of `line_`; none while it is incomplete.
  std::optional<std::string> next_line(std::string_view& data, size_t limit, bool& too_long);
  // Hands on up to `left_` bytes of `data`, counting them off.
  Progress deliver_counted(std::string_view& data);

  Handlers handlers_;
  Phase phase_ = Phase::Head;
  Progress over_ = Progress::More;
  std::string line_;
  size_t head_bytes_ = 0;
  bool status_seen_ = false;
  bool has_head_ = false;
  bool any_bytes_ = false;
  ResponseHead head_;
  bool chunked_ = false;
  bool other_coding_ = false;
  std::optional<uint64_t> length_;
  uint64_t left_ = 0;
  std::string error_;
};

}  // namespace vantiro::http
