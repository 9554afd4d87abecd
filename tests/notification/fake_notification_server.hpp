/*
 * Runs a D-Bus service on a thread of its own with its own GLib main context, so that a test can
 * drive it from another thread. The constructor returns once that thread has won or failed to get
 * the name. Incoming calls run on the service thread, which counts and records them under the
 * mutex, answers, wakes waiting tests and then runs the callback. Signals go out from the calling
 * thread over the same connection. Leaving stops the loop and joins the thread, which frees the
 * connection, so signals may be sent only before that and only if the name was won.
 */
#pragma once
// A small org.freedesktop.Notifications of the tests' own, on the session bus (a private one:
// tests/services/bare_bus.sh). It records every Notify call (or, for long runs, only counts
// them) and answers only when the test says so: an action (a body click is "default") or a close
// with its reason.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantiro::testing {

class FakeNotificationServer {
 public:
  struct Shown {
    uint32_t id = 0;
    std::string app_name;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label...
  };

  // With CountOnly the list stays empty and memory does not grow with the run; ids and
  // wait_shown() still work, since both rest on the counter.
  enum class Records { Keep, CountOnly };

  // The callback runs on the service thread. That thread is started in the body, not in the
  // initializer list, because members declared after it, such as the loop and connection pointers,
  // must be initialized before run() writes them.
  explicit FakeNotificationServer(std::function<void(const Shown&)> on_shown = {}, Records records = Records::Keep)
      : on_shown_(std::move(on_shown)), keep_(records == Records::Keep) {
    std::unique_lock lock(mu_);
    thread_ = std::thread([this] { run(); });
    cv_.wait(lock, [this] { return state_ != State::Starting; });
  }

  ~FakeNotificationServer() { leave(); }

  bool owns_name() {
    std::lock_guard lock(mu_);
    return state_ == State::Owning;
  }

