// The event-stream line parser: one table of bodies and the messages they give, each fed
// whole, split in two at every byte position, and byte by byte.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/sse/parser.hpp"

namespace vantiro::sse {
namespace {

// Checks that a parser which takes an event stream in pieces gives the same messages wherever the
// pieces are cut. The table pairs a body with the messages it has to yield, and the collecting
// helper runs a new parser over a list of pieces and gathers what its callback receives. As one
// expected list serves every way of cutting, a difference points to state lost between two feeds.
// The other tests cover the JSON text of a message and the limit on pending bytes; the limit test
// drives parsers directly, because the helper counts a refused feed as a failure.
SseMessage msg(std::optional<std::string> id, std::string event, std::string data) {
  return SseMessage{std::move(id), std::move(event), std::move(data)};
}

// Each call starts with a new parser, so nothing pending from one case reaches the next. The end
// of input is not signalled: an unfinished block just stays in the parser and is missing from the
// result.
std::vector<SseMessage> feed_all(const std::vector<std::string>& chunks) {
  SseParser parser;
  std::vector<SseMessage> out;
  for (const auto& chunk : chunks) {
    EXPECT_TRUE(parser.feed(chunk, [&](SseMessage&& m) { out.push_back(std::move(m)); }));
  }
  return out;
}

struct Case {
  const char* name;
  std::string body;
  std::vector<SseMessage> expected;
};

// The UTF-8 bytes of U+FFFD, which stands in for invalid input, and below it those of U+00A0, the
// no-break space.
const std::string kReplacement = "\xEF\xBF\xBD";
const std::string kNbsp = "\xC2\xA0";

// Bodies are byte strings, so two need care. "\xFF" and "b" are separate literals because a hex
// escape would take the b as another digit. The NUL case passes its length, 11, as the text would
// otherwise end at the NUL. In the invalid-byte case, ED A0 80 gives three replacements, one per
// byte, while the cut pair E2 82 gives one.
std::vector<Case> cases() {
  return {
      {"one data line", "data: a\n\n", {msg(std::nullopt, "message", "a")}},
      {"crlf endings with id and event",
       "id: 7\r\nevent: coaching.turn\r\ndata: {\"x\":1}\r\n\r\ndata: next\r\n\r\n",
       {msg("7", "coaching.turn", "{\"x\":1}"), msg(std::nullopt, "message", "next")}},
      {"a lone carriage return does not end a line", "data: a\rb\n\n", {msg(std::nullopt, "message", "a\rb")}},
      {"two carriage returns keep one", "data: a\r\r\n\n", {msg(std::nullopt, "message", "a\r")}},
      {"a line of only a carriage return is blank", "data: a\n\r\n", {msg(std::nullopt, "message", "a")}},
      {"two data lines", "data: a\ndata: b\n\n", {msg(std::nullopt, "message", "a\nb")}},
      {"empty data line still dispatches", "data:\n\n", {msg(std::nullopt, "message", "")}},
      {"all leading white space goes, trailing stays",
       "data:    \t" + kNbsp + "x  \n\n", {msg(std::nullopt, "message", "x  ")}},
      {"value without a blank after the colon", "data:x\n\n", {msg(std::nullopt, "message", "x")}},
      {"ideographic space is white space too", "data:\xE3\x80\x80y\n\n", {msg(std::nullopt, "message", "y")}},
      {"comment lines are ignored", ": keep-alive\ndata: a\n: again\n\n", {msg(std::nullopt, "message", "a")}},
      {"a line without a colon is ignored", "data\ndata: a\n\n", {msg(std::nullopt, "message", "a")}},
      {"a bare data line alone emits nothing", "data\n\n", {}},
      {"an event-only block emits nothing and does not carry over",
       "event: x\n\ndata: a\n\n", {msg(std::nullopt, "message", "a")}},
      {"id resets after every blank line",
       "id: 1\ndata: a\n\ndata: b\n\n", {msg("1", "message", "a"), msg(std::nullopt, "message", "b")}},
      {"an empty id is an id", "id:\ndata: a\n\n", {msg("", "message", "a")}},
      {"field names are case-sensitive and untrimmed",
       "Data: no\n data: no\ndata : no\ndata: yes\n\n", {msg(std::nullopt, "message", "yes")}},
      {"retry and unknown fields are ignored", "retry: 10\nfoo: bar\ndata: a\n\n",
       {msg(std::nullopt, "message", "a")}},
      {"a colon inside the value stays", "data: a: b\n\n", {msg(std::nullopt, "message", "a: b")}},
      {"the last event and id line win", "event: a\nevent: b\nid: 1\nid: 2\ndata: x\n\n", {msg("2", "b", "x")}},
      {"an unfinished block is not dispatched", "data: a\n\ndata: b\n", {msg(std::nullopt, "message", "a")}},
      {"an unfinished line is not a line", "data: a\n\ndata: b", {msg(std::nullopt, "message", "a")}},
      {"multi-byte text", "data: Grüße 日本 🎉\n\n", {msg(std::nullopt, "message", "Grüße 日本 🎉")}},
      {"invalid bytes become replacement characters",
       "data: a\xFF" "b\xC3(\xED\xA0\x80\n\n",
       {msg(std::nullopt, "message", "a" + kReplacement + "b" + kReplacement + "(" + kReplacement + kReplacement +
                                         kReplacement)}},
      {"a cut sequence before a line feed is replaced", "data: \xE2\x82\n\n",
       {msg(std::nullopt, "message", kReplacement)}},
      {"a NUL byte is text", std::string("data: a\0b\n\n", 11), {msg(std::nullopt, "message", std::string("a\0b", 3))}},
  };
}

TEST(SseParser, TableWholeSplitAndByteByByte) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feed_all({c.body}), c.expected) << "whole";
    // Both ends are included, so an empty first or second piece must change nothing: the 9 bytes
    // of "data: a\n\n" give 10 cuts.
    for (size_t cut = 0; cut <= c.body.size(); ++cut) {
      EXPECT_EQ(feed_all({c.body.substr(0, cut), c.body.substr(cut)}), c.expected) << "cut at " << cut;
    }
    std::vector<std::string> bytes;
    for (char b : c.body) bytes.emplace_back(1, b);
    EXPECT_EQ(feed_all(bytes), c.expected) << "byte by byte";
  }
}

