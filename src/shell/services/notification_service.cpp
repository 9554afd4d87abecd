// The page's notification permission: granted when the desktop's notification service is on
// the session bus (running or activatable). Showing notifications is native (libnotify).
#include <gio/gio.h>

#include <atomic>
#include <cstdio>

#include "shell/services/commands.hpp"
#include "shell/services/service_kinds.hpp"

namespace shell::services {
namespace {

constexpr const char* kNotifications = "org.freedesktop.Notifications";

// Calls a method of the bus daemon itself and lets the reply's type decide how to read it: (b) is
// the answer to NameHasOwner, (as) is a list in which `name` is searched. A failed call, or no
// reply within 2000 ms, counts as not found.
bool bus_has_name(GDBusConnection* bus, const char* method, const char* name) {
  GError* e = nullptr;
  // NameHasOwner takes the name as its argument, while ListActivatableNames takes none and gets
  // null. The call consumes the floating variant, so it is not released here.
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", method,
                                            g_strcmp0(method, "NameHasOwner") == 0 ? g_variant_new("(s)", name) : nullptr,
                                            nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &e);
  if (!r) {
    g_error_free(e);
    return false;
  }
  bool found = false;
  if (g_variant_is_of_type(r, G_VARIANT_TYPE("(b)"))) {
    gboolean b = FALSE;
    g_variant_get(r, "(b)", &b);
    found = b;
  } else if (g_variant_is_of_type(r, G_VARIANT_TYPE("(as)"))) {
    GVariantIter* it = nullptr;
    const gchar* n = nullptr;
    // The iterator is allocated by this call and freed below; the strings read with "&s" are
    // borrowed from the reply and must not be freed.
    g_variant_get(r, "(as)", &it);
    while (!found && g_variant_iter_next(it, "&s", &n)) found = g_strcmp0(n, name) == 0;
    g_variant_iter_free(it);
  }
  g_variant_unref(r);
  return found;
}

// Blocking (D-Bus round trips).
bool notification_service_present() {
  GError* e = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (!bus) {
    g_error_free(e);
    return false;
  }
  // A running service is found by the first round trip; the second is made when the name has no
  // owner, since the bus could still start the service on demand.
  bool present = bus_has_name(bus, "NameHasOwner", kNotifications) ||
                 bus_has_name(bus, "ListActivatableNames", kNotifications);
  g_object_unref(bus);
  return present;
}

// Shared by all four commands. exchange() returns the previous value, so one denial is printed per
// process even when two pool threads get here together.
std::atomic<bool> g_denial_printed{false};

// Answers the call from the blocking pool with `answer(granted)`.
Command permission_command(std::function<Json(bool)> answer) {
  // `answer` and `call` are captured by copy because the pool task can run after this handler has
  // returned.
  return [answer](App& app, const CommandCall& call) {
    app.runtime().spawn_blocking([answer, call] {
      bool granted = notification_service_present();
      if (!granted && !g_denial_printed.exchange(true)) {
        std::fprintf(stderr, "[notification] no notification service on the session bus: permission denied\n");
      }
      call.resolve(answer(granted));
    });
  };
}

class NotificationService final : public Service {};

}  // namespace

Result<std::unique_ptr<Service>> make_notification_service(App& app, const ServiceSpec&) {
  auto state = [](bool granted) { return Json(granted ? "granted" : "denied"); };
  // The first command answers with a JSON boolean, the other three with "granted" or "denied".
  // request_permission shows no prompt: it makes the same check as permission_state.
  add_plugin_group(app, "notification",
                   {
                       {"is_permission_granted", permission_command([](bool granted) { return Json(granted); })},
                       {"request_permission", permission_command(state)},
                       {"permission_state", permission_command(state)},
                       {"check_permissions", permission_command(state)},
                   });
  return std::unique_ptr<Service>(std::make_unique<NotificationService>());
}

}  // namespace shell::services
