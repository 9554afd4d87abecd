// The stream relay end to end through the router: a scripted event-stream server on
// 127.0.0.1, sse_connect / sse_disconnect invoked as a page would, the events as emitted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "lib/router.hpp"
#include "lib/sse/parser.hpp"
#include "lib/sse/registry.hpp"
#include "lib/sse/relay.hpp"
#include "shell/testing/testing.hpp"
#include "tests/sse/loopback_server.hpp"

namespace vantiro::sse {
namespace {

using namespace std::chrono_literals;
using shell::Json;
using shell::testing::Reply;
using vantiro::testing::Connection;
using vantiro::testing::Latch;
using vantiro::testing::LoopbackServer;
using vantiro::testing::RefusingPort;
using vantiro::testing::stream_head;

// Runs streams against a local server whose handler plays a scripted response, and compares the
// recorded events with an expected list. A test starts a stream and gets a future, acts while the
// stream runs, then checks that the command answered with null after the last event. The
// application object records events for the whole test, so cases in a loop need distinct ids. The
// stream registry is shared by the process and has to be empty again after each test. Servers are
// locals whose destructor joins their handler threads, so a handler must be able to finish before
// its test returns.
class RelayTest : public ::testing::Test {
 protected:
  RelayTest() : app_(shell::AppContext{}, {"vantiro"}, shell::core::Handlers{{}, {}, route_command}) {}

  void TearDown() override {
    // Streams are stopped first so that the wait for idle can end even when a test returned early.
    // An entry left in the shared registry would otherwise be seen by the next test.
    stop_all_streams();
    EXPECT_TRUE(app_.wait_idle(15s)) << "a stream thread was left running";
    EXPECT_EQ(SseStreamRegistry::instance().size(), 0u);
  }

  // Returns without waiting, so the caller can act while the stream is open. Members of extra are
  // merged last and replace the defaults; the fixed token is the one the header test expects.
  std::future<Reply> connect(const std::string& id, const std::string& url, Json extra = Json::object()) {
    Json args = {{"streamId", id}, {"url", url}, {"token", "tok-123"}};
    args.update(extra);
    return app_.invoke("main", "sse_connect", args);
  }

  Reply disconnect(const std::string& id) { return app_.invoke_sync("main", "sse_disconnect", {{"streamId", id}}); }

  // The stream's events as "open", "message {...}", "error \"...\"", "close".
  std::vector<std::string> trace(const std::string& id) const {
    // The closing colon keeps ids apart that begin alike: "sse:s1:" does not match the events of
    // s10.
    const std::string prefix = "sse:" + id + ":";
    std::vector<std::string> out;
    for (const auto& e : app_.events()) {
      if (e.name.rfind(prefix, 0) != 0) continue;
      std::string line = e.name.substr(prefix.size());
      // A string payload is dumped with its quotes, so an error reads error "text", while an event
      // with a null payload is just its name.
      if (!e.payload.is_null()) line += " " + e.payload.dump();
      out.push_back(line);
    }
    return out;
  }

  // Waits for the reply and checks that it is null and came after the stream's last event.
  void expect_answered(const std::string& id, std::future<Reply>& reply, std::chrono::milliseconds timeout = 10s) {
    // A failed ASSERT returns from this helper alone; the calling test goes on. The future is
    // taken by reference and used up by get(), so a reply can be checked here once.
    ASSERT_EQ(reply.wait_for(timeout), std::future_status::ready) << "sse_connect did not answer";
    const size_t events_at_reply = trace(id).size();
    const Reply r = reply.get();
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
    // Gives a late event time to show up before the count is compared again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(trace(id).size(), events_at_reply) << "an event came after the answer";
  }

