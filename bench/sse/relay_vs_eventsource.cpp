// Events relayed from a socket to a page handler through the stream relay, against the same
// stream read by the webview's own EventSource, in one run of the real shell (GTK backend;
// run under Xvfb through bench/sse/run.sh).
//   sse_relay_bench [burst events] [paced events] [pace in microseconds]
// Each event's data carries the server's wall-clock stamp; the page takes the difference on
// arrival, with its clock put onto the native one through a few timed clock reads (the error,
// printed with the results, is the larger of half the quickest round trip and the clock's step).
#include <sys/time.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "lib/router.hpp"
#include "shell/builder.hpp"
#include "tests/sse/loopback_server.hpp"

#ifndef BENCH_PAGE
#error "BENCH_PAGE names the page file"
#endif

using namespace std::chrono_literals;

namespace {

int64_t wall_us() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1'000'000 + tv.tv_usec;
}

class PageAssets : public shell::AssetSet {
 public:
  explicit PageAssets(std::string page) : page_(std::move(page)) {}
  std::optional<std::vector<uint8_t>> get(const std::string& path) const override {
    if (path != "/index.html") return std::nullopt;
    return std::vector<uint8_t>(page_.begin(), page_.end());
  }
  std::vector<std::string> paths() const override { return {"/index.html"}; }
  std::vector<std::string> script_hashes() const override { return {}; }

 private:
  std::string page_;
};

std::string event(int seq) {
  return "id: " + std::to_string(seq) + "\ndata: {\"seq\":" + std::to_string(seq) + ",\"t\":" +
         std::to_string(wall_us()) + "}\n\n";
}

// /burst: `burst` events as fast as the socket takes them; /paced: `paced` events `pace` apart.
void serve(vantiro::testing::Connection& c, int burst, int paced, int pace_us) {
  const std::string head = c.read_head();
  c.send("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
         "Access-Control-Allow-Origin: *\r\nTransfer-Encoding: chunked\r\n\r\n");
  if (head.rfind("GET /burst", 0) == 0) {
    for (int i = 0; i < burst;) {
      std::string batch;
      for (int k = 0; k < 50 && i < burst; ++k) batch += event(++i);
      if (!c.send_chunk(batch)) return;
    }
  } else {
    for (int i = 1; i <= paced; ++i) {
      if (!c.send_chunk(event(i))) return;
      std::this_thread::sleep_for(std::chrono::microseconds(pace_us));
    }
  }
  c.send("0\r\n\r\n");
  c.wait_peer_closed(5s);
}

void print_row(const char* label, const shell::Json& r) {
  auto num = [&](const char* key) { return r.contains(key) && r[key].is_number() ? r[key].get<double>() : -1.0; };
  std::printf("  %-22s %8d events  %10.0f events/s  p50 %7.2f ms  p99 %7.2f ms%s%s\n", label,
              r.value("received", 0), num("eventsPerSecond"), num("p50Ms"), num("p99Ms"),
              r["error"].is_string() ? "  error: " : "", r["error"].is_string() ? r["error"].get<std::string>().c_str() : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int burst = argc > 1 ? std::stoi(argv[1]) : 20000;
  const int paced = argc > 2 ? std::stoi(argv[2]) : 2000;
  const int pace_us = argc > 3 ? std::stoi(argv[3]) : 1000;

  std::ifstream file(BENCH_PAGE);
  std::stringstream page;
  page << file.rdbuf();

  vantiro::testing::LoopbackServer server(
      [&](vantiro::testing::Connection& c) { serve(c, burst, paced, pace_us); });

  shell::AppContext context;
  context.identity = {"Vantiro stream bench", "0.0.0", "com.vantiro.bench.sse", "vantiro-bench"};
  shell::WindowConfig window;
  window.label = "main";
  window.title = "stream bench";
  context.windows.push_back(window);
  context.assets = std::make_shared<PageAssets>(page.str());

  shell::Json result;
  auto builder = shell::make_gtk_builder();
  builder->command_handler([&](shell::App& app, shell::CommandCall call) {
    if (call.name() == "bench_config") {
      call.resolve({{"origin", "http://127.0.0.1:" + std::to_string(server.port())},
                    {"burstPath", "/burst"},
                    {"pacedPath", "/paced"},
                    {"burst", burst},
                    {"paced", paced}});
      return true;
    }
    if (call.name() == "bench_clock") {
      call.resolve(wall_us());
      return true;
    }
    if (call.name() == "bench_result") {
      result = call.args();
      call.resolve(nullptr);
      app.exit(0);
      return true;
    }
    return vantiro::route_command(app, call);
  });
  auto code = builder->run(std::move(context), {"sse_relay_bench"});
  if (!code) {
    std::fprintf(stderr, "%s\n", code.error().c_str());
    return 1;
  }
  if (result.is_null() || result.contains("failure")) {
    std::fprintf(stderr, "bench failed: %s\n", result.dump().c_str());
    return 1;
  }
  std::printf("stream relay vs EventSource (%d burst events, %d paced events %d us apart)\n", burst, paced, pace_us);
  std::printf("page clock aligned within +-%.3f ms\n", result.value("clockErrorMs", 0.0));
  for (const char* run : {"burst", "paced"}) {
    const auto& relay = result["relay_" + std::string(run)];
    const auto& es = result["eventsource_" + std::string(run)];
    std::printf("%s\n", run);
    print_row("relay", relay);
    print_row("EventSource", es);
    auto ratio = [](const shell::Json& a, const shell::Json& b, const char* key) {
      return a[key].is_number() && b[key].is_number() && b[key].get<double>() > 0
                 ? a[key].get<double>() / b[key].get<double>() : -1.0;
    };
    std::printf("  relay / EventSource:   throughput %.2f  p50 %.2f  p99 %.2f\n", ratio(relay, es, "eventsPerSecond"),
                ratio(relay, es, "p50Ms"), ratio(relay, es, "p99Ms"));
  }
  return 0;
}
