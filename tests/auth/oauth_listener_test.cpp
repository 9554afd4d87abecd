// The sign-in listener through the router: real sockets on 127.0.0.1, the event as emitted,
// the response as the browser receives it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lib/auth/oauth_listener.hpp"
#include "lib/router.hpp"
#include "shell/testing/testing.hpp"

namespace vantiro::auth {
namespace {

using namespace std::chrono_literals;
using shell::Json;

// A client socket connected to 127.0.0.1:port, or -1 when the connection is refused.
int dial(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes (bounded wait).
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  // The deadline is checked between polls, so a server that never closes costs about ten seconds
  // and yields whatever had arrived by then.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{fd, POLLIN, 0};
    // Each poll waits at most 100 ms so that the deadline is looked at again; a timeout and a poll
    // error both just go round once more.
    if (::poll(&pfd, 1, 100) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Zero is the server's orderly close and a negative result is an error such as a reset; both
    // end the read and keep the bytes gathered so far.
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

// Sends `request`, optionally ends the sending side, and reads the whole response.
std::string exchange(uint16_t port, const std::string& request, bool half_close = false) {
  const int fd = dial(port);
  // This text can never equal expected_response(), so a missing listener shows up as a readable
  // mismatch in the caller's EXPECT_EQ.
  if (fd < 0) return "refused";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Shutting down only the sending side gives the server end of input while the response can still
  // be read. The "/eof" case needs it, as its request has no line feed to end the line.
  if (half_close) ::shutdown(fd, SHUT_WR);
  std::string response = read_all(fd);
  ::close(fd);
  return response;
}

// True once connecting to `port` is refused (the listener is gone), within a bounded wait.
bool becomes_refused(uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each probe is a real connection: while the listener still accepts, the probe is closed
    // without sending a byte and tried again 20 ms later.
    const int fd = dial(port);
    if (fd < 0) return true;
    ::close(fd);
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The length is written out rather than computed from success_page(), so a page of another size
// fails here as well as in the SuccessPage test; both figures must change together.
std::string expected_response() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 10428\r\n"
         "Connection: close\r\n\r\n" +
         std::string(success_page());
}

class OAuthListenerTest : public ::testing::Test {
 protected:
  // Only the command handler is set, so commands go through the real router. The Opener
  // registration is backed by the in-memory fake, which records URLs instead of starting a
  // browser.
  OAuthListenerTest() : app_(shell::AppContext{}, {"vantiro"}, shell::core::Handlers{{}, {}, route_command}) {
    app_.register_services({{shell::ServiceKind::Opener}});
  }
  void TearDown() override {
    // Listeners are stopped before the wait because one that no client has contacted would
    // otherwise still be pending when wait_idle looks for unfinished tasks.
    stop_callback_listeners();
    EXPECT_TRUE(app_.wait_idle(10s)) << "a callback task was left running";
  }

  uint16_t start_server() {
    auto reply = app_.invoke_sync("main", "start_oauth_server");
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_TRUE(reply.value.is_number_unsigned()) << reply.value.dump();
    // The port is read at 64 bits and narrowed only after the range checks; cast first, 65537
    // would become 1 and pass.
    const auto port = reply.value.get<uint64_t>();
    EXPECT_GE(port, 1u);
    EXPECT_LE(port, 65535u);
    return static_cast<uint16_t>(port);
  }

  std::vector<std::string> callback_urls() const {
    std::vector<std::string> out;
    for (const auto& e : app_.events_named("oauth://url")) out.push_back(e.payload.get<std::string>());
    return out;
  }

  shell::testing::TestApp app_;
};

TEST_F(OAuthListenerTest, RequestLines) {
  struct Case {
    const char* name;
    std::string request;
    bool half_close;
    std::optional<std::string> target;  // the event's path after the port; none: no event
  };
  // The escapes %2B and %2F are expected back unchanged in the event, so the listener must pass
  // the target on without decoding it.
  const std::string query = "/callback?device_token=dt_8f3a%2Bx&user_id=u_1234&next=%2Fsessions";
  // The target is the second word of the request line, and a third word is optional. The Unicode
  // case separates words with U+3000 and U+00A0; the byte 0xFF can't occur in valid UTF-8. In the
  // last case "GET /" adds five characters to kMaxRequestLine letters, which puts the line over
  // the limit.
  const std::vector<Case> cases = {
      {"browser request", "GET " + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html\r\n\r\n", false, query},
      {"runs of white space", "  GET \t /a?b=c   HTTP/1.1\r\n\r\n", false, "/a?b=c"},
      {"Unicode white space", "GET\xE3\x80\x80/u\xC2\xA0HTTP/1.1\r\n\r\n", false, "/u"},
      {"two words", "GET /only\r\n\r\n", false, "/only"},
      {"no line feed before the end", "GET /eof HTTP/1.1", true, "/eof"},
      {"one word", "GET\r\n\r\n", false, std::nullopt},
      {"empty line", "\r\n", false, std::nullopt},
      {"not UTF-8", "GET /\xFF HTTP/1.1\r\n\r\n", false, std::nullopt},
      {"too long", "GET /" + std::string(kMaxRequestLine, 'a') + " HTTP/1.1\r\n\r\n", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one app, so events left from the previous case would be counted in this one.
    app_.clear_events();
    const uint16_t port = start_server();
    // The browser gets the success page even for requests that produce no event. The events are
    // read right afterwards without waiting, so the test relies on the event being recorded before
    // the connection closes.
    EXPECT_EQ(exchange(port, c.request, c.half_close), expected_response());
    const auto urls = callback_urls();
    if (c.target) {
      EXPECT_EQ(urls, (std::vector<std::string>{"http://127.0.0.1:" + std::to_string(port) + *c.target}));
    } else {
      EXPECT_TRUE(urls.empty());
    }
    EXPECT_TRUE(becomes_refused(port)) << "the listener serves one request only";
  }
}

TEST_F(OAuthListenerTest, AClientThatClosesAtOnce) {
  const uint16_t port = start_server();
  ::close(dial(port));
  // A connection that sends nothing still uses up the listener.
  EXPECT_TRUE(becomes_refused(port));
  // Waiting for the task to finish makes the empty check below meaningful; an event emitted late
  // would otherwise be missed.
  EXPECT_TRUE(app_.wait_idle(5s));
  EXPECT_TRUE(callback_urls().empty());
}

TEST_F(OAuthListenerTest, StartDesktopAuthOpensTheBridgeOnItsOwnPort) {
  const Json args = {{"bridgeUrl", "http://127.0.0.1:8787/auth/desktop//"}};
  // Both calls are made before either listener is contacted, so the two are alive together and
  // can't share a port.
  auto first = app_.invoke_sync("main", "start_desktop_auth", args);
  auto second = app_.invoke_sync("main", "start_desktop_auth", args);
  ASSERT_TRUE(first.ok) << first.error;
  ASSERT_TRUE(second.ok) << second.error;
  // The reply carries no port, so the test has to take it from the URL handed to the opener.
  EXPECT_TRUE(first.value.is_null());

  const auto opened = app_.fake_opener().opened();
  ASSERT_EQ(opened.size(), 2u);
  const std::string prefix = "http://127.0.0.1:8787/auth/desktop?port=";
  std::vector<uint16_t> ports;
  for (const auto& url : opened) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    ports.push_back(static_cast<uint16_t>(std::stoi(url.substr(prefix.size()))));
  }
  EXPECT_NE(ports[0], ports[1]);
  // Each listener serves its own request, the later one first.
  EXPECT_EQ(exchange(ports[1], "GET /two HTTP/1.1\r\n\r\n"), expected_response());
  EXPECT_EQ(exchange(ports[0], "GET /one HTTP/1.1\r\n\r\n"), expected_response());
  const std::string base = "http://127.0.0.1:";
  // Events are listed in the order they were emitted, so the second listener's URL comes first,
  // matching the order of the exchanges.
  EXPECT_EQ(callback_urls(), (std::vector<std::string>{base + std::to_string(ports[1]) + "/two",
                                                       base + std::to_string(ports[0]) + "/one"}));
}

TEST_F(OAuthListenerTest, ABrowserFailureIsTheReplyAndTheListenerStillServes) {
  app_.fake_opener().fail("no browser found");
  auto reply = app_.invoke_sync("main", "start_desktop_auth", {{"bridgeUrl", "https://app.example/auth/desktop"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, "no browser found");
  // The fake opener records failed calls too, which is how the port can be found although the
  // command returned an error.
  const std::string url = app_.fake_opener().opened().at(0);
  // "?port=" is six characters long, so adding 6 lands on the first digit.
  const uint16_t port = static_cast<uint16_t>(std::stoi(url.substr(url.find("?port=") + 6)));
  EXPECT_EQ(exchange(port, "GET /late HTTP/1.1\r\n\r\n"), expected_response());
  EXPECT_EQ(callback_urls(), (std::vector<std::string>{"http://127.0.0.1:" + std::to_string(port) + "/late"}));
}

TEST(BrowserUrl, TrailingSlashesGoAndTheQueryIsAppended) {
  // Both slashes are dropped, not just the last one.
  EXPECT_EQ(browser_url("https://app.example/auth/desktop//", 52731), "https://app.example/auth/desktop?port=52731");
  EXPECT_EQ(browser_url("https://app.example/auth/desktop", 1), "https://app.example/auth/desktop?port=1");
  EXPECT_EQ(browser_url("https://app.example/x?a=b/", 2), "https://app.example/x?a=b?port=2");
}

TEST(SuccessPage, IsTheBuiltInDocument) {
  const std::string_view page = success_page();
  // The size counts bytes, not characters: the dash in the title below takes three.
  EXPECT_EQ(page.size(), 10428u);
  EXPECT_EQ(page.substr(0, 15), "<!DOCTYPE html>");
  EXPECT_NE(page.find("<title>Vantiro \xE2\x80\x94 Sign in successful</title>"), std::string_view::npos);
  EXPECT_NE(page.find("viewBox=\"0 0 598 122\""), std::string_view::npos);
  EXPECT_NE(page.find("window.close()"), std::string_view::npos);
  EXPECT_NE(page.find("12000"), std::string_view::npos);
}

}  // namespace
}  // namespace vantiro::auth