  // Waits until `count` notifications were shown (false on timeout).
  bool wait_shown(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // The count runs from construction, not from the previous wait: after three notifications,
    // wait_shown(3) returns at once.
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return count_ >= count; });
  }
  // Every notification shown so far (none when only counting).
  std::vector<Shown> shown() {
    std::lock_guard lock(mu_);
    return shown_;
  }

  void invoke_action(uint32_t id, const std::string& key) {
    signal("ActionInvoked", g_variant_new("(us)", id, key.c_str()));
  }
  void close(uint32_t id, uint32_t reason) { signal("NotificationClosed", g_variant_new("(uu)", id, reason)); }

  // Leaves the bus (a service that goes away while notifications wait).
  void leave() {
    if (!thread_.joinable()) return;
    // Here run() never entered the loop and may already have freed it, so there is nothing to
    // quit.
    if (!owns_name()) return thread_.join();  // the thread has ended by itself
    // The quit is queued as a source on the service's context instead of called directly. The
    // state is published shortly before the loop starts, and a direct quit in that gap would be
    // undone when g_main_loop_run begins; a queued one is carried out by the running loop.
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }

 private:
  enum class State { Starting, Owning, Failed };

  // Takes over the floating reference of the params. A null destination broadcasts the signal, and
  // the flush puts it on the wire before the caller goes on.
  void signal(const char* name, GVariant* params) {
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                  name, params, nullptr);
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* params, GDBusMethodInvocation* inv, gpointer self_ptr) {
    auto* self = static_cast<FakeNotificationServer*>(self_ptr);
    if (g_strcmp0(method, "GetCapabilities") == 0) {
      const gchar* caps[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
    } else if (g_strcmp0(method, "GetServerInformation") == 0) {
      g_dbus_method_invocation_return_value(inv, g_variant_new("(ssss)", "fake", "tests", "1", "1.2"));
    } else if (g_strcmp0(method, "Notify") == 0) {
      const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      gint32 timeout = 0;
      GVariantIter* actions = nullptr;
      GVariant* hints = nullptr;
      // The "&s" strings are borrowed from the params and are copied into Shown below. The
      // iterator and the hints are handed over to this function, hence the free and the unref.
      g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
      Shown s;
      s.app_name = app;
      s.summary = summary;
      s.body = body;
      const gchar* a = nullptr;
      while (g_variant_iter_next(actions, "&s", &a)) s.actions.emplace_back(a);
      g_variant_iter_free(actions);
      g_variant_unref(hints);
      {
        std::lock_guard lock(self->mu_);
        // The id is the running count, so the first is 1 and 0 is not given out. The replaces
        // value is read but not used: a replacing call gets a new id too.
        s.id = static_cast<uint32_t>(++self->count_);
        if (self->keep_) self->shown_.push_back(s);
      }
      g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", s.id));
      g_dbus_connection_flush_sync(self->bus_, nullptr, nullptr);  // the answer is out before the test acts
      self->cv_.notify_all();
      // Called without the mutex, so the callback may use shown() or owns_name(). It must not call
      // leave(), which would make the thread join itself.
      if (self->on_shown_) self->on_shown_(s);
    } else if (g_strcmp0(method, "CloseNotification") == 0) {
      guint32 id = 0;
      g_variant_get(params, "(u)", &id);
      g_dbus_method_invocation_return_value(inv, nullptr);
      self->signal("NotificationClosed", g_variant_new("(uu)", id, 3u));
    } else {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  void run() {
    context_ = g_main_context_new();
    // GDBus delivers calls to the context that is the thread default when the object is
    // registered, so this has to come first.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* e = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
    // A private connection, not the shared one from g_bus_get: this one is closed on leaving, and
    // code under test in the same process may be using the shared one.
    bus_ = address ? g_dbus_connection_new_for_address_sync(
                         address,
                         static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                         nullptr, nullptr, &e)
                   : nullptr;
    g_free(address);
    State state = State::Failed;
    guint reg = 0;
    GDBusNodeInfo* info = nullptr;
    if (bus_) {
      static const char* xml = R"xml(<node><interface name="org.freedesktop.Notifications">
        <method name="GetCapabilities"><arg type="as" direction="out"/></method>
        <method name="GetServerInformation"><arg type="s" direction="out"/><arg type="s" direction="out"/>
          <arg type="s" direction="out"/><arg type="s" direction="out"/></method>
        <method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
          <arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg type="u" direction="out"/></method>
        <method name="CloseNotification"><arg type="u"/></method>
        <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
        <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
        </interface></node>)xml";
      info = g_dbus_node_info_new_for_xml(xml, nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
      // Registered before the name is requested, so a client that sees the name appear finds the
      // object in place.
      reg = g_dbus_connection_register_object(bus_, "/org/freedesktop/Notifications", info->interfaces[0], &vtable,
                                              this, nullptr, nullptr);
      // The flag asks not to be queued behind another owner. An answer of 1 means the name is held
      // now; with another answer the state becomes Failed.
      GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &e);
      if (r) {
        guint32 answer = 0;
        g_variant_get(r, "(u)", &answer);
        g_variant_unref(r);
        if (answer == 1) state = State::Owning;
      }
    }
    if (e) g_error_free(e);
    {
      // The loop and connection pointers are written before this lock, so a thread that reads
      // Owning under the mutex also sees them.
      std::lock_guard lock(mu_);
      state_ = state;
    }
    cv_.notify_all();
    if (state == State::Owning) g_main_loop_run(loop_);
    if (bus_) {
      if (reg) g_dbus_connection_unregister_object(bus_, reg);
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (info) g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  std::function<void(const Shown&)> on_shown_;
  std::mutex mu_;
  std::condition_variable cv_;
  State state_ = State::Starting;
  const bool keep_;
  size_t count_ = 0;
  std::vector<Shown> shown_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
};

}  // namespace vantiro::testing
