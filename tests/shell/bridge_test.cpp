// The page bridge in the real webview, built on the shell alone: one case per rule, each on a
// freshly loaded page of the app's scheme. The GTK main loop runs on the main thread; the
// cases run on a thread of their own and wait for the page with load_and_wait / eval_and_wait.
// Usage: shell_bridge_test <folder of the test pages> [gtest flags]
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "shell/builder.hpp"
#include "shell/context.hpp"
#include "shell/gtk/gtk_app.hpp"

using namespace shell;

namespace {

// Upper bound for a single wait on the page. A page that stays silent then fails its case and does
// not hang the whole run.
constexpr auto kWait = std::chrono::seconds(30);

// In-memory assets keyed by absolute path. main fills the map before the webview starts; from then
// on it is just read.
class FileAssets : public AssetSet {
 public:
  std::map<std::string, std::string> files;
  // No fallback here: an unknown path gives nullopt, and what is served in its place is the
  // shell's decision, which the index fallback case below relies on.
  std::optional<std::vector<uint8_t>> get(const std::string& path) const override {
    auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return std::vector<uint8_t>(it->second.begin(), it->second.end());
  }
  std::vector<std::string> paths() const override { return {}; }
  std::vector<std::string> script_hashes() const override { return {}; }
};

// Gives an empty string when the file cannot be read. web_processes() depends on this to pass over
// entries of /proc that have no stat file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Asks the kernel for a free port by binding to port 0, then releases it. The number is not
// reserved: it was free at the moment of the call, which is enough for a port nobody is expected
// to open.
int free_port() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  close(probe);
  return ntohs(addr.sin_port);
}

// True when a loopback connect succeeds, that is, when some process accepts connections on the
// port.
bool listening(int port) {
  int c = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool open = connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(c);
  return open;
}

// Serves one page of another origin on 127.0.0.1 until destroyed.
class ForeignServer {
 public:
  // The socket is bound and listening before the thread starts, so port() can be put into a page's
  // URL as soon as the constructor is done.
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
  // The shutdown wakes serve() out of its blocking accept with an error; the join relies on that
  // to return.
  ~ForeignServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }

 private:
  // The request is read and dropped: "/evil.html" and "/evil-top.html" get the same page.
  // Connections are handled one after the other.
  void serve() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      (void)!read(c, buf, sizeof buf);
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

// What the running program shares with the cases.
struct Shared {
  // Set in the setup callback before the cases thread is created, so the cases can read it without
  // a lock. The two ports are likewise filled in before the run starts.
  App* app = nullptr;
  int foreign_port = 0;
  int inspector_port = 0;
  std::atomic<int> records{0};  // commands run by foreign pages
  // Guards second_label, which one command writes and another reads.
  std::mutex mu;
  std::string second_label;
  Json first_page;  // what the first page saw at its start, read once it had loaded
};
Shared g;

// Call it on the main thread, as the callers here do through run_on_main. The pointer is borrowed:
// the window reference is dropped on return, so the view must not be kept beyond the window's
// life. A missing window gives null.
WebKitWebView* view_of(const std::string& label) {
  auto w = std::dynamic_pointer_cast<gtk::GtkShellWindow>(g.app->get_window(label));
  return w ? w->view() : nullptr;
}

// On a timeout the failure is recorded and a default T comes back: false for a load, an EvalResult
// with ok unset for a script. The work itself is not cancelled and may still finish later, so its
// promise must not live on the waiting caller's stack.
template <typename T>
T wait_for(std::future<T>& f, const std::string& what) {
  if (f.wait_for(kWait) != std::future_status::ready) {
    ADD_FAILURE() << "timed out: " << what;
    return T{};
  }
  return f.get();
}

