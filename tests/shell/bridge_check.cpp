// A program built on the shell alone: it opens a page in the real webview that checks
// the bridge from the inside (events, replies, errors, origins) and reports back.
// Usage: bridge_check <folder of the test pages>. Exit status 0 when every check passed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "shell/builder.hpp"
#include "shell/context.hpp"

using namespace shell;

namespace {

// Holds the test pages in memory and hands them out by path. main fills `files` before the run
// starts and leaves it alone afterwards, so lookups need no lock.
class FileAssets : public AssetSet {
 public:
  std::map<std::string, std::string> files;
  // The match is on the whole key, leading slash included: "/second.html" is found, "second.html"
  // gives nullopt. A hit returns a fresh copy of the bytes.
  std::optional<std::vector<uint8_t>> get(const std::string& path) const override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }
  std::vector<std::string> paths() const override { return {}; }
  std::vector<std::string> script_hashes() const override { return {}; }
};

// A file that cannot be opened yields an empty string, not an error, so a wrong folder shows up
// later as an empty page.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Serves the foreign page on 127.0.0.1 until closed.
class ForeignServer {
 public:
  // Binding to port 0 lets the kernel pick a free port, which getsockname reads back. The thread
  // starts last because serve() uses page_ and the listening socket.
  explicit ForeignServer(std::string page) : page_(std::move(page)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 16);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // serve() sits in a blocking accept. On Linux, shutting the listening socket down makes that
  // accept fail, which ends the loop; without it the join could wait for ever.
  ~ForeignServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  // Takes one connection at a time and answers with the same page whatever path was asked for. A
  // failing accept is the way out of the loop.
  void serve() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      (void)!read(c, buf, sizeof buf);
      // size() counts bytes, as Content-Length must, so multi-byte UTF-8 text in the page is
      // announced at its full length.
      std::string resp = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                         std::to_string(page_.size()) + "\r\nConnection: close\r\n\r\n" + page_;
      (void)!write(c, resp.data(), resp.size());
      close(c);
    }
  }
  std::string page_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bridge_check <page folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto assets = std::make_shared<FileAssets>();
  assets->files["/index.html"] = read_file(dir + "/bridge_page.html");
  assets->files["/second.html"] = read_file(dir + "/bridge_second.html");
  assets->files["/assets/app.css"] = "body { margin: 0 }";
  // Declared before the builder and so destroyed after it: the command handler keeps a reference
  // to it for foreign_port.
  ForeignServer foreign(read_file(dir + "/bridge_evil.html"));

  // Without --automation no inspector socket may open, whoever asked for one.
  int inspector_port = 0;
  {
    // Port 0 makes the kernel choose a free port. The probe is closed again so that a later
    // successful connect to this port means somebody else opened it.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    inspector_port = ntohs(addr.sin_port);
    close(probe);
  }
  const std::string inspector = "127.0.0.1:" + std::to_string(inspector_port);
  setenv("WEBKIT_INSPECTOR_SERVER", inspector.c_str(), 1);
  setenv("WEBKIT_INSPECTOR_HTTP_SERVER", inspector.c_str(), 1);
  // A loopback connect succeeds when something listens on the port and is refused otherwise, so
  // its result answers the question without sending any data.
  auto inspector_listening = [inspector_port] {
    int c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(inspector_port));
    bool open = connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(c);
    return open;
  };

  AppContext ctx;
  ctx.identity = {"Bridge check", "0.0.1", "com.vantiro.bridge-check", "bridge-check"};
  WindowConfig main;
  main.label = "main";
  main.title = "Bridge check";
  main.width = 1000;
  main.height = 700;
  main.min_width = 800;
  main.min_height = 560;
  ctx.windows.push_back(main);
  ctx.assets = assets;
  // Maps a built-in command to the labels of the windows that may call it. The names handled in
  // command_handler below, such as echo, are not listed here.
  ctx.permissions.grants = {{"plugin:app|version", {"main"}},
                            {"plugin:event|emit", {"second"}},
                            {"plugin:event|listen", {"main"}},
                            {"plugin:window|inner_size", {"main"}},
                            {"plugin:window|outer_position", {"main"}},
                            {"plugin:window|start_dragging", {"main"}}};

  std::atomic<int> records{0};
  std::string second_label;
  int status = 1;
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;

  auto builder = make_gtk_builder();
  builder->setup([&](App& app) -> Result<void> {
    // Before the page has loaded: must run once it has.
    app.get_window("main")->eval("window.__evalRan = true;");
    // Watchdog: a page that never reports fails the run.
    app.runtime().spawn_blocking([&] {
      std::unique_lock lock(mu);
      // wait_for returns the predicate's value, so false means the 60 s ran out with `finished`
      // still unset. Early wake-ups just go back to waiting.
      if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
        std::fprintf(stderr, "FAIL: the page did not report within 60 s\n");
        app.exit(3);
      }
    });
    return {};
  });
  // Returns true when the name is one of its own, even if the answer comes later from another
  // thread, and false to leave the command unclaimed. Tasks that answer later hold their own copy
  // of `call`.
  builder->command_handler([&](App& app, CommandCall call) -> bool {
    const std::string& n = call.name();
    const Json& a = call.args();
    if (n == "echo") {
      call.resolve(a);
    } else if (n == "ordered") {
      Json o = Json::object();
      o["z"] = 1;
      o["a"] = 2;
      o["m"] = 3;
      call.resolve(o);
    } else if (n == "press_and_move") {
      // A real pointer press on the page, held while the pointer moves (xdotool on this display).
      auto pos = app.get_window("main")->inner_position();
      if (!pos) {
        call.reject(pos.error());
        return true;
      }
      // 200 pixels in from the content's corner, so that the press lands on the page and not on a
      // window border. With the content at (10, 20) the press is at (210, 220), and dx 60, dy 30
      // moves it to (270, 250).
      const int x = pos.value().x + 200, y = pos.value().y + 200;
      const int dx = a.value("dx", 0), dy = a.value("dy", 0);
      // The sleeps alone add up to 1.3 s and std::system blocks throughout. On a blocking worker
      // this leaves the handler free to return, so the page can react to the press while the
      // button is held.
      app.runtime().spawn_blocking([call, x, y, dx, dy] {
        const std::string cmd = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                " mousedown 1 sleep 0.5 mousemove " + std::to_string(x + dx) + " " +
                                std::to_string(y + dy) + " sleep 0.5 mouseup 1 sleep 0.3";
        int rc = std::system(cmd.c_str());
        if (rc == 0)
          call.resolve(nullptr);
        else
          call.reject("xdotool failed: " + std::to_string(rc));
      });
    } else if (n == "drop") {
      // Claimed and never answered: the page must not wait for ever.
    } else if (n == "fail") {
      call.reject("it failed: \"quoted\" ü");
    } else if (n == "bad_emit") {
      auto r = app.emit("bad name!", nullptr);
      if (r)
        call.resolve(nullptr);
      else
        call.reject(r.error());
    } else if (n == "burst") {
      // The events and the reply come from the same task, in this order, which is what lets the
      // page expect its whole burst before the reply. `t` and `count` are copied because the task
      // can outlive this handler call.
      app.runtime().spawn([&app, call, t = a.value("t", 0), count = a.value("count", 0)] {
        for (int i = 0; i < count; ++i) app.emit("burst", Json{{"t", t}, {"i", i}});
        call.resolve(nullptr);
      });
    } else if (n == "foreign_port") {
      call.resolve(foreign.port());
    } else if (n == "record") {
      ++records;
      std::fprintf(stderr, "FAIL: a foreign page ran a command\n");
      call.resolve(nullptr);
    } else if (n == "records") {
      call.resolve(records.load());
    } else if (n == "window_count") {
      call.resolve(app.windows().size());
    } else if (n == "resize") {
      app.runtime().spawn([&app, call, w = a.value("width", 0.0), h = a.value("height", 0.0)] {
        auto r = app.get_window("main")->set_size_logical({w, h});  // from a worker: carried out on the main thread
        if (r)
          call.resolve(nullptr);
        else
          call.reject(r.error());
      });
    } else if (n == "open_second") {
      WindowConfig second;
      second.label = "second";
      second.url = "second.html";
      second.width = 300;
      second.height = 200;
      auto w = app.create_window(second);
      if (w)
        call.resolve(nullptr);
      else
        call.reject(w.error());
    } else if (n == "second_hello") {
      // The label the shell knows the caller by is compared with the one its page reports. A
      // mismatch is stored as text, for example "second (page saw another)", so that a later
      // comparison with "second" fails.
      second_label = call.window_label() + (a.value("label", "") == call.window_label() ? "" : " (page saw another)");
      call.resolve(nullptr);
    } else if (n == "second_label") {
      call.resolve(second_label);
    } else if (n == "report") {
      const Json failures = a.value("failures", Json::array());
      for (const auto& note : a.value("notes", Json::array()))
        std::fprintf(stderr, "INFO: %s\n", note.get<std::string>().c_str());
      for (const auto& f : failures) std::fprintf(stderr, "FAIL: %s\n", f.get<std::string>().c_str());
      // Probed at report time, while the webview is still running; after the exit a closed port
      // would prove nothing.
      const bool inspector_open = inspector_listening();
      if (inspector_open) std::fprintf(stderr, "FAIL: an inspector socket is listening on %s\n", inspector.c_str());
      status = failures.empty() && records == 0 && !inspector_open ? 0 : 1;
      std::fprintf(stderr, "%s\n", status == 0 ? "PASS: every bridge check" : "FAILED");
      {
        // Set under the lock so that the watchdog cannot miss it between testing `finished` and
        // going to sleep, and before app.exit so that a late timeout does not ask for status 3.
        std::lock_guard lock(mu);
        finished = true;
      }
      cv.notify_all();
      call.resolve(nullptr);
      app.exit(status);
    } else {
      return false;
    }
    return true;
  });

  // Blocks until the program exits. Just argv[0] is passed on, so the page folder is not taken for
  // an argument of the shell.
  auto code = builder->run(ctx, {argv[0]});
  if (!code) {
    std::fprintf(stderr, "FAIL: %s\n", code.error().c_str());
    return 2;
  }
  {
    // Covers a run that ended without a report: the watchdog is released at once and does not sit
    // out the rest of its 60 s.
    std::lock_guard lock(mu);
    finished = true;
  }
  cv.notify_all();
  return code.value();
}
