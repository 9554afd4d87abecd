/*
 * Parses an HTTP/1.x response from pieces cut at arbitrary places and passes its head and body to
 * the handlers. `feed` runs a state machine: after the head, the body is read as chunks with
 * trailers, by a known length, or until the connection closes. An unfinished line waits in `line_`
 * and the bytes still due in `left_`, so the next piece continues where the last one stopped. The
 * caller reports the close of the connection with `end`, which decides whether the response was
 * complete. Once the phase is Over, both methods repeat the result kept in `over_`.
 */
#include "http/response_reader.hpp"

#include <algorithm>
#include <cctype>

namespace vantiro::http {

namespace {

constexpr size_t kMaxHeadBytes = 64 * 1024;     // status line and fields, interim heads included
constexpr size_t kMaxChunkLineBytes = 4 * 1024;  // a chunk size with its extensions
constexpr size_t kMaxTrailerBytes = 64 * 1024;

// The characters allowed in a field name. The parameter is unsigned because std::isalnum is
// undefined for negative values, and the view leaves out the literal's terminator, so a NUL byte
// does not match.
bool token_char(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal takes no end for `b` and would read past a
  // shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A decimal length of at most 19 digits (fits in 64 bits).
std::optional<uint64_t> decimal(std::string_view s) {
  // Nineteen nines are below 2^64, so the sum cannot overflow. An empty text, a sign or an inner
  // blank is refused.
  if (s.empty() || s.size() > 19) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
  }
  return v;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Makes the failure final: the phase becomes Over, and later calls return Failed again.
ResponseReader::Progress ResponseReader::fail(std::string text) {
  error_ = std::move(text);
  phase_ = Phase::Over;
  return over_ = Progress::Failed;
}

// Returns true once a whole line is in `line_`. False has two meanings: either all the data was
// stored and the line goes on in the next piece, or `too_long` is set and nothing was taken. The
// limit counts a CR but not the LF.
bool ResponseReader::take_line(std::string_view& data, size_t limit, bool& too_long) {
  const size_t lf = data.find('\n');
  const size_t take = lf == std::string_view::npos ? data.size() : lf;
  if (line_.size() + take > limit) {
    too_long = true;
    return false;
  }
  line_.append(data.substr(0, take));
  if (lf == std::string_view::npos) {
    data = {};
    return false;
  }
  data.remove_prefix(lf + 1);
  // The CR is removed only when the line is complete, so it may arrive in an earlier piece than
  // its LF. A bare LF also ends a line.
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  return true;
}

ResponseReader::Progress ResponseReader::header_line(std::string_view line) {
  if (!status_seen_) {
    // "HTTP/1.x NNN[ reason]"
    if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || !std::isdigit(static_cast<unsigned char>(line[7])) ||
        line[8] != ' ' || (line.size() > 12 && line[12] != ' '))
      return fail("malformed response: the status line is not HTTP/1.x");
    // The code stands at positions 9 to 11, as in "HTTP/1.1 200 OK"; the shortest line accepted,
    // without a reason, has 12 characters.
    long code = 0;
    for (size_t i = 9; i < 12; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) return fail("malformed response: bad status code");
      code = code * 10 + (line[i] - '0');
    }
    if (code < 100) return fail("malformed response: bad status code");
    status_seen_ = true;
    // Each status line starts afresh, so that a length or coding from an interim head does not
    // frame the final response.
    head_ = ResponseHead{code, std::nullopt, {}};
    chunked_ = other_coding_ = false;
    length_.reset();
    return Progress::More;
  }
  // `front` needs a character: `feed` sends empty lines to finish_head or skips them, never here.
  if (line.front() == ' ' || line.front() == '\t') return fail("malformed response: folded header field");
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return fail("malformed response: bad header field");
  const std::string_view name = line.substr(0, colon);
  if (!std::all_of(name.begin(), name.end(), [](char c) { return token_char(static_cast<unsigned char>(c)); }))
    return fail("malformed response: bad header field name");
  const std::string_view value = trim(line.substr(colon + 1));
  if (same_name(name, "Content-Length")) {
    // One length, possibly repeated ("5, 5"); differing lengths are refused.
    for (std::string_view rest = value;;) {
      const size_t comma = rest.find(',');
      const auto n = decimal(trim(rest.substr(0, comma)));
      // `length_` outlives this line, so repeated Content-Length fields must agree too. "5, 6"
      // fails, and so does "5,", whose second item is empty.
      if (!n || (length_ && *length_ != *n)) return fail("malformed response: bad Content-Length");
      length_ = n;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (same_name(name, "Transfer-Encoding")) {
    // The last coding decides the framing; any coding but a final "chunked" runs to the end.
    for (std::string_view rest = value; !rest.empty();) {
      const size_t comma = rest.find(',');
      const std::string_view coding = trim(rest.substr(0, comma));
      if (!coding.empty()) {
        // "gzip, chunked" ends with only `chunked_` set, "chunked, gzip" with only
        // `other_coding_`. The flags carry over to a repeated field, which continues the list.
        chunked_ = same_name(coding, "chunked");
        other_coding_ = other_coding_ || !chunked_;
        if (chunked_) other_coding_ = false;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (same_name(name, "Location")) {
    head_.location = std::string(value);
  }
  return Progress::More;
}

ResponseReader::Progress ResponseReader::finish_head() {
  // Lets the line after an interim head be read as a new status line. The byte count is not reset,
  // so interim heads use up the same bound.
  status_seen_ = false;
  const long code = head_.status;
  // 101 is treated as final, since no further head follows it.
  if (code < 200 && code != 101) return Progress::More;  // an interim head; the final one follows
  has_head_ = true;
  const bool framed_by_coding = chunked_ || other_coding_;
  // A transfer coding overrides Content-Length, so the handler is then given no length.
  if (!framed_by_coding) head_.content_length = length_;
  const bool no_body = code == 204 || code == 304;
  if (no_body) head_.content_length = 0;
  if (handlers_.head && handlers_.head(head_) == Step::Stop) {
    phase_ = Phase::Over;
    return over_ = Progress::Stopped;
  }
  // Nothing more is due, so the response ends here without waiting for the server to close the
  // connection.
  if (no_body || (!framed_by_coding && length_ && *length_ == 0)) {
    phase_ = Phase::Over;
    return over_ = Progress::Done;
  }
  if (chunked_) {
    phase_ = Phase::ChunkSize;
  } else if (!other_coding_ && length_) {
    phase_ = Phase::Sized;
    left_ = *length_;
  } else {
    phase_ = Phase::UntilClose;
  }
  return Progress::More;
}

ResponseReader::Progress ResponseReader::chunk_size_line(std::string_view line) {
  size_t digits = 0;
  uint64_t size = 0;
  for (; digits < line.size() && hex_value(line[digits]) >= 0; ++digits) {
    // The sixteenth digit is refused, leading zeros included. Fifteen hex digits are 60 bits, so
    // `size` cannot overflow. "1a;x=1" gives 1 * 16 + 10 = 26, and the extension is ignored.
    if (digits == 15) return fail("malformed response: chunk too large");
    size = size * 16 + uint64_t(hex_value(line[digits]));
  }
  const std::string_view rest = line.substr(digits);
  if (digits == 0 || (!rest.empty() && rest.front() != ';' && rest.front() != ' ' && rest.front() != '\t'))
    return fail("malformed response: bad chunk size");
  if (size == 0) {
    phase_ = Phase::Trailers;
    // The trailers get a byte budget of their own, counted in the same field as the head's.
    head_bytes_ = 0;
  } else {
    phase_ = Phase::ChunkData;
    left_ = size;
  }
  return Progress::More;
}

ResponseReader::Progress ResponseReader::trailer_line(std::string_view line) {
  if (!line.empty()) return Progress::More;  // trailer fields are not used
  phase_ = Phase::Over;
  return over_ = Progress::Done;
}

// Without a body handler the data is dropped and reading goes on; empty data does not reach the
// handler.
ResponseReader::Progress ResponseReader::deliver(std::string_view data) {
  if (data.empty() || !handlers_.body || handlers_.body(data) == Step::Continue) return Progress::More;
  phase_ = Phase::Over;
  return over_ = Progress::Stopped;
}

std::optional<std::string> ResponseReader::next_line(std::string_view& data, size_t limit, bool& too_long) {
  if (!take_line(data, limit, too_long)) return std::nullopt;
  std::string line = std::move(line_);
  // A moved-from string has no specified content, and the next line must start empty.
  line_.clear();
  return line;
}

ResponseReader::Progress ResponseReader::deliver_counted(std::string_view& data) {
  // With 5 bytes left and 8 in hand, 5 are delivered and 3 stay in `data` for the next phase. The
  // minimum is taken in 64 bits, so a huge `left_` is not cut before the comparison.
  const size_t take = size_t(std::min<uint64_t>(left_, data.size()));
  left_ -= take;
  const Progress p = deliver(data.substr(0, take));
  data.remove_prefix(take);
  return p;
}

ResponseReader::Progress ResponseReader::feed(std::string_view data) {
  if (!data.empty()) any_bytes_ = true;
  while (!data.empty() && phase_ != Phase::Over) {
    Progress p = Progress::More;
    bool too_long = false;
    switch (phase_) {
      case Phase::Head:
      case Phase::Trailers: {
        // Head and trailers each have a byte bound over all their lines.
        const bool head = phase_ == Phase::Head;
        const size_t bound = head ? kMaxHeadBytes : kMaxTrailerBytes;
        const size_t before = data.size();
        // The limit is what remains of the bound. A line's LF is taken on top of it and can carry
        // the count one past the bound, so std::min keeps the subtraction from wrapping around.
        const auto line = next_line(data, bound - std::min(head_bytes_, bound), too_long);
        head_bytes_ += before - data.size();
        if (too_long) return fail(head ? "malformed response: head too large" : "malformed response: trailer too large");
        // No full line means the piece is used up, so the loop ends and the next `feed` goes on.
        if (!line) break;
        if (!head) p = trailer_line(*line);
        else if (line->empty() && !status_seen_) break;  // blank lines before a status line are skipped
        else p = line->empty() ? finish_head() : header_line(*line);
        break;
      }
      case Phase::ChunkSize: {
        const auto line = next_line(data, kMaxChunkLineBytes, too_long);
        if (too_long) return fail("malformed response: chunk size line too long");
        if (line) p = chunk_size_line(*line);
        break;
      }
      case Phase::ChunkData:
        p = deliver_counted(data);
        // Checked only on More: after a Stop, deliver has already set the phase to Over, and that
        // must stay.
        if (p == Progress::More && left_ == 0) phase_ = Phase::ChunkDataEnd;
        break;
      case Phase::ChunkDataEnd: {
        // Only a line end may follow the chunk's data, so the small limit refuses other text
        // without waiting for an LF.
        const auto line = next_line(data, 2, too_long);
        if (too_long || (line && !line->empty())) return fail("malformed response: chunk not followed by its line end");
        if (line) phase_ = Phase::ChunkSize;
        break;
      }
      case Phase::Sized:
        p = deliver_counted(data);
        if (p == Progress::More && left_ == 0) {
          phase_ = Phase::Over;
          // Bytes after the counted body are left unread.
          p = over_ = Progress::Done;
        }
        break;
      case Phase::UntilClose:
        p = deliver(data);
        data = {};
        break;
      case Phase::Over:
        break;
    }
    if (p != Progress::More) return p;
  }
  return phase_ == Phase::Over ? over_ : Progress::More;
}

ResponseReader::Progress ResponseReader::end() {
  switch (phase_) {
    case Phase::Over:
      return over_;
    case Phase::UntilClose:
      // Without a length or chunks, the close is the regular end of the body.
      phase_ = Phase::Over;
      return over_ = Progress::Done;
    case Phase::Trailers:
      // The last chunk came; a missing final line end loses nothing.
      if (line_.empty()) {
        phase_ = Phase::Over;
        return over_ = Progress::Done;
      }
      return fail("the connection closed before the response ended");
    case Phase::Head:
      return fail(any_bytes_ ? "the connection closed before the response head ended"
                             : "the server closed the connection without answering");
    // A counted body or a chunk was still open, so bytes are missing.
    default:
      return fail("the connection closed before the response ended");
  }
}

}  // namespace vantiro::http
