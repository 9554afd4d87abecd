// The tray item over D-Bus against a StatusNotifierWatcher of the test's own, on a private bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "shell/context.hpp"
#include "shell/plugins.hpp"
#include "shell/testing/testing.hpp"

namespace {

using namespace std::chrono_literals;

// Opens a new connection rather than the one GIO shares within a process, so the watcher and the
// peer act as separate bus clients with their own unique names. Gives null when there is no
// session bus address or connecting fails. The caller owns the connection and closes it.
GDBusConnection* private_connection() {
  GError* e = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (!address) return nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  g_free(address);
  if (e) g_error_free(e);
  return c;
}

// Owns org.kde.StatusNotifierWatcher on its own connection and thread; records registrations.
class Watcher {
 public:
  // Starts the thread and waits until run() has claimed the bus name. If the claim fails, ready_
  // stays false and the wait lasts its full 5 s, so tests must check ready() before going on.
  Watcher() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 5s, [&] { return ready_; });
  }
  ~Watcher() {
    // The quit is handed to the loop's own context, so it runs on the watcher's thread. The join
    // then lets run() finish its cleanup before the members it uses are destroyed.
    g_main_context_invoke(context_, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; }, loop_);
    thread_.join();
  }
  bool ready() {
    std::lock_guard lock(mu_);
    return ready_;
  }
  std::vector<std::string> registered() {
    std::lock_guard lock(mu_);
    return items_;
  }

 private:
  void run() {
    context_ = g_main_context_new();
    // GDBus delivers calls for an object in the context that was the thread's default when the
    // object was registered. This must therefore come before the registration, or the handlers
    // would not run in this loop.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = private_connection();
    static const char* xml = R"xml(<node><interface name="org.kde.StatusNotifierWatcher">
      <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
      <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
      <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
      <property name="ProtocolVersion" type="i" access="read"/>
      </interface></node>)xml";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
           GDBusMethodInvocation* inv, gpointer self) {
          auto* w = static_cast<Watcher*>(self);
          if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* s = nullptr;
            // "&s" borrows the string from params without copying; push_back makes the copy that
            // outlives the call.
            g_variant_get(params, "(&s)", &s);
            std::lock_guard lock(w->mu_);
            w->items_.push_back(s);
          }
          // Both methods get an empty reply, so a caller is not left waiting for its timeout; only
          // item registrations are recorded.
          g_dbus_method_invocation_return_value(inv, nullptr);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* prop, GError**, gpointer) -> GVariant* {
          // The one other property in the XML is the boolean about a registered host, so
          // everything else is answered with true.
          if (g_strcmp0(prop, "ProtocolVersion") == 0) return g_variant_new_int32(0);
          return g_variant_new_boolean(TRUE);
        },
        nullptr,
        {}};
    // The object is exported before the name is requested: a tray that reacts to the name
    // appearing can then call the object at once.
    guint reg = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this,
                                                  nullptr, nullptr);
    GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                              "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u),
                                              nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (r) g_variant_unref(r);
    {
      std::lock_guard lock(mu_);
      // Set under the lock and then announced, which ends the constructor's wait. context_ and
      // loop_ were assigned earlier on this thread, so a caller that sees ready_ true sees them
      // too.
      ready_ = r != nullptr;
      cv_.notify_all();
    }
    g_main_loop_run(loop_);
    // Cleanup after the loop has ended: closing the connection also makes the bus release the
    // watcher name, and the context goes last because the loop and the thread default were using
    // it.
    g_dbus_connection_unregister_object(bus, reg);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // Guards ready_ and items_, which the watcher's thread writes while the test's thread reads
  // them.
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  std::vector<std::string> items_;
};

// Runs the main context (where the tray answers) until `done`.
bool pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    // The deadline is checked only after done() has failed, so a condition already met succeeds
    // whatever the time.
    if (std::chrono::steady_clock::now() > end) return false;
    // Handles all pending events of the default context without blocking, then sleeps 1 ms before
    // asking done() again.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A call from another peer, made while the main context runs.
GVariant* call(GDBusConnection* c, const std::string& dest, const char* path, const char* iface, const char* method,
               GVariant* params) {
  // A freshly built GVariant has a floating reference that the D-Bus call would consume. Taking it
  // over here keeps params valid until the unref below, after the other thread has finished.
  if (params) g_variant_ref_sink(params);
  // The synchronous call has to run on another thread: the tray answers from the main context on
  // this one, so blocking here would keep the reply from ever being sent. Capturing by reference
  // works because f.get() waits for the thread before the function returns.
  auto f = std::async(std::launch::async, [&] {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(c, dest.c_str(), path, iface, method, params, nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &e);
    if (e) {
      // An error fails the test but does not stop it; the caller then receives null.
      ADD_FAILURE() << method << ": " << e->message;
      g_error_free(e);
    }
    return r;
  });
  // The pump's 5 s are longer than the call's own 3 s timeout, so the call normally ends first,
  // with a reply or an error.
  pump([&] { return f.wait_for(0ms) == std::future_status::ready; });
  GVariant* r = f.get();
  if (params) g_variant_unref(params);
  return r;
}

