// The response reader: framing, interim heads, and bodies cut short, fed whole and byte by byte.
#include <gtest/gtest.h>

#include <string>

#include "http/response_reader.hpp"

namespace {

using vantiro::http::ResponseHead;
using vantiro::http::ResponseReader;
using vantiro::http::Step;
using Progress = ResponseReader::Progress;

// What one run leaves behind. Status, length and location are set only when a head reaches the
// handler, so input refused within its head leaves them at 0, nullopt and empty.
struct Result {
  Progress progress = Progress::More;
  long status = 0;
  std::optional<uint64_t> length;
  std::string location;
  std::string body;
  std::string error;
  // Counts the heads handed over, which shows whether an interim head such as 100 leaked through
  // to the handler.
  int heads = 0;
};

// Feeds `bytes` in pieces of `piece` bytes, then the end of the connection when `closed`.
Result read(const std::string& bytes, size_t piece, bool closed) {
  Result r;
  ResponseReader reader({[&](const ResponseHead& h) {
                           ++r.heads;
                           r.status = h.status;
                           r.length = h.content_length;
                           r.location = h.location;
                           return Step::Continue;
                         },
                         [&](std::string_view d) {
                           // Appending joins the pieces again, so a case expects the same body
                           // whether it arrived in one call or in many.
                           r.body.append(d);
                           return Step::Continue;
                         }});
  // Stops at the first progress other than More, so pieces after a finished or refused answer are
  // not fed. A piece longer than the rest is cut to it by substr, and empty input makes no feed
  // call.
  for (size_t at = 0; at < bytes.size() && r.progress == Progress::More; at += piece)
    r.progress = reader.feed(std::string_view(bytes).substr(at, piece));
  // The end of the connection matters only to a reader that still wants bytes: it completes a body
  // that runs until close, but fails one that has had 5 of 9 announced bytes.
  if (closed && r.progress == Progress::More) r.progress = reader.end();
  r.error = reader.error();
  return r;
}

TEST(ResponseReader, FramesBodiesAndRefusesCutOrMalformedOnes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool closed;  // the connection ends after the bytes
    Progress progress;
    long status;
    std::string body;
    // Stays nullopt for chunked and until-close bodies, even where the head carries a
    // Content-Length that the transfer coding overrides.
    std::optional<uint64_t> length = std::nullopt;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // Failures in the head expect status 0, since no head was delivered; failures in the body expect
  // 200 and the bytes received so far. The overflowing chunk size has 17 hex digits and equals
  // 2^64, one more than a uint64_t can hold. The 204 answer has no length field and still reports
  // length 0.
  const std::vector<Case> cases = {
      {"sized", ok + "Content-Length: 5\r\n\r\nhelloEXTRA", false, Progress::Done, 200, "hello", 5},
      {"sized, repeated length", ok + "Content-Length: 5, 5\r\n\r\nhello", false, Progress::Done, 200, "hello", 5},
      {"sized, cut", ok + "Content-Length: 9\r\n\r\nhello", true, Progress::Failed, 200, "hello", 9},
      {"empty sized", ok + "Content-Length: 0\r\n\r\n", false, Progress::Done, 200, "", 0},
      {"chunked with extensions and trailers",
       ok + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n", false,
       Progress::Done, 200, "hello world"},
      {"chunked, length ignored", ok + "Content-Length: 2\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       false, Progress::Done, 200, "abc"},
      {"chunked, cut between chunks", ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", true,
       Progress::Failed, 200, "hello"},
      {"chunked, cut inside a chunk", ok + "Transfer-Encoding: chunked\r\n\r\n9\r\nhel", true, Progress::Failed,
       200, "hel"},
      {"chunked, last chunk without its final line end", ok + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n",
       true, Progress::Done, 200, "a"},
      {"until close", ok + "\r\nall of it", true, Progress::Done, 200, "all of it"},
      {"other coding runs until close", ok + "Transfer-Encoding: gzip\r\nContent-Length: 1\r\n\r\nabc", true,
       Progress::Done, 200, "abc"},
      {"interim heads skipped, bare line ends", "HTTP/1.1 100 Continue\n\nHTTP/1.0 204 No Content\nX: y\n\n", false,
       Progress::Done, 204, "", 0},
      {"no answer", "", true, Progress::Failed, 0, ""},
      {"head cut", ok + "Content-Le", true, Progress::Failed, 0, ""},
      {"not HTTP", "SSH-2.0-x\r\n\r\n", false, Progress::Failed, 0, ""},
      {"bad status code", "HTTP/1.1 2x0 OK\r\n\r\n", false, Progress::Failed, 0, ""},
      {"differing lengths", ok + "Content-Length: 5\r\nContent-Length: 6\r\n\r\nhello", false, Progress::Failed, 0,
       ""},
      {"negative length", ok + "Content-Length: -1\r\n\r\n", false, Progress::Failed, 0, ""},
      {"folded field", ok + "X: a\r\n b\r\n\r\n", false, Progress::Failed, 0, ""},
      {"bad chunk size", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, Progress::Failed, 200, ""},
      {"chunk size overflow", ok + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", false,
       Progress::Failed, 200, ""},
      {"chunk without its line end", ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n", false,
       Progress::Failed, 200, "a"},
      {"head too large", ok + "X: " + std::string(70 * 1024, 'a') + "\r\n\r\n", false, Progress::Failed, 0, ""},
  };
  for (const Case& c : cases) {
    // The first size hands everything over in one call, so a head and its body share a piece. Size
    // 1 splits each line end and chunk size, and 7 puts the cuts at other places, so state has to
    // survive from one feed to the next.
    for (size_t piece : {c.bytes.size() + 1, size_t(1), size_t(7)}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Result r = read(c.bytes, piece, c.closed);
      EXPECT_EQ(r.progress, c.progress) << r.error;
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.body, c.body);
      EXPECT_LE(r.heads, 1);
      // With status 0 there was no head to take a length from, so there is nothing to compare.
      if (c.status != 0) {
        EXPECT_EQ(r.length, c.length);
      }
      // Ties the error text to the outcome both ways: a failure must explain itself, and a
      // finished read must leave no text behind.
      EXPECT_EQ(r.error.empty(), c.progress != Progress::Failed);
    }
  }
}

TEST(ResponseReader, AHandlerStopEndsTheReadAndTheLocationIsKept) {
  int bodies = 0;
  ResponseReader reader({[](const ResponseHead& h) {
                           // The field is sent in lower case with two spaces before the value and
                           // one after, so this match needs a lookup that ignores case and a value
                           // with its blanks trimmed.
                           EXPECT_EQ(h.location, "/next?a=1");
                           return Step::Continue;
                         },
                         [&](std::string_view) {
                           ++bodies;
                           return Step::Stop;
                         }});
  // The bytes "ab" come with the head, so the body handler runs inside this very call and its Stop
  // is what feed returns.
  EXPECT_EQ(reader.feed("HTTP/1.1 302 Found\r\nlocation:  /next?a=1 \r\n\r\nab"), Progress::Stopped);
  // A stop is final: neither more bytes nor the end of the connection changes the progress, and
  // the count of 1 below shows that "cd" did not reach the handler.
  EXPECT_EQ(reader.feed("cd"), Progress::Stopped);
  EXPECT_EQ(reader.end(), Progress::Stopped);
  EXPECT_EQ(bodies, 1);
}

}  // namespace
