// The notification stream's block reader: one table of streams, each fed whole, cut in two at
// every byte and fed byte by byte; every way must give the same events and log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notification/block_reader.hpp"

namespace vantiro::notification {
namespace {

// The outcome of one run. Events and log lines sit in separate lists, so the order within each
// list is compared, but not how events and log lines fell between one another.
struct Seen {
  std::vector<std::string> events;  // "id|type|calendarEventId|title"
  std::vector<std::string> logs;
  bool operator==(const Seen&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print both sides of a
// failed comparison as readable lists.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
  os << "events:";
  for (const auto& e : s.events) os << " [" << e << "]";
  os << " logs:";
  for (const auto& l : s.logs) os << " [" << l << "]";
  return os;
}

// Builds a new reader per call, so nothing left over from one cut can reach the next. A block
// still unfinished after the last chunk goes away with the reader and gives no event.
Seen feed(const std::vector<std::string>& chunks, size_t bound = kMaxBlockBytes) {
  BlockReader reader(bound);
  Seen seen;
  const BlockReader::Sink sink{
      [&](NotificationEvent&& e) {
        seen.events.push_back(e.notification_id + "|" + e.type + "|" + e.calendar_event_id + "|" + e.title);
      },
      [&](const std::string& line) { seen.logs.push_back(line); }};
  for (const auto& c : chunks) reader.feed(c, sink);
  return seen;
}

// The title is pasted into the JSON as it stands, so a caller must pass it already escaped: the
// row with quotes hands in \"deal\" with its backslashes and expects the decoded form through
// shown().
std::string event(const std::string& id, const std::string& title = "Weekly sync") {
  return R"({"notificationId":")" + id + R"(","type":"meeting-starting","calendarEventId":"evt-)" + id +
         R"(","title":")" + title + R"("})";
}
std::string shown(const std::string& id, const std::string& title = "Weekly sync") {
  return id + "|meeting-starting|evt-" + id + "|" + title;
}

struct Case {
  const char* name;
  std::string stream;
  Seen expected;
};

