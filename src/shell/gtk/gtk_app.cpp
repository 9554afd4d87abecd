// The GTK application: the shared WebKit context, the page scheme, event delivery,
// automation, the loop and the way out.
#include "shell/gtk/gtk_app.hpp"

#include <glib-unix.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shell/core/assets.hpp"
#include "shell/core/url.hpp"
#include "shell/gtk/web_process/messages.hpp"
#include "shell/services/files.hpp"
#include "shell/services/updater/install_tree.hpp"

namespace shell::gtk {

namespace {

// How often each of the engine's processes measures its own memory against the engine's limits
// (30 s by default). Each time it reads all of /proc/self/smaps: 40 ms at the web process's
// 1,400 mappings, most of what a hidden window costs. The pages stay far below those limits and
// the app releases memory itself when a screen settles.
constexpr double kMemoryPollSeconds = 120;

// Without a GPU render node (or when told to render in software) GL runs on the CPU, and each
// composited frame of a page costs a hundred times what painting it without compositing does.
bool gl_runs_in_software() {
  if (const char* s = g_getenv("LIBGL_ALWAYS_SOFTWARE"); s && *s && std::strcmp(s, "0") != 0) return true;
  GDir* dri = g_dir_open("/dev/dri", 0, nullptr);
  if (!dri) return true;
  bool render_node = false;
  while (const char* name = g_dir_read_name(dri)) render_node = render_node || g_str_has_prefix(name, "renderD");
  g_dir_close(dri);
  return !render_node;
}

// The folder of the web process extension: beside the executable in a build tree, under
// lib/vantiro in an installed one. Empty when neither holds it.
std::string web_extension_dir() {
  const std::string exe = services::executable_path();
  if (exe.empty()) return {};
  g_autofree char* bin = g_path_get_dirname(exe.c_str());
  for (const char* relative : {"web-extensions", "../lib/vantiro/web-extensions"}) {
    g_autofree char* dir = g_build_filename(bin, relative, nullptr);
    g_autofree char* module = g_build_filename(dir, "vantiro-web-extension.so", nullptr);
    if (g_file_test(module, G_FILE_TEST_IS_REGULAR)) return dir;
  }
  return {};
}

}  // namespace

GtkApp::GtkApp(AppContext context, std::vector<std::string> launch_args, core::Handlers handlers, bool automation,
               core::ServiceFactory factory, core::AclCheck acl)
    : AppBase(std::move(context), std::move(launch_args), std::move(handlers), std::move(factory), std::move(acl)),
      automation_(automation),
      keys_(make_page_keys()) {
  main_queue().set_waker([this] {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
          // In slices, so a flood of events leaves the loop room to draw and take input.
          auto& queue = static_cast<GtkApp*>(self)->main_queue();
          queue.drain(256);
          return queue.pending() > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this, nullptr);
  });
}

GtkApp::~GtkApp() {
  stop_runtime();
  if (garbage_timer_) g_source_remove(garbage_timer_);
  if (quiet_timer_) g_source_remove(quiet_timer_);
}

bool GtkApp::dev_server() const {
#ifdef VANTIRO_DEV_SERVER
  return true;
#else
  return false;
#endif
}

std::string GtkApp::page_origin() const { return dev_server() ? kDevServerOrigin : kPageOrigin; }

std::vector<std::string> GtkApp::own_origins() const {
  std::vector<std::string> o{kPageOrigin};
  if (dev_server()) o.push_back(kDevServerOrigin);
  return o;
}

void GtkApp::init_webkit() {
  software_rendering_ = gl_runs_in_software();
  const std::string base = app_data_dir() + "/webview";
  g_mkdir_with_parents(base.c_str(), 0700);
  const std::string cache = base + "/cache";
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
  webkit_website_data_manager_set_memory_pressure_settings(pressure);  // the network process
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                                   "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                 "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);

  if (const std::string dir = web_extension_dir(); !dir.empty())
    webkit_web_context_set_web_extensions_directory(web_context_, dir.c_str());
  else
    std::fprintf(stderr, "[shell] no web-extensions/vantiro-web-extension.so beside the executable: pages cannot reach the shell\n");
  webkit_web_context_register_uri_scheme(web_context_, kPageScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);

  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