// Loads `path` of the app's scheme in the window and waits until it has finished loading.
bool load_and_wait(const std::string& path, const std::string& label = "main") {
  struct Wait {
    std::promise<bool> done;
    gulong id = 0;
    WebKitWebView* view = nullptr;
  };
  // On the heap because the load may finish after the caller has timed out and returned. Whichever
  // callback path sets the promise also deletes it; the future stays valid without it.
  auto* wait = new Wait;
  auto f = wait->done.get_future();
  g.app->run_on_main([wait, path, label] {
    wait->view = view_of(label);
    if (!wait->view) {
      wait->done.set_value(false);
      delete wait;
      return;
    }
    // The plus turns the captureless lambda into the plain function pointer that a GTK signal
    // needs, so its state travels through `data`.
    auto on_load = +[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
      auto* w = static_cast<Wait*>(data);
      // The signal also fires when a load starts and commits. Finished means that loading has
      // ended, which WebKit reports after an error too.
      if (event != WEBKIT_LOAD_FINISHED) return;
      // Disconnected before the delete, or the next load in this view would call back with a freed
      // pointer.
      g_signal_handler_disconnect(v, w->id);
      w->done.set_value(true);
      delete w;
    };
    // Connected before the load is requested, so that no event is missed and the handler finds its
    // own id filled in.
    wait->id = g_signal_connect(wait->view, "load-changed", G_CALLBACK(on_load), wait);
    webkit_web_view_load_uri(wait->view, ("vtr://app/" + path).c_str());
  });
  return wait_for(f, "loading " + path);
}

// Either ok with a value, or not ok with an error text. A default-constructed one, as a timeout
// returns, is not ok and has an empty error.
struct EvalResult {
  bool ok = false;
  Json value;
  std::string error;
};

// Runs `body` as the body of an async function in the page's world and waits for what it
// returns (as JSON; undefined is null) or throws.
EvalResult eval_and_wait(const std::string& body, const std::string& label = "main") {
  // Owned by the callbacks below, for the same reason as in load_and_wait: the answer can come
  // after the wait has been given up.
  auto* done = new std::promise<EvalResult>;
  auto f = done->get_future();
  g.app->run_on_main([done, body, label] {
    WebKitWebView* view = view_of(label);
    if (!view) {
      done->set_value({false, nullptr, "no window " + label});
      delete done;
      return;
    }
    auto finished = +[](GObject* source, GAsyncResult* res, gpointer data) {
      auto* p = static_cast<std::promise<EvalResult>*>(data);
      GError* error = nullptr;
      // Null when the script threw or its promise was rejected; the message is then in `error`,
      // which has to be freed.
      JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
      EvalResult r;
      if (!v) {
        r.error = error ? error->message : "no value";
        g_clear_error(&error);
      } else {
        r.ok = true;
        // undefined has no JSON form, so it is turned into null here. A value that cannot be
        // serialised ends up as null as well.
        char* json = jsc_value_is_undefined(v) ? nullptr : jsc_value_to_json(v, 0);
        // Parsing with exceptions off gives a discarded value on bad text, where a throw would
        // have to pass through GLib's C frames.
        r.value = json ? Json::parse(json, nullptr, false) : Json(nullptr);
        g_free(json);
        g_object_unref(v);
      }
      p->set_value(std::move(r));
      delete p;
    };
    // Length -1 means the body is read up to its terminating NUL. The null world name selects the
    // page's own script world, which is why the body can see globals such as `shell`.
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   finished, done);
  });
  return wait_for(f, "the page to answer: " + body.substr(0, 80));
}

// Member order aside: what pages send keeps no order across the message channel.
nlohmann::json canon(const Json& j) { return nlohmann::json::parse(j.dump()); }

// The value `body` returns; a throw fails the case.
Json value_of(const std::string& body, const std::string& label = "main") {
  EvalResult r = eval_and_wait(body, label);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value. After a throw the caller carries on with null.
  EXPECT_TRUE(r.ok) << body << "\nthrew: " << r.error;
  return r.value;
}

// The text a page call rejects with; a call that resolves fails the case.
std::string rejection_of(const std::string& call) {
  // The catch hands back the rejection as it is. The bridge is expected to reject with a plain
  // string; anything else is returned by this function as its JSON text, so the comparison in the
  // case fails and shows it.
  Json r = value_of("try { await " + call + "; return {resolved: true}; } catch (e) { return {error: e}; }");
  EXPECT_FALSE(r.contains("resolved")) << call << " resolved";
  return r.contains("error") && r["error"].is_string() ? r["error"].get<std::string>() : r.dump();
}