TEST(BlockReader, EveryCutGivesTheSameEvents) {
  // Columns in the expected errors count from the start of the payload. In the object over two
  // data lines the first payload, {"notificationId":"a", has 22 characters, so the input ends at
  // column 23. The object from event("a") has 96 characters and a blank follows at 97, which puts
  // the stray x at column 98. An empty payload fails at column 1.
  const std::vector<Case> cases = {
      {"one block", "data: " + event("a") + "\n\n", {{shown("a")}, {}}},
      {"two blocks, then an unfinished one", "data: " + event("a") + "\n\ndata: " + event("b") + "\n\ndata: " + event("c"),
       {{shown("a"), shown("b")}, {}}},
      {"CR LF line ends", "event: note\r\nid: 4\r\ndata: " + event("a") + "\r\n\r\n", {{shown("a")}, {}}},
      {"mixed line ends", "data: " + event("a") + "\n\r\ndata: " + event("b") + "\r\n\n: ping\r\n\r\n",
       {{shown("a"), shown("b")}, {}}},
      {"multi-byte title", "data: " + event("a", "Café ☕ 🎉") + "\n\n", {{shown("a", "Café ☕ 🎉")}, {}}},
      {"title with quotes and escapes", "data: " + event("a", R"(Q3 \"deal\" \u00e9)") + "\n\n",
       {{shown("a", "Q3 \"deal\" é")}, {}}},
      {"only the first data line counts",
       "id: 1\nevent: x\ndata: " + event("a") + "\ndata: " + event("b") + "\n\n", {{shown("a")}, {}}},
      {"no data line, or no blank after the colon", ": comment\nevent: x\n\ndata:" + event("a") + "\n\n", {{}, {}}},
      {"an object over two data lines", "data: {\"notificationId\":\"a\",\ndata: \"type\":\"t\"}\n\n",
       {{}, {"bad event payload: parse error at line 1, column 23: syntax error while parsing object key - "
             "unexpected end of input; expected string literal"}}},
      {"extra members are skipped",
       R"(data: {"x":1,"notificationId":"a","nested":{"title":5},"type":"meeting-starting","calendarEventId":"evt-a","title":"Weekly sync","list":[1,"t"]})"
       "\n\n",
       {{shown("a")}, {}}},
      {"JSON white space around the object", "data: \t " + event("a") + " \r\n\n", {{shown("a")}, {}}},
      {"bad payloads",
       "data: {\"notificationId\":\"a\",\"type\":\"t\",\"calendarEventId\":\"c\",\"title\":5}\n\n"
       "data: {\"notificationId\":\"a\",\"type\":\"t\",\"title\":\"x\"}\n\n"
       "data: {\"notificationId\":\"a\",\"notificationId\":\"b\",\"type\":\"t\",\"calendarEventId\":\"c\",\"title\":\"x\"}\n\n"
       "data: [1]\n\n"
       "data: " + event("a") + " x\n\n"
       "data: \n\n",
       {{},
        {"bad event payload: invalid type of `title`: expected a string, found a number",
         "bad event payload: missing member `calendarEventId`",
         "bad event payload: duplicate member `notificationId`",
         "bad event payload: expected a JSON object, found an array",
         "bad event payload: parse error at line 1, column 98: syntax error while parsing value - invalid literal; "
         "last read: '\"Weekly sync\"} x'; expected end of input",
         "bad event payload: parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"}}},
      {"invalid UTF-8 becomes replacement characters", "data: " + event("a", "A\xff" "B") + "\n\n",
       {{shown("a", "A\uFFFDB")}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(feed({c.stream}), c.expected) << "whole";
    // Both pieces are non-empty. Some cuts fall between CR and LF or inside a multi-byte
    // character, where a reader that judges a chunk by itself would go wrong. The ASSERT below
    // leaves the test at the first bad cut, so one error does not fill the log with hundreds of
    // reports.
    for (size_t cut = 1; cut < c.stream.size(); ++cut) {
      ASSERT_EQ(feed({c.stream.substr(0, cut), c.stream.substr(cut)}), c.expected) << "cut at " << cut;
    }
    std::vector<std::string> bytes;
    for (char b : c.stream) bytes.emplace_back(1, b);
    EXPECT_EQ(feed(bytes), c.expected) << "byte by byte";
  }
}

TEST(BlockReader, AnOversizedBlockIsDroppedAndReadingGoesOn) {
  const std::string endless(5000, 'x');
  BlockReader reader(1024);
  std::vector<std::string> events, logs;
  const BlockReader::Sink sink{[&](NotificationEvent&& e) { events.push_back(e.notification_id); },
                               [&](const std::string& l) { logs.push_back(l); }};
  reader.feed("data: " + event("before") + "\n\n", sink);
  // Fifty pieces of 100 bytes without a line end, almost five times the bound. The size is checked
  // after each piece, because a buffer that grew too far and was emptied later would pass a single
  // check at the end.
  for (size_t i = 0; i < endless.size(); i += 100) {
    reader.feed(endless.substr(i, 100), sink);
    ASSERT_LE(reader.buffered(), 1024u) << "the buffer stays bounded";
  }
  // The rest of the dropped block ends at its separator; the next block is read.
  reader.feed("data: " + event("inside") + "\r\n\r\ndata: " + event("after") + "\n\n", sink);
  // "inside" follows the x bytes with no blank line between them, so it still belongs to the
  // dropped block and gives no event.
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  // One line for the whole block, although its bytes would fill the bound several times over.
  EXPECT_EQ(logs, std::vector<std::string>{"stream error: event block larger than 1024 bytes; dropped"});
}

TEST(BlockReader, ALongStreamOfSmallChunksStaysLinear) {
  // 20,000 one-byte chunks of one big block: a reader that rescans its buffer would take minutes.
  BlockReader reader;
  int events = 0;
  const BlockReader::Sink sink{[&](NotificationEvent&&) { ++events; }, [](const std::string&) {}};
  const std::string title(20'000, 't');
  // Each view points at the loop variable and holds only during the call, so the reader has to
  // copy what it keeps. The default bound must be above this block's 20,000-odd bytes, or the
  // event would be dropped and the count would stay 0.
  for (char b : "data: " + event("a", title) + "\n\n") reader.feed(std::string_view(&b, 1), sink);
  EXPECT_EQ(events, 1);
  EXPECT_EQ(reader.buffered(), 0u);
}

}  // namespace
}  // namespace vantiro::notification