// ---------------------------------------------------------------- the page scheme

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  core::AssetResponse r;
  if (core::origin_of(uri ? uri : "") != kPageOrigin) {
    std::string text = std::string("asset not found: ") + (path ? path : "");
    r = core::AssetResponse{404, "text/plain; charset=utf-8", {}, std::vector<uint8_t>(text.begin(), text.end())};
  } else {
    r = core::serve_asset(app->context().assets.get(), path ? path : "/");
  }
  const gsize size = r.body.size();
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(r.body.data(), size), size, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), r.status == 200 ? "OK" : "Not Found");
  webkit_uri_scheme_response_set_content_type(response, r.content_type.c_str());
  // fetch() reads the type from the headers, not from set_content_type.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// ---------------------------------------------------------------- windows

Result<std::shared_ptr<core::WindowBase>> GtkApp::new_window(const WindowConfig& config) {
  return std::shared_ptr<core::WindowBase>(std::make_shared<GtkShellWindow>(*this, config));
}

// Under WebDriver, closing the last window ends the session's browser.
void GtkApp::window_removed(size_t left) {
  if (automation_ && left == 0 && !exiting()) exit(0);
}

void GtkApp::deliver_event(const std::string& target, const std::string& event, const Json& payload) {
  std::vector<core::QueuedEvent> one{core::QueuedEvent{target, event, payload}};
  deliver_events(one);
}

void GtkApp::deliver_events(std::vector<core::QueuedEvent>& events) {
  if (!events.empty()) page_active();
  std::vector<std::string> messages;
  messages.reserve(events.size());
  for (const auto& e : events) messages.push_back(event_message(e.event, e.payload));
  std::vector<const std::string*> mine;
  for (const auto& window : window_list()) {
    auto* w = static_cast<GtkShellWindow*>(window.get());
    const std::string label = w->label();
    mine.clear();
    for (size_t i = 0; i < events.size(); ++i)
      if (events[i].target.empty() || events[i].target == label) mine.push_back(&messages[i]);
    for (const auto& batch : event_batches(mine)) w->deliver(batch);
  }
}

WebKitWebView* GtkApp::shared_process_view(const GtkShellWindow* opening) const {
  WebKitWebView* found = nullptr;
  for (const auto& window : window_list()) {
    auto* w = static_cast<GtkShellWindow*>(window.get());
    if (w == opening || !w->view() || w->destroyed()) continue;
    if (w->label() == "main") return w->view();
    if (!found) found = w->view();
  }
  return found;
}

void GtkApp::open_external(const std::string& uri) {
  if (!context().permissions.opener_allows(uri)) {
    std::fprintf(stderr, "[shell] refused to open %s\n", uri.c_str());
    return;
  }
  Opener* opener = services().opener();
  if (!opener) {
    std::fprintf(stderr, "[shell] no URL opener to open %s\n", uri.c_str());
    return;
  }
  runtime().spawn_blocking([opener, uri] {
    auto r = opener->open_url(uri);
    if (!r) std::fprintf(stderr, "[shell] could not open %s: %s\n", uri.c_str(), r.error().c_str());
  });
}

Result<void> GtkApp::create_tray(TrayConfig config) {
  std::optional<Result<void>> out;
  bool ran = main_queue().run_sync([&] {
    auto tray = make_status_notifier_tray(*this, std::move(config));
    if (!tray) {
      out.emplace(err(tray.error()));
      return;
    }
    tray_ = std::move(tray.value());
    out.emplace();
  });
  if (!ran || !out) return err(core::kShuttingDown);
  return *out;
}