// Each case starts on a fresh page; `shell` is the hand-over the page took at its start.
class Bridge : public ::testing::Test {
 protected:
  // A failed load is fatal here, so the case's body is skipped. Page state is reset this way, but
  // native state is not: extra windows and counters carry over from case to case.
  void SetUp() override { ASSERT_TRUE(load_and_wait("index.html")); }
};

using HostilePage = Bridge;

// Looks at the snapshot taken of the very first page, since SetUp has replaced that page by now.
// The defaults are the failing values, so a missing member fails the check and does not slip
// through.
TEST_F(Bridge, HandsOverTheTransportBeforePageScriptsAndRunsSetupScriptsAfterTheFirstLoad) {
  const Json& start = g.first_page;
  EXPECT_EQ(start.value("label", Json()), "main");
  EXPECT_EQ(start.value("gone", false), true) << "the hand-over global is left on the page";
  EXPECT_EQ(start.value("evalRanEarly", true), false) << "a setup script ran before the page";
  EXPECT_EQ(start.value("evalRanAfterLoad", false), true) << "a setup script did not run once the page had loaded";
  EXPECT_EQ(value_of("return [typeof shell.invoke, typeof shell.onEvent, '__vtrShell' in window]"),
            Json::parse(R"(["function", "function", false])"));
}

TEST_F(Bridge, RepliesCarryAwkwardJsonWhole) {
  Json payload = Json::parse(R"({"s": "ü ñ 日本 \"quotes\" \\ back \u2028 \u2029 </script> 😀 \u0000 nul",
                                 "n": [1, 2.5, -3e20, {"x": null, "t": true}], "e": ""})");
  EXPECT_EQ(canon(value_of("return await shell.invoke('echo', " + payload.dump() + ")")), canon(payload));
  // What the native side builds keeps its member order.
  EXPECT_EQ(value_of("return Object.keys(await shell.invoke('ordered', {})).join()"), "z,a,m");
  // Compared inside the page, so the 300,000 characters cross through the bridge under test and
  // just a boolean comes back through the eval.
  EXPECT_EQ(value_of("const big = 'x'.repeat(300000); return (await shell.invoke('echo', { big })).big === big"), true);
  // Absent arguments arrive as an empty object.
  EXPECT_EQ(value_of("return await shell.invoke('echo')"), Json::object());
}

TEST_F(Bridge, EveryCallSettlesWithTheWholeTextOfItsError) {
  struct Case {
    const char* call;
    std::string error;
  };
  const std::string unicode = ": the arguments cannot be sent: they hold text that is not valid Unicode";
  // Errors that hold a NUL are built with an explicit length, as a plain literal would stop there:
  // 8 for "Command ", 18 for the name, 1 for the NUL and 11 for "x not found" make 38. The reduce
  // call wraps 0 in one array per element, so 300 elements give 300 levels, above the limit of
  // 256.
  const Case cases[] = {
      {"shell.invoke('x', {})", "Command x not found"},
      {"shell.invoke('plugin:window|set_position', { x: 1, y: 1 })", "Command plugin:window|set_position not allowed by ACL"},
      {"shell.invoke('fail', {})", "it failed: \"quoted\" ü"},
      {"shell.invoke('drop', {})", "Command drop was not answered"},
      {"shell.invoke('start_oauth_server\\u0000x', {})", std::string("Command start_oauth_server\0x not found", 38)},
      {"shell.invoke('fail_nul', {})", std::string("before\0after", 12)},
      {"shell.invoke('echo', { s: 'a\\ud800b' })", "Command echo" + unicode},
      {"shell.invoke('echo', { ['\\udc00']: 1 })", "Command echo" + unicode},
      {"shell.invoke('ec\\ud800ho', {})", "Command ec\uFFFDho: the name is not valid Unicode"},
      {"shell.invoke('echo', { deep: Array.from({ length: 300 }).reduce((v) => [v], 0) })",
       "Command echo: the arguments cannot be read: they are nested more than 256 levels deep"},
  };
  for (const auto& c : cases) EXPECT_EQ(rejection_of(c.call), c.error) << c.call;
  // 40,000 levels: refused by the page or by the shell, never left pending.
  EXPECT_EQ(rejection_of("shell.invoke('echo', { deep: Array.from({ length: 40000 }).reduce((v) => [v], 0) })").rfind(
                "Command echo: the arguments cannot ", 0),
            0u);
  // Just a part of the text is checked, unlike in the table, so the rest of the wording may
  // change.
  EXPECT_NE(rejection_of("shell.invoke('bad_emit', {})").find("invalid event name"), std::string::npos);
  // A surrogate pair is valid text.
  EXPECT_EQ(value_of("return (await shell.invoke('echo', { s: '\\ud83d\\ude00' })).s"), "😀");
}