  // The condition is tested before the deadline, so it runs at least once. The result is false on
  // timeout, which callers turn into a failure.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  shell::testing::TestApp app_;
};

// The trace line of one message event.
std::string message(const Json& id, const std::string& event, const std::string& data) {
  // Traces are compared as text, so the members are listed in the order the relay's messages have.
  // The id is Json to allow nullptr for a message without one.
  return "message " + Json{{"id", id}, {"event", event}, {"data", data}}.dump();
}

// A stream id (event names take no blanks) for a case name.
std::string id_for(const std::string& name) {
  std::string id = name;
  // The cast matters because isalnum is undefined for negative char values. Names that differ only
  // in punctuation would give the same id and mix their traces.
  for (char& c : id)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  return id;
}

// Gives the header lines in the order received, without Host, whose value holds a port that
// changes from run to run.
std::vector<std::string> header_lines(const std::string& head) {
  std::vector<std::string> lines;
  // For an empty head, find gives npos and adding 2 wraps round to 1, which is past the size 0, so
  // the result is empty.
  size_t pos = head.find("\r\n") + 2;  // past the request line
  while (pos < head.size()) {
    const size_t end = head.find("\r\n", pos);
    // A line break right at pos is the blank line that ends the headers.
    if (end == pos) break;
    const std::string line = head.substr(pos, end - pos);
    if (line.rfind("Host:", 0) != 0) lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

// The whole list is compared, so a header added by the HTTP client fails the test just as a
// missing or misplaced one does.
TEST_F(RelayTest, SendsTheHeadersInOrder) {
  struct Case {
    const char* name;
    Json extra;
    std::vector<std::string> headers;
  };
  const std::vector<std::string> base = {"Authorization: Bearer tok-123", "Accept: text/event-stream",
                                         "Cache-Control: no-cache"};
  auto with = [&](std::string last) {
    auto h = base;
    h.push_back(std::move(last));
    return h;
  };
  // A null lastEventId counts as absent, but an empty one is still sent, as a header with no
  // value.
  const std::vector<Case> cases = {
      {"no lastEventId", Json::object(), base},
      {"lastEventId null", {{"lastEventId", nullptr}}, base},
      {"lastEventId 0", {{"lastEventId", "0"}}, with("Last-Event-ID: 0")},
      {"empty lastEventId", {{"lastEventId", ""}}, with("Last-Event-ID:")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the server, so it outlives the handler thread that fills it. It can be set
    // once: a second connection in the same case would make set_value throw.
    std::promise<std::string> head;
    LoopbackServer server([&](Connection& conn) {
      head.set_value(conn.read_head());
      // A 204 has no body, so the stream opens and closes with no message between.
      conn.send("HTTP/1.1 204 No Content\r\n\r\n");
    });
    auto reply = connect(id_for(c.name), server.url("/live-session/abc/stream/coaching?organizationId=o1"), c.extra);
    auto got = head.get_future();
    // The bounded wait comes before get(), which would block for as long as no request arrived.
    ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
    const std::string request = got.get();
    EXPECT_EQ(request.substr(0, request.find("\r\n")),
              "GET /live-session/abc/stream/coaching?organizationId=o1 HTTP/1.1");
    EXPECT_EQ(header_lines(request), c.headers);
    expect_answered(id_for(c.name), reply);
    EXPECT_EQ(trace(id_for(c.name)), (std::vector<std::string>{"open", "close"}));
  }
}

TEST_F(RelayTest, StatusAndFailurePaths) {
  struct Case {
    const char* name;
    std::function<void(Connection&)> serve;
    std::vector<std::string> events;
  };
  // The expected lists show the rule for endings. A failure before the stream opens gives one
  // error and no close; a failure after it gives an error and then a close. The status texts come
  // from the code rather than the server's wording: "503 Busy" is reported as "503 Service
  // Unavailable".
  const std::vector<Case> cases = {
      {"200 and the end of the body",
       [](Connection& c) {
         // The request is read before the reply because closing a socket with unread input can
         // send a reset, which would turn a normal end into a failure.
         c.read_head();
         c.send(stream_head());
         c.send_chunk(": hello\n\nid: 1\nevent: coaching.turn\ndata: {\"a\":1}\n\n");
         // The last block lacks its blank line, so the end of the body drops "unfinished".
         c.send_chunk("data: second\n\ndata: unfinished\n");
         c.send("0\r\n\r\n");
       },
       {"open", message("1", "coaching.turn", "{\"a\":1}"),
        message(nullptr, "message", "second"), "close"}},
      {"401", [](Connection& c) { c.read_head(); c.send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 3\r\n\r\nno\n"); },
       {R"(error "SSE_UNAUTHORIZED")"}},
      {"503", [](Connection& c) { c.read_head(); c.send("HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n"); },
       {R"(error "SSE request failed: 503 Service Unavailable")"}},
      {"a code without a reason phrase",
       [](Connection& c) { c.read_head(); c.send("HTTP/1.1 599 Whatever\r\nContent-Length: 0\r\n\r\n"); },
       {R"(error "SSE request failed: 599 <unknown status code>")"}},
      {"a redirect is not followed",
       [](Connection& c) { c.read_head(); c.send("HTTP/1.1 307 Go\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"); },
       {R"(error "SSE request failed: 307 Temporary Redirect")"}},
      {"an interim head before the real one",
       [](Connection& c) {
         c.read_head();
         c.send("HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n");
         // The length 10 counts 7 bytes of "data: x" and 3 line feeds; the third is a blank line
         // with nothing pending and gives no message.
         c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\ndata: x\n\n\n");
       },
       {"open", message(nullptr, "message", "x"), "close"}},
      {"a character split between two chunks",
       [](Connection& c) {
         c.read_head();
         c.send(stream_head());
         c.send_chunk("data: \xE6\x97");
         // The pause makes it likely that the two parts of the three-byte character arrive in
         // separate reads.
         std::this_thread::sleep_for(30ms);
         c.send_chunk("\xA5\n\n");
         c.send("0\r\n\r\n");
       },
       {"open", message(nullptr, "message", "\xE6\x97\xA5"), "close"}},
      {"dropped after two messages",
       [](Connection& c) {
         c.read_head();
         c.send(stream_head());
         c.send_chunk("data: one\n\ndata: two\n\n");
         // A reset can discard data the client has not read yet, so both messages get time to
         // arrive first.
         std::this_thread::sleep_for(50ms);
         c.reset();
       },
       {"open", message(nullptr, "message", "one"),
        message(nullptr, "message", "two"), "error", "close"}},
      {"garbage instead of a response",
       [](Connection& c) { c.read_head(); c.send(std::string("\x01\xFF\x00garbage\r\n\r\n", 15)); },
       {"error"}},
      {"closed before any response", [](Connection& c) { c.read_head(); }, {"error"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.serve);
    auto reply = connect(id_for(c.name), server.url());
    expect_answered(id_for(c.name), reply);
    auto events = trace(id_for(c.name));
    // The client's own failure texts are checked for presence only.
    for (auto& e : events) {
      // Texts that begin with SSE are the relay's own and stay in full for the comparison.
      if (e.rfind("error \"SSE", 0) == 0) continue;
      if (e.rfind("error ", 0) == 0) {
        // An error with an empty text, error "", is 8 characters long, so more than 8 means there
        // is some text.
        EXPECT_GT(e.size(), 8u) << e;
        e = "error";
      }
    }
    EXPECT_EQ(events, c.events);
    // No disconnect was sent, so the stream has to remove its own entry when it ends.
    EXPECT_FALSE(SseStreamRegistry::instance().contains(id_for(c.name)));
  }
}

TEST_F(RelayTest, SendFailuresGiveOneErrorAndNoClose) {
  // Kept for the whole test, as the port goes back to the system when this object is destroyed.
  const RefusingPort refusing;
  const uint16_t closed_port = refusing.port();
  struct Case {
    const char* id;
    std::string url;
    std::string token;
  };
  const std::vector<Case> cases = {
      {"refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/s", "t"},
      {"bad-url", "http//not a url", "t"},
      {"not-http", "file:///etc/hostname", "t"},
      {"header-break", "http://127.0.0.1:" + std::to_string(closed_port) + "/s", "t\r\nX-Injected: 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto reply = app_.invoke("main", "sse_connect", {{"streamId", c.id}, {"url", c.url}, {"token", c.token}});
    // The failure is told by the event alone: the command itself still answers ok with null.
    expect_answered(c.id, reply);
    const auto events = trace(c.id);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("error \"", 0), 0u) << events[0];
    EXPECT_GT(events[0].size(), 9u);
  }
  // The line break in the token makes the header value invalid. The exact text shows that the
  // request failed while being built, before the closed port in its address could matter.
  EXPECT_EQ(trace("header-break")[0], R"(error "request building failed: invalid value for header Authorization")");
}

// The two latches fix the order: the server has the request, then the disconnect is answered, then
// the server responds. The late head is still reported, as open or as the error for 401, but the
// body after a 200 is dropped.
TEST_F(RelayTest, DisconnectWhileTheHeadIsAwaited) {
  struct Case {
    const char* id;
    std::function<void(Connection&)> respond;
    std::vector<std::string> events;
  };
  const std::vector<Case> cases = {
      {"head-200", [](Connection& c) { c.send(stream_head()); c.send_chunk("data: dropped\n\n"); }, {"open", "close"}},
      {"head-401", [](Connection& c) { c.send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n"); },
       {R"(error "SSE_UNAUTHORIZED")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Declared before the server, so they are destroyed after its destructor has joined the
    // handler threads that use them.
    Latch requested, disconnected;
    LoopbackServer server([&](Connection& conn) {
      conn.read_head();
      requested.open();
      disconnected.wait();
      c.respond(conn);
      // The server keeps its side open and the chunked body has no end mark, so the close event
      // has to come from the stop.
      conn.wait_peer_closed(10s);
    });
    auto reply = connect(c.id, server.url());
    ASSERT_TRUE(requested.wait());
    EXPECT_TRUE(disconnect(c.id).ok);
    // The entry is gone once the disconnect is answered, although the stream itself is still
    // waiting for its head.
    EXPECT_FALSE(SseStreamRegistry::instance().contains(c.id));
    disconnected.open();
    expect_answered(c.id, reply);
    EXPECT_EQ(trace(c.id), c.events);
  }
}

TEST_F(RelayTest, DisconnectDuringTheBodyEndsTheStreamAtOnce) {
  Latch peer_closed;
  LoopbackServer server([&](Connection& conn) {
    conn.read_head();
    conn.send(stream_head());
    conn.send_chunk("data: one\n\n");
    // Then silence: the relay must end the transfer itself.
    if (conn.wait_peer_closed(10s)) peer_closed.open();
  });
  auto reply = connect("silent", server.url());
  // Two events are the open and the first message, so the stream is known to be inside the body
  // when it is stopped.
  ASSERT_TRUE(wait_until([&] { return trace("silent").size() == 2; }));
  EXPECT_TRUE(disconnect("silent").ok);
  // The limit of 5 s is shorter than the 10 s for which the handler holds the connection, so an
  // answer in time comes from the stop and not from the server hanging up.
  expect_answered("silent", reply, 5s);
  EXPECT_TRUE(peer_closed.wait(5s)) << "the connection stayed open";
  EXPECT_EQ(trace("silent"),
            (std::vector<std::string>{"open", message(nullptr, "message", "one"), "close"}));
}

TEST_F(RelayTest, DisconnectWithAnUnknownIdHasNoEffect) {
  EXPECT_TRUE(disconnect("nobody").ok);
  // Counts the events of all ids, since the trace of one id would miss an event sent under another
  // name.
  EXPECT_EQ(app_.events().size(), 0u);
}

TEST_F(RelayTest, ADisconnectHasThePagesGarbageCollected) {
  // "coaching" brings one message; "transcript" as many as a long meeting's view held.
  LoopbackServer server([&](Connection& conn) {
    const std::string head = conn.read_head();
    conn.send(stream_head());
    // One handler serves both connections, each on its own thread, and tells them apart by the
    // path in the request.
    const int messages = head.find("/transcript") != std::string::npos ? 200 : 1;
    std::string body;
    for (int i = 0; i < messages; ++i) body += "data: hi\n\n";
    conn.send_chunk(body);
    conn.wait_peer_closed(10s);
  });
  auto transcript = connect("transcript", server.url("/transcript"));
  auto coaching = connect("coaching", server.url("/coaching"));
  // Waits for 201 events, the open and 200 messages, and for 2 on the other stream. Stopping
  // earlier could end a stream before it had brought its full number.
  ASSERT_TRUE(wait_until([&] { return trace("transcript").size() == 201 && trace("coaching").size() == 2; }));
  using shell::PageRelease;
  EXPECT_TRUE(disconnect("coaching").ok);
  EXPECT_EQ(app_.page_releases(), std::vector<PageRelease>{PageRelease::Garbage});
  // A repeated or unknown id releases nothing.
  EXPECT_TRUE(disconnect("coaching").ok);
  EXPECT_TRUE(disconnect("nobody").ok);
  EXPECT_EQ(app_.page_releases().size(), 1u);
  EXPECT_TRUE(disconnect("transcript").ok);
  // The order follows the disconnects: the stream with one message gave Garbage, the one with 200
  // gave All.
  EXPECT_EQ(app_.page_releases(), (std::vector<PageRelease>{PageRelease::Garbage, PageRelease::All}));
  expect_answered("transcript", transcript, 5s);
  expect_answered("coaching", coaching, 5s);
}

TEST_F(RelayTest, ASecondConnectWithARunningIdStopsTheOlderStream) {
  LoopbackServer server([&](Connection& conn) {
    const std::string head = conn.read_head();
    conn.send(stream_head());
    // The text names the stream it came from, which the event name cannot do as both streams use
    // the same id.
    conn.send_chunk(head.find("second") != std::string::npos ? "data: from-second\n\n" : "data: from-first\n\n");
    conn.wait_peer_closed(10s);
  });
  auto first = connect("same", server.url("/first"));
  ASSERT_TRUE(wait_until([&] { return trace("same").size() == 2; }));
  auto second = connect("same", server.url("/second"));
  // The newer stream emits under the same name meanwhile: only the answer is checked here.
  ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(first.get().ok);
  // Five events are two from the first stream, its close, and the open and message of the second.
  ASSERT_TRUE(wait_until([&] { return trace("same").size() == 5; }));
  // The older stream ends after the newer one has registered under the same id, so its clean-up
  // must leave that entry alone.
  EXPECT_TRUE(SseStreamRegistry::instance().contains("same")) << "the newer stream keeps its entry";
  EXPECT_TRUE(disconnect("same").ok);
  expect_answered("same", second, 5s);
  // The older stream's close may come before, between or after the newer one's open and message.
  auto events = trace("same");
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2),
            (std::vector<std::string>{"open", message(nullptr, "message", "from-first")}));
  EXPECT_EQ(events[5], "close");
  // Takes the three events whose order may vary. Once the older close is removed, the newer open
  // must still come before its message.
  std::vector<std::string> middle(events.begin() + 2, events.begin() + 5);
  const auto older_close = std::find(middle.begin(), middle.end(), "close");
  ASSERT_NE(older_close, middle.end());
  middle.erase(older_close);
  EXPECT_EQ(middle, (std::vector<std::string>{"open", message(nullptr, "message", "from-second")}));
}

// The body of each stream stays open until the latch is released, so all of them have to be
// running together before any can finish.
TEST_F(RelayTest, ManyStreamsAtOnceDoNotWaitForEachOther) {
  constexpr int kStreams = 40;  // far more than the worker pool has threads
  Latch release;
  LoopbackServer server([&](Connection& conn) {
    conn.read_head();
    conn.send(stream_head());
    conn.send_chunk("data: hi\n\n");
    release.wait(20s);
    conn.send("0\r\n\r\n");
  });
  std::vector<std::future<Reply>> replies;
  for (int i = 0; i < kStreams; ++i) replies.push_back(connect("s" + std::to_string(i), server.url()));
  // Each stream gives an open and a message, 80 events in all. If streams waited for one another,
  // the later ones would be missing here.
  EXPECT_TRUE(wait_until([&] { return app_.events().size() == 2u * kStreams; }, 20s))
      << "only " << app_.events().size() << " events";
  EXPECT_EQ(SseStreamRegistry::instance().size(), static_cast<size_t>(kStreams));
  // Inline commands still answer while every stream is open.
  EXPECT_TRUE(disconnect("s0").ok);
  release.open();
  // Stream s0, already disconnected, is checked like the rest: it too owes one answer and a close.
  for (int i = 0; i < kStreams; ++i) expect_answered("s" + std::to_string(i), replies[i]);
  for (int i = 0; i < kStreams; ++i) EXPECT_EQ(trace("s" + std::to_string(i)).back(), "close");
}

TEST_F(RelayTest, RefusedEventNamesAreIgnoredAndTheRegistryStaysClean) {
  LoopbackServer server([&](Connection& conn) {
    conn.read_head();
    conn.send(stream_head());
    conn.send_chunk("data: x\n\n");
    conn.send("0\r\n\r\n");
  });
  // The blank and the exclamation mark make an event name that is refused. The stream still runs
  // to its end and answers ok.
  auto reply = connect("bad id!", server.url());
  expect_answered("bad id!", reply);
  EXPECT_EQ(app_.events().size(), 0u);
  EXPECT_FALSE(SseStreamRegistry::instance().contains("bad id!"));
}

TEST_F(RelayTest, AnEndlessLineEndsTheStreamAsAReadFailure) {
  LoopbackServer server([&](Connection& conn) {
    conn.read_head();
    conn.send(stream_head());
    conn.send_chunk("data: fine\n\n");
    const std::string piece(1 << 20, 'x');
    // The pieces are 1 MiB and hold no line feed. With a bound of 16777216 bytes the loop can send
    // 18 of them, sent running from 0 to 17 MiB, which is more than the parser may hold.
    for (size_t sent = 0; sent <= kMaxPendingEventBytes + piece.size(); sent += piece.size()) {
      // Sending fails once the relay has dropped the connection, and the handler then ends.
      if (!conn.send_chunk(piece)) return;
    }
    conn.wait_peer_closed(10s);
  });
  auto reply = connect("endless", server.url());
  expect_answered("endless", reply, 20s);
  // The message completed before the long line is still delivered. As the stream was open, a close
  // follows the error.
  EXPECT_EQ(trace("endless"),
            (std::vector<std::string>{"open", message(nullptr, "message", "fine"),
                                      R"(error "SSE event larger than 16777216 bytes")", "close"}));
}

TEST_F(RelayTest, AServerThatNeverAnswersIsGivenUpAfterAStop) {
  Latch done;
  LoopbackServer server([&](Connection& conn) {
    conn.read_head();
    // Holds the connection without a reply, so that the relay's own time limit has to end the
    // wait.
    done.wait(20s);
  });
  auto reply = connect("mute", server.url());
  ASSERT_TRUE(wait_until([&] { return server.accepted() == 1; }));
  // A connection is counted when it is accepted, which can be before its request is read; the
  // pause lets the stream reach its wait for the head.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(disconnect("mute").ok);
  // After half the grace time the stream must still be waiting, so the stop did not cut it off at
  // once.
  EXPECT_EQ(reply.wait_for(kHeadWaitAfterStop / 2), std::future_status::timeout)
      << "the stream keeps waiting for a late head for a while";
  expect_answered("mute", reply, kHeadWaitAfterStop + 5s);
  // Releases the handler before the server is destroyed, whose destructor would otherwise wait out
  // the rest of the 20 s.
  done.open();
  const auto events = trace("mute");
  // No head arrived, so the stream never opened: the one event is an error, with no close after
  // it.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].rfind("error ", 0), 0u);
}

}  // namespace
}  // namespace vantiro::sse

TEST(SseRelay, LiveTranscriptStreamsByTheirPath) {
  // The path decides, whatever the host and port. It needs the live-session part and must end at
  // transcript, though a query may follow; the same text inside a query does not count, and an
  // empty address gives false.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://api.example.com/live-session/evt-1/stream/transcript", true},
      {"http://127.0.0.1:8787/live-session/evt-1/stream/transcript?organizationId=o&after=3", true},
      {"https://api.example.com/live-session/evt-1/stream/coaching", false},
      {"https://api.example.com/live-session/evt-1/stream/transcript/extra", false},
      {"https://api.example.com/other/stream/transcript", false},
      {"https://api.example.com/x?next=/live-session/a/stream/transcript", false},
      {"", false},
  };
  for (const auto& [url, live] : cases) EXPECT_EQ(vantiro::sse::is_live_transcript(url), live) << url;
}