// A moment later: the page finishes letting go (its replies and unlistens) before the release.
void GtkApp::collect_page_garbage(PageRelease how) {
  run_on_main([this, how] {
    if (exiting()) return;
    if (garbage_timer_) {
      garbage_release_ = std::max(garbage_release_, how);
      return;
    }
    garbage_release_ = how;
    garbage_timer_ = g_timeout_add_seconds(
        2,
        [](gpointer self) -> gboolean {
          auto* app = static_cast<GtkApp*>(self);
          app->garbage_timer_ = 0;
          // Every window's view shares this one's web process: one release covers them all.
          if (WebKitWebView* view = app->shared_process_view(nullptr)) {
            GVariant* all = g_variant_new_boolean(app->garbage_release_ == PageRelease::All);
            webkit_web_view_send_message_to_page(view, webkit_user_message_new(page_messages::kCollectGarbage, all), nullptr,
                                                 nullptr, nullptr);
          }
          // This process relayed the stream: its C heap gives back the free pages too.
          malloc_trim(0);
          return G_SOURCE_REMOVE;
        },
        this);
  });
}

void GtkApp::page_navigated() {
  page_quiet_.navigated(g_get_monotonic_time());
  if (!quiet_timer_) watch_quiet(kPageQuietUs);
}

void GtkApp::page_active() {
  if (page_quiet_.armed()) page_quiet_.active(g_get_monotonic_time());
}

void GtkApp::watch_quiet(int64_t delay_us) {
  quiet_timer_ = g_timeout_add(
      static_cast<guint>((delay_us + 999) / 1000),
      [](gpointer self) -> gboolean {
        auto* app = static_cast<GtkApp*>(self);
        app->quiet_timer_ = 0;
        const auto wait = app->page_quiet_.check(g_get_monotonic_time());
        if (!wait) return G_SOURCE_REMOVE;
        if (*wait > 0)
          app->watch_quiet(*wait);
        else if (!app->settling_held_ || !app->settling_held_())
          app->collect_page_garbage(PageRelease::All);
        return G_SOURCE_REMOVE;
      },
      this);
}

// ---------------------------------------------------------------- automation

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "vantiro-shell");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

// The first view WebDriver asks for is the main window's; later ones are new windows.
WebKitWebView* GtkApp::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  if (!app->main_view_handed_out_) {
    // A driver can ask before the loop's first idle ran: the configured windows come first.
    if (!app->create_configured_windows()) return nullptr;
    std::shared_ptr<GtkShellWindow> first;
    for (const auto& w : app->window_list())
      if (w->label() == "main" || !first) first = std::static_pointer_cast<GtkShellWindow>(w);
    if (first && first->view()) {
      app->main_view_handed_out_ = true;
      return first->view();
    }
  }
  WindowConfig config;
  config.label = "automation-" + std::to_string(++app->automation_windows_);
  config.url = "about:blank";
  auto w = app->create_window(config);
  if (!w) return nullptr;
  return std::static_pointer_cast<GtkShellWindow>(w.value())->view();
}

// ---------------------------------------------------------------- loop and exit

int GtkApp::run_loop() {
  g_idle_add(
      [](gpointer self) -> gboolean {
        auto* app = static_cast<GtkApp*>(self);
        app->start();
        return G_SOURCE_REMOVE;
      },
      this);
  auto on_signal = [](gpointer self) -> gboolean {
    static_cast<GtkApp*>(self)->exit(0);  // a quit request of the system: stores are flushed
    return G_SOURCE_CONTINUE;
  };
  guint sources[] = {g_unix_signal_add(SIGTERM, on_signal, this), g_unix_signal_add(SIGINT, on_signal, this),
                     g_unix_signal_add(SIGHUP, on_signal, this)};
  if (!exiting()) {
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
  }
  for (guint id : sources) g_source_remove(id);
  return exit_code().value_or(0);
}

void GtkApp::exit(int code) {
  run_on_main([this, code] {
    if (!begin_exit(code)) return;
    if (loop_running_) gtk_main_quit();
  });
}

void GtkApp::restart() {
  run_on_main([this] {
    service_list().shutdown();
    std::vector<char*> argv;
    for (auto& a : launch_args_) argv.push_back(a.data());
    if (argv.empty()) argv.push_back(const_cast<char*>("vantiro"));
    argv.push_back(nullptr);
    // After an update the current tree holds the new executable.
    const std::string exe = services::updater::relaunch_executable();
    execv(exe.c_str(), argv.data());
    std::fprintf(stderr, "[shell] restart failed: %s\n", std::strerror(errno));
    exit(1);
  });
}

}  // namespace shell::gtk