// Reads one property and unpacks the variant from the "(v)" reply. The caller owns the result and
// usually passes it to print(), which releases it; a failed call gives null.
GVariant* property(GDBusConnection* c, const std::string& dest, const char* name) {
  GVariant* r = call(c, dest, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
  if (!r) return nullptr;
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  g_variant_unref(r);
  return v;
}

// Takes over the caller's reference, so the value must not be used after this call. Null prints as
// "(none)", which makes a failed read show up as a plain mismatch. Type annotations are left out
// of the text.
std::string print(GVariant* v) {
  if (!v) return "(none)";
  gchar* s = g_variant_print(v, FALSE);
  std::string out = s;
  g_free(s);
  g_variant_unref(v);
  return out;
}

// Collects what the tray's callbacks report; mu has to be held to touch either list.
struct Recorded {
  std::mutex mu;
  std::vector<std::string> menu;
  std::vector<shell::TrayEvent> icon;
};

// Both callbacks keep a reference to rec, so it must outlive the tray. The tests declare it before
// the tray, which makes it be destroyed later.
shell::TrayConfig config(Recorded& rec) {
  shell::TrayConfig c;
  c.icon.width = 32;
  c.icon.height = 32;
  // Four bytes per pixel: 32 * 32 * 4 = 4096. Each channel gets a different value below so that a
  // wrong byte order is noticed.
  c.icon.rgba.resize(32 * 32 * 4);
  for (size_t i = 0; i < 32 * 32; ++i) {
    c.icon.rgba[i * 4 + 0] = 0x11;  // R
    c.icon.rgba[i * 4 + 1] = 0x22;  // G
    c.icon.rgba[i * 4 + 2] = 0x33;  // B
    c.icon.rgba[i * 4 + 3] = 0xff;  // A
  }
  c.tooltip = "Vantiro";
  c.menu = {{"show", "Show Vantiro", true}, {"quit", "Quit", true}};
  c.on_menu_event = [&rec](shell::App&, const std::string& id) {
    std::lock_guard lock(rec.mu);
    rec.menu.push_back(id);
  };
  c.on_icon_event = [&rec](shell::App&, const shell::TrayEvent& e) {
    std::lock_guard lock(rec.mu);
    rec.icon.push_back(e);
  };
  return c;
}

shell::AppContext context() {
  shell::AppContext c;
  c.identity = {"Vantiro", "0.8.3", "com.vantiro.app", "vantiro"};
  return c;
}

TEST(Tray, ItemPropertiesMenuAndClicksOverDBus) {
  Watcher watcher;
  ASSERT_TRUE(watcher.ready());
  shell::testing::TestApp app(context());
  Recorded rec;
  auto tray = shell::make_status_notifier_tray(app, config(rec));
  ASSERT_TRUE(tray) << tray.error();
  ASSERT_TRUE(pump([&] { return !watcher.registered().empty(); }));
  // The registered name is also the bus address for every later call. It must contain this
  // process's id, since the tray lives in the test process.
  const std::string name = watcher.registered().front();
  EXPECT_EQ(name.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u) << name;

  GDBusConnection* peer = private_connection();
  ASSERT_TRUE(peer);
  // The four fields are icon name, icon pixmaps, title and description; the configured text goes
  // into the title.
  EXPECT_EQ(print(property(peer, name, "ToolTip")), "('', [], 'Vantiro', '')");
  EXPECT_EQ(print(property(peer, name, "Title")), "'Vantiro'");
  EXPECT_EQ(print(property(peer, name, "Id")), "'com.vantiro.app'");
  EXPECT_EQ(print(property(peer, name, "Status")), "'Active'");
  EXPECT_EQ(print(property(peer, name, "Category")), "'ApplicationStatus'");
  EXPECT_EQ(print(property(peer, name, "ItemIsMenu")), "false");
  GVariant* menu = property(peer, name, "Menu");
  ASSERT_TRUE(menu);
  // The type is checked separately because the printed text without annotations looks the same for
  // a string and an object path. It must come before print(), which releases the value.
  EXPECT_TRUE(g_variant_is_of_type(menu, G_VARIANT_TYPE_OBJECT_PATH));
  EXPECT_EQ(print(menu), "'/MenuBar'");

  GVariant* pixmap = property(peer, name, "IconPixmap");
  ASSERT_TRUE(pixmap);
  ASSERT_EQ(g_variant_n_children(pixmap), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmap, 0, "(ii@ay)", &w, &h, &bytes);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  gsize n = 0;
  auto* data = static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
  ASSERT_EQ(n, 32u * 32u * 4u);
  // The item sends pixels with alpha first, while the configuration has it last: 11 22 33 ff
  // becomes ff 11 22 33.
  EXPECT_EQ((std::vector<uint8_t>{data[0], data[1], data[2], data[3]}), (std::vector<uint8_t>{0xff, 0x11, 0x22, 0x33}));
  g_variant_unref(bytes);
  g_variant_unref(pixmap);

  // The menu as a host reads it.
  GVariant* layout = call(peer, name, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_TRUE(layout);
  const std::string text = print(layout);
  auto show = text.find("'label': <'Show Vantiro'>");
  auto quit = text.find("'label': <'Quit'>");
  EXPECT_NE(show, std::string::npos) << text;
  EXPECT_NE(quit, std::string::npos) << text;
  // Compares positions in the printed layout, so the entries must appear in the order they were
  // configured.
  EXPECT_LT(show, quit) << text;

  // Clicks.
  g_variant_unref(call(peer, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 5, 6)));
  g_variant_unref(call(peer, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", g_variant_new("(ii)", 5, 6)));
  g_variant_unref(call(peer, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate", g_variant_new("(ii)", 5, 6)));
  g_variant_unref(call(peer, name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll", g_variant_new("(is)", 1, "vertical")));
  {
    std::lock_guard lock(rec.mu);
    // Four calls but three events: Scroll is answered without reporting anything. Activate arrives
    // as a left click, ContextMenu as a right one and SecondaryActivate as a middle one.
    ASSERT_EQ(rec.icon.size(), 3u);
    EXPECT_EQ(rec.icon[0].kind, shell::TrayEvent::Kind::Click);
    EXPECT_EQ(rec.icon[0].button, shell::TrayEvent::Button::Left);
    EXPECT_EQ(rec.icon[0].state, shell::TrayEvent::State::Up);
    EXPECT_EQ(rec.icon[1].button, shell::TrayEvent::Button::Right);
    EXPECT_EQ(rec.icon[2].button, shell::TrayEvent::Button::Middle);
  }
  // Menu entries are numbered from 1 in configured order, so 1 is "show" and 2 is "quit"; 0 was
  // the root asked for in GetLayout.
  for (int id : {1, 2}) {
    GVariant* r = call(peer, name, "/MenuBar", "com.canonical.dbusmenu", "Event",
                       g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (r) g_variant_unref(r);
  }
  // Keeps the main context running until both callbacks have been recorded, so the check does not
  // depend on them having run before the replies arrived.
  ASSERT_TRUE(pump([&] {
    std::lock_guard lock(rec.mu);
    return rec.menu.size() == 2;
  }));
  EXPECT_EQ(rec.menu, (std::vector<std::string>{"show", "quit"}));

  ASSERT_TRUE(tray.value()->set_tooltip("Vantiro (offline)"));
  EXPECT_EQ(print(property(peer, name, "ToolTip")), "('', [], 'Vantiro (offline)', '')");
  g_dbus_connection_close_sync(peer, nullptr, nullptr);
  g_object_unref(peer);
}

TEST(Tray, WithoutWatcherItExistsAndRegistersWhenOneAppears) {
  shell::testing::TestApp app(context());
  Recorded rec;
  testing::internal::CaptureStderr();
  auto tray = shell::make_status_notifier_tray(app, config(rec));
  // The condition is never true, so this simply runs the main context for 100 ms and gives a late
  // complaint time to reach the captured stderr.
  pump([] { return false; }, 100ms);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // not an error
  ASSERT_TRUE(tray) << tray.error();

  Watcher watcher;
  ASSERT_TRUE(watcher.ready());
  // Registration happens from the main context once the new name is noticed, so it needs pumping;
  // nothing in the test asks the tray to try again.
  ASSERT_TRUE(pump([&] { return !watcher.registered().empty(); }));
}

// Expects an environment where no session bus can be reached, unlike the tests above, whose
// watcher needs one. The tray is still created, and changing its tooltip still succeeds.
TEST(Tray, WithoutBusItIsInertAndSaysSoOnce) {
  shell::testing::TestApp app(context());
  Recorded rec;
  testing::internal::CaptureStderr();
  auto tray = shell::make_status_notifier_tray(app, config(rec));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(tray) << tray.error();
  EXPECT_TRUE(tray.value()->set_tooltip("x"));
  EXPECT_EQ(log.rfind("[tray] no session bus: the tray icon is not shown", 0), 0u) << log;
  // The first newline being the last character means that exactly one line was printed.
  EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
}

}  // namespace