TEST(SseParser, MessageJsonKeepsMemberOrder) {
  // The dumped text is compared because it shows the member order; a missing id appears as null.
  EXPECT_EQ(to_json(msg(std::nullopt, "message", "a")).dump(), R"({"id":null,"event":"message","data":"a"})");
  EXPECT_EQ(to_json(msg("7", "coaching.turn", "x\ny")).dump(), R"({"id":"7","event":"coaching.turn","data":"x\ny"})");
}

TEST(SseParser, PendingEventOverTheBoundEndsTheParser) {
  std::vector<SseMessage> out;
  auto sink = [&](SseMessage&& m) { out.push_back(std::move(m)); };

  SseParser endless_line(64);
  // A complete event leaves nothing pending, so the 60 bytes that follow still fit in 64. Ten more
  // make 70, and the feed is refused.
  EXPECT_TRUE(endless_line.feed("data: ok\n\n", sink));
  EXPECT_TRUE(endless_line.feed(std::string(60, 'x'), sink));
  EXPECT_FALSE(endless_line.feed(std::string(10, 'x'), sink));
  EXPECT_FALSE(endless_line.feed("\n\n", sink)) << "spent";

  SseParser many_lines(64);
  // No single line is long here; the joined data is. Six lines are 78 raw bytes yet accepted, as
  // their values make 36 characters and 5 joining line feeds. Ten lines make 60 plus 9, which is
  // over 64.
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(many_lines.feed("data: 123456\n", sink));
  EXPECT_FALSE(many_lines.feed("data: 123456\ndata: 123456\ndata: 123456\ndata: 123456\n", sink));

  SseParser comments(64);  // lines that end do not add up
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(comments.feed(": heartbeat heartbeat heartbeat\n", sink));
  // The three parsers share the sink, and the one message is "ok" from the first of them.
  EXPECT_EQ(out.size(), 1u);
}

}  // namespace
}  // namespace vantiro::sse