TEST_F(Bridge, BuiltInGroupsAnswerBehindTheGrantTable) {
  EXPECT_EQ(value_of("return await shell.invoke('plugin:app|version', {})"), "0.0.1");
  // The command answers in physical pixels and the page measures in CSS pixels, hence the ratio:
  // 1000 CSS pixels at a ratio of 2 must be reported as 2000. Rounding covers fractional ratios.
  EXPECT_EQ(value_of("const s = await shell.invoke('plugin:window|inner_size', {});"
                     "return s.width === Math.round(innerWidth * devicePixelRatio) && s.height === Math.round(innerHeight * devicePixelRatio)"),
            true);
  // main holds the grant for this command, so the refusal comes from the command itself: the fresh
  // page has had no press yet.
  EXPECT_EQ(rejection_of("shell.invoke('plugin:window|start_dragging', {})"), "no pointer press to start a drag from");
}

TEST_F(Bridge, NativeMoveDragFollowsARealPointerPress) {
  // The listener is in place before the press is made, and success and failure both resolve the
  // promise so that an error text shows up in `result`. The position is read again after
  // press_and_move has replied, when the button is up. Needs xdotool and a display.
  Json r = value_of(R"(
    const dragged = new Promise((resolve) => document.addEventListener('pointerdown', () =>
      shell.invoke('plugin:window|start_dragging', {}).then(() => resolve('ok'), (e) => resolve(e)), { once: true }));
    const before = await shell.invoke('plugin:window|outer_position', {});
    await shell.invoke('press_and_move', { dx: 60, dy: 30 });
    const result = await dragged;
    const after = await shell.invoke('plugin:window|outer_position', {});
    return { result, dx: after.x - before.x, dy: after.y - before.y };)");
  EXPECT_EQ(canon(r), canon(Json::parse(R"({"result": "ok", "dx": 60, "dy": 30})")));
}

TEST_F(Bridge, EventsOfEachThreadArriveInOrderAndBeforeItsReply) {
  // Six tasks emit 150 events each, 900 in total, mixed freely between tasks. The count is checked
  // in the reply's own then(), so an event delivered after its reply is caught even if it arrives
  // a moment later.
  Json r = value_of(R"(
    const threads = 6, count = 150;
    const seen = Array.from({ length: threads }, () => []);
    const problems = [];
    let order = '';
    shell.onEvent((event, p) => { if (event === 'burst') { seen[p.t].push(p.i); order = Object.keys(p).join(); } });
    await Promise.all(Array.from({ length: threads }, (_, t) => shell.invoke('burst', { t, count }).then(() => {
      if (seen[t].length !== count) problems.push(`thread ${t}: ${seen[t].length} of ${count} before its reply`);
    })));
    for (let t = 0; t < threads; t++) if (!seen[t].every((v, i) => v === i)) problems.push(`thread ${t}: out of order`);
    return { problems, order };)");
  EXPECT_EQ(r["problems"], Json::array());
  // The sender inserts t before i; an alphabetical order would read "i,t".
  EXPECT_EQ(r["order"], "t,i") << "the payload's member order";
}

