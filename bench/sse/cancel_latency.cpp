// How long an open stream takes to end after sse_disconnect: from the disconnect call to the
// stream's close event and to the answer of its sse_connect, with a server that stays silent
// (so nothing but the stop request can end the transfer).
//   cancel_latency [streams]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lib/router.hpp"
#include "shell/testing/testing.hpp"
#include "tests/sse/loopback_server.hpp"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Takes a copy, so the caller's samples keep their order. The index is p times the count, cut to a
// whole number and capped at the last element: for 200 samples, 0.99 picks index 198, the second
// largest. Needs at least one sample.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Yields instead of sleeping between checks, since a sleep interval would be added to the
// latencies measured through it.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int streams = argc > 1 ? std::stoi(argv[1]) : 200;
  shell::testing::TestApp app(shell::AppContext{}, {"vantiro"}, shell::core::Handlers{{}, {}, vantiro::route_command});
  vantiro::testing::LoopbackServer server([](vantiro::testing::Connection& c) {
    c.read_head();
    c.send(vantiro::testing::stream_head());
    // This one event proves to the client that the stream is open; after it the handler sends
    // nothing and only waits for the peer to close.
    c.send_chunk("data: open\n\n");
    c.wait_peer_closed(30s);
  });

  std::vector<double> to_close_ms, to_answer_ms;
  for (int i = 0; i < streams; ++i) {
    const std::string id = "c" + std::to_string(i);
    auto has = [&](const std::string& suffix) { return !app.events_named("sse:" + id + ":" + suffix).empty(); };
    auto reply = app.invoke("main", "sse_connect", {{"streamId", id}, {"url", server.url()}, {"token", "t"}});
    // Waiting for the first message makes sure the disconnect hits an established stream, not one
    // still connecting.
    if (!wait_for([&] { return has("message"); }, 5s)) {
      std::fprintf(stderr, "stream %d did not open\n", i);
      return 1;
    }
    // Taken before the call, so both figures include the time sse_disconnect itself needs to be
    // answered.
    const auto t0 = Clock::now();
    app.invoke("main", "sse_disconnect", {{"streamId", id}}).get();
    if (!wait_for([&] { return has("close"); }, 5s)) {
      std::fprintf(stderr, "stream %d did not close\n", i);
      return 1;
    }
    const auto t1 = Clock::now();
    // The answer is awaited only after the close event was seen, so its figure is never below the
    // close figure, even if the answer came first.
    reply.wait();
    const auto t2 = Clock::now();
    to_close_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    to_answer_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    // Drops this stream's recorded events, so the record searched by has does not grow with the
    // number of streams.
    app.clear_events();
  }
  std::printf("cancellation of an open, silent stream (%d streams)\n", streams);
  std::printf("  disconnect -> close event:  p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", percentile(to_close_ms, 0.5),
              percentile(to_close_ms, 0.99), *std::max_element(to_close_ms.begin(), to_close_ms.end()));
  std::printf("  disconnect -> answer:       p50 %.3f ms  p99 %.3f ms  max %.3f ms\n", percentile(to_answer_ms, 0.5),
              percentile(to_answer_ms, 0.99), *std::max_element(to_answer_ms.begin(), to_answer_ms.end()));
  return 0;
}
