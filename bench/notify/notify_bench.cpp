// Notification stream figures (not a test), on a private session bus with the tests'
// notification server: the time from an event's last byte on the wire to the Notify call at
// the server, and the process's memory while one stream delivers 10,000 events: resident memory,
// and the heap bytes the process keeps per event between a tenth of the events and all of them
// (the notification server only counts, so what stays is the app's).
//   notify_bench [latency samples] [events]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/router.hpp"
#include "notification/stream.hpp"
#include "shell/context.hpp"
#include "shell/testing/testing.hpp"
#include "tests/notification/fake_notification_server.hpp"
#include "tests/sse/loopback_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// Bytes in use on the heap; after malloc_trim so that freed memory is not counted.
double heap_bytes() {
  malloc_trim(0);
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

std::string block(size_t i) {
  const std::string id = "bench-" + std::to_string(i);
  return "data: {\"notificationId\":\"" + id + "\",\"type\":\"meeting-starting\",\"calendarEventId\":\"evt-" + id +
         "\",\"title\":\"Pipeline review " + std::to_string(i) + "\"}\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  const size_t samples = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const size_t events = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10'000;
  // The figures go to standard output; the app's own log lines there (one per notification) do not.
  FILE* table = fdopen(dup(STDOUT_FILENO), "w");
  if (!table || !freopen("/dev/null", "w", stdout)) return 1;

  std::mutex mu;
  std::vector<Clock::time_point> notified;
  notified.reserve(samples + events);  // grows nowhere while memory is measured
  vantiro::testing::FakeNotificationServer* server_ptr = nullptr;
  vantiro::testing::FakeNotificationServer notifd([&](const auto& shown) {
    {
      std::lock_guard lock(mu);
      notified.push_back(Clock::now());
    }
    server_ptr->close(shown.id, 1);  // expired: the job ends and frees its thread
  }, vantiro::testing::FakeNotificationServer::Records::CountOnly);
  server_ptr = &notifd;
  if (!notifd.owns_name()) {
    std::fprintf(stderr, "notify_bench: no session bus to own the notification service on\n");
    return 1;
  }
  auto count = [&] {
    std::lock_guard lock(mu);
    return notified.size();
  };
  auto wait_count = [&](size_t n) {
    const auto deadline = Clock::now() + 120s;
    while (count() < n && Clock::now() < deadline) std::this_thread::sleep_for(200us);
    return count() >= n;
  };

  std::vector<double> latencies;
  double rss_start = 0, rss_tenth = 0, rss_end = 0;
  double heap_tenth = 0, heap_end = 0;
  // The test app keeps every event it emits for the tests to read; a page would not.
  std::atomic<shell::testing::TestApp*> test_app{nullptr};
  auto forget_events = [&] {
    if (auto* a = test_app.load()) a->clear_events();
  };
  vantiro::testing::LoopbackServer service([&](vantiro::testing::Connection& c) {
    c.read_head();
    c.send(vantiro::testing::stream_head());
    size_t next = 0;
    // Paced single events: the time from the last byte sent to the Notify call.
    for (; next < samples; ++next) {
      const size_t before = count();
      c.send_chunk(block(next));
      const auto sent = Clock::now();
      if (!wait_count(before + 1)) break;
      std::lock_guard lock(mu);
      latencies.push_back(std::chrono::duration<double, std::milli>(notified[before] - sent).count());
    }
    // Then many more over the same stream, in chunks of 50.
    rss_start = rss_mib();
    for (size_t sent = 0; sent < events; ++next) {
      std::string chunk;
      for (int k = 0; k < 50 && sent < events; ++k, ++sent) chunk += block(samples + sent);
      c.send_chunk(chunk);
      wait_count(samples + sent);
      forget_events();
      if (sent == events / 10) {
        rss_tenth = rss_mib();
        heap_tenth = heap_bytes();
      }
    }
    rss_end = rss_mib();
    heap_end = heap_bytes();
    c.wait_peer_closed(60s);
  });

  shell::AppContext context;
  context.identity.identifier = "com.vantiro.app";
  shell::testing::TestApp app(context, {"vantiro"}, shell::core::Handlers{{}, {}, vantiro::route_command});
  test_app = &app;
  app.invoke_sync("main", "start_notification_stream",
                  {{"baseUrl", "http://127.0.0.1:" + std::to_string(service.port())}, {"token", "bench"}});
  const bool done = wait_count(samples + events);
  app.invoke_sync("main", "stop_notification_stream");
  while (vantiro::notification::running_stream_tasks() > 0) std::this_thread::sleep_for(10ms);
  app.wait_idle(30s);
  if (!done || latencies.empty()) {
    std::fprintf(stderr, "notify_bench: only %zu of %zu notifications arrived\n", count(), samples + events);
    return 1;
  }

  std::sort(latencies.begin(), latencies.end());
  const double median = latencies[latencies.size() / 2];
  std::fprintf(table, "| last byte on the wire -> Notify at the server, ms (%zu events) | %.2f | — | — | %.2f / %.2f / %.2f |\n",
              latencies.size(), median, latencies.front(), median, latencies.back());
  std::fprintf(table, "| resident memory after %zu of %zu streamed events, MiB | %.1f | %.1f (at the start) | %.2f | — |\n",
              events / 10, events, rss_tenth, rss_start, rss_tenth / rss_start);
  std::fprintf(table, "| resident memory after all %zu streamed events, MiB | %.1f | %.1f (after %zu) | %.2f | — |\n", events,
              rss_end, rss_tenth, events / 10, rss_end / rss_tenth);
  std::fprintf(table, "| heap bytes kept per event, from event %zu to %zu | %.1f | — | — | — |\n", events / 10, events,
              (heap_end - heap_tenth) / static_cast<double>(events - events / 10));
  std::fclose(table);
  return 0;
}