TEST_F(Bridge, EventsArriveWholeAcrossDeliveriesOfAnySize) {
  // Awkward text, one event larger than a delivery's bound, and small ones around it.
  Json r = value_of(R"(
    const got = [];
    shell.onEvent((event, p) => { if (event === 'awkward') got.push(p); });
    await shell.invoke('emit_awkward', {});
    return got.map((p) => [p.i, typeof p.s === 'string' ? p.s.length : -1, typeof p.s === 'string' ? p.s.slice(0, 24) : null]);)");
  ASSERT_TRUE(r.is_array());
  // Fatal, since the lines below index four elements.
  ASSERT_EQ(r.size(), 4u);
  // 27 is the length in UTF-8 bytes, 20 the length the page sees in UTF-16 units: the two
  // separators take 3 bytes each but 1 unit, ü takes 2 and 1, the emoji 4 and 2.
  EXPECT_EQ(r[0], Json::array({0, 20, std::string("\u2028\u2029</script>\"'\\\0 ü 😀", 27)}));
  // 1 << 21 is 2,097,152 characters. The page returns the length and the first 24 characters, so
  // the big text does not have to travel back.
  EXPECT_EQ(r[1], Json::array({1, 1 << 21, std::string(24, 'y')}));
  EXPECT_EQ(r[2], Json::array({2, 1, "z"}));
  EXPECT_EQ(r[3], Json::array({3, 1, "z"}));
}

TEST_F(Bridge, TheSchemeServesTypesAndTheIndexFallback) {
  // /widget/abc is not among the assets, so the index page must come back for it. The asset set
  // supplies bytes without a type, so the content type is worked out by the shell.
  Json r = value_of(R"(
    const css = await fetch('/assets/app.css');
    const deep = await fetch('/widget/abc?x=1');
    return { css: [css.status, css.headers.get('content-type')], fallback: (await deep.text()).includes('bridge test'),
             origin: location.origin, secure: window.isSecureContext };)");
  EXPECT_EQ(canon(r), canon(Json::parse(R"({"css": [200, "text/css; charset=utf-8"], "fallback": true, "origin": "vtr://app", "secure": true})")));
}

TEST_F(Bridge, ResizeEventsReachTheWindowsPageAndTheMinimumSizeHolds) {
  // Asks for 300 by 300 in a window whose configured minimum is 800 by 560. The listener is
  // registered first, as the event may arrive before the command's reply.
  Json r = value_of(R"(
    const resized = new Promise((resolve) => shell.onEvent((event, p) => { if (event === 'window://resized') resolve(p); }));
    await shell.invoke('resize', { width: 300, height: 300 });
    return await resized;)");
  // A lower bound and not an exact size, and the default of 0 makes a missing member fail.
  EXPECT_GE(r.value("width", 0), 800);
  EXPECT_GE(r.value("height", 0), 560);
}

// The web processes among this program's children.
int web_processes() {
  int n = 0;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = read_file(entry.path().string() + "/stat");
    // The name in a stat line stands in parentheses and may itself contain spaces or parentheses,
    // so the fields after it are counted from the last closing one.
    const auto close = stat.rfind(')');
    // Linux cuts process names to 15 characters, so WebKitWebProcess appears without its last
    // letter.
    if (close == std::string::npos || stat.find("(WebKitWebProces") == std::string::npos) continue;
    // Skips the parenthesis and the space. In "123 (WebKitWebProces) S 77" this reads S as the
    // state and 77 as the parent.
    std::istringstream rest(stat.substr(close + 2));
    std::string state, parent;
    rest >> state >> parent;
    n += parent == self;
  }
  return n;
}

// The second window's page runs in the first one's web process, under its own grants.
TEST_F(Bridge, ASecondWindowHasItsOwnLabelAndSharesEventsAndStorage) {
  // The key is removed first because a storage event fires on a change of value, and a value left
  // from before would suppress it. Both listeners exist before the second window opens, and
  // second_label is asked for after both signals have come.
  Json r = value_of(R"(
    localStorage.removeItem('from-second');
    await shell.invoke('plugin:event|listen', { event: 'second:hello' });
    const hello = new Promise((resolve) => shell.onEvent((event, p) => { if (event === 'second:hello') resolve(p); }));
    const storage = new Promise((resolve) => addEventListener('storage', (e) => { if (e.key === 'from-second') resolve(e.newValue); }));
    await shell.invoke('open_second', {});
    return { storage: await storage, hello: await hello, label: await shell.invoke('second_label', {}) };)");
  // The second page passes on what it got when it asked for the version. That grant names main
  // alone, so the expected answer is the refusal; the next check shows main still has it.
  EXPECT_EQ(canon(r), canon(Json::parse(R"({"storage": "hello", "label": "second",
      "hello": {"from": "second", "version": "Command plugin:app|version not allowed by ACL"}})")));
  EXPECT_EQ(value_of("return await shell.invoke('plugin:app|version', {})"), "0.0.1");
  EXPECT_EQ(web_processes(), 1);
  // Closed here so that the later case that counts windows finds just the main one.
  g.app->run_on_main_sync([] {
    if (auto w = g.app->get_window("second")) w->close();
  });
}

// A later window is mapped once its page is committed; one hidden before that stays hidden.
TEST_F(Bridge, ALaterWindowShowsWithItsPageUnlessHiddenBefore) {
  for (const bool hide : {false, true}) {
    WindowConfig config;
    config.label = hide ? "hidden-early" : "shown";
    config.url = "index.html";
    config.width = 300;
    config.height = 200;
    auto w = g.app->create_window(config);
    ASSERT_TRUE(w) << w.error();
    if (hide) {
      // Called straight after creation, to get in before the page commits; the window must then
      // not be shown by the commit.
      ASSERT_TRUE(w.value()->hide());
    }
    // Until the page has loaded (before its commit the view still holds its empty first document).
    bool loaded = false;
    // Polls, because load_and_wait would start a second load and hide what the first one did.
    // Checking the path as well keeps the empty first document, which can already be complete,
    // from passing.
    for (auto end = std::chrono::steady_clock::now() + kWait; !loaded && std::chrono::steady_clock::now() < end;) {
      EvalResult r = eval_and_wait("return location.pathname === '/index.html' && document.readyState === 'complete'", config.label);
      loaded = r.ok && r.value == true;
      if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(loaded) << config.label;
    bool mapped = false;
    // GTK widgets are read on the main thread. The synchronous call makes the captures by
    // reference valid, and the widget's own flag is then compared alongside the shell's
    // is_visible.
    g.app->run_on_main_sync([&] {
      auto gw = std::dynamic_pointer_cast<gtk::GtkShellWindow>(g.app->get_window(config.label));
      mapped = gw && gtk_widget_get_visible(GTK_WIDGET(gw->gtk_window()));
    });
    EXPECT_EQ(mapped, !hide) << config.label;
    auto visible = w.value()->is_visible();
    ASSERT_TRUE(visible);
    EXPECT_EQ(visible.value(), !hide) << config.label;
    g.app->run_on_main_sync([&] { w.value()->close(); });
  }
}

TEST_F(HostilePage, AFrameOfAnotherOriginRunsNoCommandWithOrWithoutAKey) {
  // The message listener is added before the frame gets its address, so a fast answer is not lost.
  // The frame's own report is checked first, then the native counter, which does not depend on
  // what that page says.
  Json r = value_of("const got = new Promise((resolve) => addEventListener('message', (e) => { if (e.data && e.data.evil) resolve(e.data); }));"
                    "document.getElementById('frame').src = 'http://127.0.0.1:" +
                    std::to_string(g.foreign_port) + "/evil.html'; return await got;");
  EXPECT_EQ(r.value("hadShell", true), false);
  EXPECT_EQ(r.value("hadNative", true), false);
  EXPECT_EQ(r["results"], Json::array());
  EXPECT_EQ(g.records.load(), 0);
}

TEST_F(HostilePage, OurOwnPageScriptsFindNoNativeEnd) {
  EXPECT_EQ(value_of("return [typeof window.__vtrNative, typeof window.webkit]"), Json::parse(R"(["undefined", "undefined"])"));
}

TEST_F(HostilePage, TheTopFrameStaysOnOurPages) {
  // The assignment itself returns at once. The round trip and the 500 ms after it give the
  // navigation time to take effect if it were let through, in which case the origin would differ.
  value_of("location.href = 'http://127.0.0.1:" + std::to_string(g.foreign_port) + "/evil-top.html';");
  // The refusal is decided before the response is used: a later call still finds our page.
  EXPECT_EQ(value_of("await shell.invoke('foreign_port', {}); await new Promise((r) => setTimeout(r, 500)); return location.origin"),
            "vtr://app");
}

TEST_F(HostilePage, ALinkToANewBrowsingContextOpensNoView) {
  // Half a second is left for a new view to appear before the shell is asked for its count.
  EXPECT_EQ(value_of("document.getElementById('blank').click(); await new Promise((r) => setTimeout(r, 500));"
                     "return await shell.invoke('window_count', {})"),
            1);
}

// Needs no page, so it uses no fixture. The webview is already running by then, with both
// inspector variables naming this port.
TEST(Inspector, NoSocketListensWithoutAutomation) {
  EXPECT_FALSE(listening(g.inspector_port)) << "an inspector socket is listening on port " << g.inspector_port;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Checked after InitGoogleTest, which removes its own flags from argv, so argv[1] is the page
  // folder even when flags come first.
  if (argc < 2) {
    std::fprintf(stderr, "usage: shell_bridge_test <page folder> [gtest flags]\n");
    return 2;
  }
  const std::string dir = argv[1];
  auto assets = std::make_shared<FileAssets>();
  assets->files["/index.html"] = read_file(dir + "/bridge_page.html");
  assets->files["/second.html"] = read_file(dir + "/bridge_second.html");
  assets->files["/assets/app.css"] = "body { margin: 0 }";
  ForeignServer foreign(read_file(dir + "/bridge_evil.html"));
  g.foreign_port = foreign.port();

  // Without --automation no inspector socket may open, whoever asked for one.
  g.inspector_port = free_port();
  const std::string inspector = "127.0.0.1:" + std::to_string(g.inspector_port);
  setenv("WEBKIT_INSPECTOR_SERVER", inspector.c_str(), 1);
  setenv("WEBKIT_INSPECTOR_HTTP_SERVER", inspector.c_str(), 1);

  AppContext ctx;
  ctx.identity = {"Bridge test", "0.0.1", "com.vantiro.bridge-test", "bridge-test"};
  WindowConfig main;
  main.label = "main";
  main.title = "Bridge test";
  main.width = 1000;
  main.height = 700;
  main.min_width = 800;
  main.min_height = 560;
  ctx.windows.push_back(main);
  ctx.assets = assets;
  // set_position is left out on purpose of the error table, which expects it to be refused.
  // version is granted to main but not to second, and the second-window case checks that
  // difference.
  ctx.permissions.grants = {{"plugin:app|version", {"main"}},
                            {"plugin:event|emit", {"second"}},
                            {"plugin:event|listen", {"main"}},
                            {"plugin:window|inner_size", {"main"}},
                            {"plugin:window|outer_position", {"main"}},
                            {"plugin:window|start_dragging", {"main"}}};

  // Outside the setup callback because it has to be joined after run returns. It stays empty if
  // setup is not reached.
  std::thread cases;
  auto builder = make_gtk_builder();
  builder->setup([&](App& app) -> Result<void> {
    g.app = &app;
    // Before the page has loaded: must run once it has.
    app.get_window("main")->eval("window.__evalRan = true;");
    // The cases block while they wait for the page, and the page needs the main loop to answer, so
    // they cannot run on the main thread.
    cases = std::thread([&app] {
      // The first page, as it was at its start and once loaded.
      for (auto end = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < end;) {
        // Null until the page is complete and the script queued in setup has run, so the loop
        // stores a snapshot that has seen both. If that does not happen within kWait, first_page
        // stays null for the first case to trip over.
        EvalResult r = eval_and_wait("return document.readyState === 'complete' && window.__evalRan === true ? window.__start : null");
        if (r.ok && r.value.is_object()) {
          g.first_page = r.value;
          g.first_page["evalRanAfterLoad"] = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // The app's pages report their first screen; this one is shown as they would be, and the
      // cases start once it is on screen.
      (void)app.get_window("main")->show();
      // Asks the main thread again every 20 ms whether the window is mapped. When the time runs
      // out the cases start regardless.
      for (auto end = std::chrono::steady_clock::now() + kWait; std::chrono::steady_clock::now() < end;) {
        std::promise<bool> mapped;
        auto m = mapped.get_future();
        app.run_on_main([&mapped] { mapped.set_value(gtk_widget_get_mapped(GTK_WIDGET(view_of("main"))) == TRUE); });
        if (wait_for(m, "the window on screen")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      const int status = RUN_ALL_TESTS();
      // Hands the test result to the main loop as the exit status, which is what lets run return.
      app.exit(status);
    });
    return {};
  });
  // Answers the test commands. Returning true claims the name; false lets the shell reject it as
  // not found, which the error table checks with "x".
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
      // Offset from the content's corner so that the press hits the page itself. The moved
      // position is relative to it, so the window should travel by exactly dx and dy.
      const int x = pos.value().x + 200, y = pos.value().y + 200;
      const int dx = a.value("dx", 0), dy = a.value("dy", 0);
      // Runs on a blocking worker because the main loop must keep turning while the button is
      // held: the page has to receive the press and start the drag in that time.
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
    } else if (n == "fail_nul") {
      // The explicit length of 12 keeps the text after the NUL: 6 characters, the NUL and 5 more.
      call.reject(std::string("before\0after", 12));
    } else if (n == "bad_emit") {
      auto r = app.emit("bad name!", nullptr);
      if (r)
        call.resolve(nullptr);
      else
        call.reject(r.error());
    } else if (n == "burst") {
      // Emits and replies from one task, which fixes the order the burst case asserts.
      app.runtime().spawn([&app, call, t = a.value("t", 0), count = a.value("count", 0)] {
        for (int i = 0; i < count; ++i) app.emit("burst", Json{{"t", t}, {"i", i}});
        call.resolve(nullptr);
      });
    } else if (n == "emit_awkward") {
      app.runtime().spawn([&app, call] {
        // A small event, one of 2 MiB, then two small ones, so the big one has neighbours on both
        // sides that must neither overtake it nor be lost. The reply comes last, when the page may
        // look at what it got.
        app.emit("awkward", Json{{"i", 0}, {"s", std::string("\u2028\u2029</script>\"'\\\0 ü 😀", 27)}});
        app.emit("awkward", Json{{"i", 1}, {"s", std::string(1 << 21, 'y')}});
        app.emit("awkward", Json{{"i", 2}, {"s", "z"}});
        app.emit("awkward", Json{{"i", 3}, {"s", "z"}});
        call.resolve(nullptr);
      });
    } else if (n == "foreign_port") {
      call.resolve(g.foreign_port);
    } else if (n == "record") {
      ++g.records;
      call.resolve(nullptr);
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
      std::lock_guard lock(g.mu);
      // Stores the label known to the shell, with a remark added if the page reported a different
      // one, so the case's comparison with "second" covers both.
      g.second_label = call.window_label() + (a.value("label", "") == call.window_label() ? "" : " (page saw another)");
      call.resolve(nullptr);
    } else if (n == "second_label") {
      std::lock_guard lock(g.mu);
      call.resolve(g.second_label);
    } else {
      return false;
    }
    return true;
  });

  auto code = builder->run(ctx, {argv[0]});
  // Joined before main returns, since destroying a thread that is still joinable ends the program.
  // The test is needed because a run that failed before setup left no thread.
  if (cases.joinable()) cases.join();
  if (!code) {
    std::fprintf(stderr, "FAIL: %s\n", code.error().c_str());
    return 2;
  }
  return code.value();
}
