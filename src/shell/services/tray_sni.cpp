// The tray icon as a StatusNotifierItem of our own over D-Bus, its menu through dbusmenu.
// A host shows it once the item is registered with org.kde.StatusNotifierWatcher; without a
// watcher (or without a session bus) the item exists and nothing shows it.
#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "shell/context.hpp"
#include "shell/plugins.hpp"

namespace shell {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// GDBus serves only what is declared here. A property added to this text also needs a branch in
// on_get_property returning the same type, and a method needs one in on_method if it is to have an
// effect.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// RGBA rows -> the item's pixmap: ARGB32 in network byte order.
GVariant* pixmaps(const RgbaImage& icon) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  const size_t n = size_t(icon.width) * icon.height;
  // An empty image, or one with too few bytes, yields an empty pixmap list instead of a read past
  // the end. A 2x2 icon needs 16 bytes.
  if (n > 0 && icon.rgba.size() >= n * 4) {
    std::vector<uint8_t> argb(n * 4);
    for (size_t i = 0; i < n; ++i) {
      // Alpha moves from last to first: the bytes 10 20 30 FF become FF 10 20 30.
      argb[i * 4 + 0] = icon.rgba[i * 4 + 3];
      argb[i * 4 + 1] = icon.rgba[i * 4 + 0];
      argb[i * 4 + 2] = icon.rgba[i * 4 + 1];
      argb[i * 4 + 3] = icon.rgba[i * 4 + 2];
    }
    // The array is copied into the variant, so argb may go out of scope. The builder then takes
    // over the floating reference through "@ay".
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", gint32(icon.width), gint32(icon.height), bytes);
  }
  // Sinking the floating reference gives the caller one of its own, which the tray drops in its
  // destructor.
  return g_variant_ref_sink(g_variant_builder_end(&b));
}

// Keeps the bus names of several trays in one process apart. It is incremented before use, so
// process 4242 gets names ending in -4242-1, then -4242-2.
std::atomic<int> g_item_count{0};

// Stands in when there is no session bus, so that callers still hold a Tray whose calls succeed.
class NoTray final : public Tray {
 public:
  Result<void> set_tooltip(const std::string&) override { return {}; }
};

// One icon on the session bus. start() exports the item and its menu, and from then on GLib
// callbacks drive it: name and watcher events lead to registration, property reads are answered
// from the members, and clicks go to the handlers in config_. Each callback that needs the tray
// gets it as a raw pointer, so the object must stay at its address and app_ must outlive it.
class StatusNotifierTray final : public Tray {
 public:
  // Takes over the caller's reference to bus, which the destructor releases.
  StatusNotifierTray(App& app, TrayConfig config, GDBusConnection* bus)
      : app_(app), config_(std::move(config)), bus_(bus) {
    const Identity& id = app.context().identity;
    // The configured id wins, then the application's identifier, then the fixed word, so the id is
    // not empty.
    id_ = !config_.id.empty() ? config_.id : (!id.identifier.empty() ? id.identifier : "tray");
    title_ = !id.product_name.empty() ? id.product_name : config_.tooltip;
    tooltip_ = config_.tooltip;
    icon_ = pixmaps(config_.icon);
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++g_item_count);
  }

  // Every handle is tested because start() may have failed halfway. The bus reference is released
  // last, since unregistering the object still needs the connection.
  ~StatusNotifierTray() override {
    if (watch_) g_bus_unwatch_name(watch_);
    if (registration_) g_dbus_connection_unregister_object(bus_, registration_);
    if (owner_) g_bus_unown_name(owner_);
    if (menu_) g_object_unref(menu_);
    if (root_) g_object_unref(root_);
    if (info_) g_dbus_node_info_unref(info_);
    g_variant_unref(icon_);
    g_object_unref(bus_);
  }

  // Call once, after construction. The item and its menu are exported before the name is
  // requested, so a host that learns the name finds both in place. Success means only that the
  // exports worked: the name and the watcher are reported later, through callbacks.
  Result<void> start() {
    GError* e = nullptr;
    info_ = g_dbus_node_info_new_for_xml(kIntrospection, &e);
    if (!info_) return fail("cannot describe the tray item", e);
    // The empty third slot is the property setter, since all the properties are read-only.
    static const GDBusInterfaceVTable vtable = {on_method, on_get_property, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, kItemPath, info_->interfaces[0], &vtable, this, nullptr, &e);
    if (!registration_) return fail("cannot export the tray item", e);

    root_ = dbusmenu_menuitem_new();
    // Ids count from 1 because dbusmenu keeps 0 for the root. Three entries get 1, 2 and 3, and
    // menu_ids_ maps them back to the configured ids.
    int next_id = 1;
    for (const MenuItem& item : config_.menu) {
      DbusmenuMenuitem* mi = dbusmenu_menuitem_new_with_id(next_id);
      menu_ids_[next_id++] = item.id;
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
      dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
      g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item), this);
      dbusmenu_menuitem_child_append(root_, mi);
      // The root took its own reference when the child was appended, so ours is dropped here.
      g_object_unref(mi);
    }
    menu_ = dbusmenu_server_new(kMenuPath);
    dbusmenu_server_set_root(menu_, root_);

    owner_ = g_bus_own_name_on_connection(bus_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired, nullptr,
                                          this, nullptr);
    // The callback runs at once for a watcher already on the bus and again for each later one, so
    // a restarted watcher hears of the item too.
    watch_ = g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher_appeared,
                                            nullptr, this, nullptr);
    return {};
  }

  Result<void> set_tooltip(const std::string& tooltip) override {
    {
      // The lock covers only the string and is released before the signal goes out. NewToolTip
      // carries no text: a host answers it by reading the ToolTip property, which takes the same
      // mutex.
      std::lock_guard lock(mutex_);
      tooltip_ = tooltip;
    }
    g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, "NewToolTip", nullptr, nullptr);
    return {};
  }

 private:
  Result<void> fail(const std::string& what, GError* e) {
    // The message is copied before the GError is freed, so e must not be used by the caller
    // afterwards.
    std::string m = what + ": " + (e ? e->message : "unknown error");
    if (e) g_error_free(e);
    return err(m);
  }

  // Registers with the watcher once our name is ours and a watcher is there; again whenever a
  // watcher (re)appears.
  void register_with_watcher() {
    // The two events come in either order, and the later one gets through. If the watcher is seen
    // first, this returns, and on_name_acquired then makes the call.
    if (!name_owned_ || !watcher_present_) return;
    // Asynchronous, with a limit of five seconds. The reply handler is given no pointer to the
    // tray, so an answer arriving after the tray is gone touches none of its members.
    g_dbus_connection_call(bus_, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                           on_registered, nullptr);
  }

  static void on_registered(GObject* source, GAsyncResult* res, gpointer) {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &e);
    if (r) return g_variant_unref(r);
    static std::atomic<bool> printed{false};
    // Only the first refusal in the process is printed, as registration may be repeated with each
    // watcher.
    if (!printed.exchange(true)) std::fprintf(stderr, "[tray] the tray host refused the icon: %s\n", e->message);
    g_error_free(e);
  }

  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer self) {
    auto* t = static_cast<StatusNotifierTray*>(self);
    t->name_owned_ = true;
    t->register_with_watcher();
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    auto* t = static_cast<StatusNotifierTray*>(self);
    t->watcher_present_ = true;
    t->register_with_watcher();
  }

  static void on_menu_item(DbusmenuMenuitem* mi, guint, gpointer self) {
    auto* t = static_cast<StatusNotifierTray*>(self);
    auto it = t->menu_ids_.find(dbusmenu_menuitem_get_id(mi));
    if (it != t->menu_ids_.end() && t->config_.on_menu_event) t->config_.on_menu_event(t->app_, it->second);
  }

  // The bus methods report a finished action, not a press and a release, so one Up event stands
  // for the whole click. The coordinates sent by the host are not passed on.
  void icon_event(TrayEvent::Button button) {
    TrayEvent ev;
    ev.kind = TrayEvent::Kind::Click;
    ev.button = button;
    ev.state = TrayEvent::State::Up;
    if (config_.on_icon_event) config_.on_icon_event(app_, ev);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer self) {
    auto* t = static_cast<StatusNotifierTray*>(self);
    // This uses up the handler's reference to the invocation, so nothing below may touch it.
    // Scroll gets the same empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);  // answered first: a handler may run long
    const std::string m = method;
    if (m == "Activate") t->icon_event(TrayEvent::Button::Left);
    else if (m == "SecondaryActivate") t->icon_event(TrayEvent::Button::Middle);
    else if (m == "ContextMenu") t->icon_event(TrayEvent::Button::Right);
    // Scroll: nothing
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError** error, gpointer self) {
    auto* t = static_cast<StatusNotifierTray*>(self);
    const std::string p = property;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(t->id_.c_str());
    if (p == "Title") return g_variant_new_string(t->title_.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    // GDBus releases the value it is given, so a new reference goes out and icon_ remains for the
    // next read.
    if (p == "IconPixmap") return g_variant_ref(t->icon_);
    if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName" || p == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    // An empty array has no child to take its type from, so the element type must be named.
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    if (p == "ToolTip") {
      // Held while the text is copied into the variant, as set_tooltip may replace the string from
      // another thread. The text goes into the title field, leaving the icon name, pixmaps and
      // description empty.
      std::lock_guard lock(t->mutex_);
      return g_variant_new("(s@a(iiay)ss)", "", g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           t->tooltip_.c_str(), "");
    }
    // False tells the host that the item reacts to activation itself, so a click may arrive as
    // Activate instead of just opening the menu.
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    // GDBus expects the error to be set whenever null is returned.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  App& app_;
  TrayConfig config_;
  GDBusConnection* bus_;
  std::string id_, title_, name_;
  std::mutex mutex_;  // tooltip_
  std::string tooltip_;
  GVariant* icon_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0, owner_ = 0, watch_ = 0;
  bool name_owned_ = false, watcher_present_ = false;
  DbusmenuMenuitem* root_ = nullptr;
  DbusmenuServer* menu_ = nullptr;
  std::map<int, std::string> menu_ids_;
};

}  // namespace

// A missing session bus is not a failure: the caller gets a NoTray and the reason goes to stderr.
// A failed start() is returned as an error, and the destructor then releases whatever had been set
// up.
Result<std::unique_ptr<Tray>> make_status_notifier_tray(App& app, TrayConfig config) {
  GError* e = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (!bus) {
    std::fprintf(stderr, "[tray] no session bus: the tray icon is not shown (%s)\n", e->message);
    g_error_free(e);
    return std::unique_ptr<Tray>(std::make_unique<NoTray>());
  }
  auto tray = std::make_unique<StatusNotifierTray>(app, std::move(config), bus);
  if (auto r = tray->start(); !r) return Error{r.error()};
  return std::unique_ptr<Tray>(std::move(tray));
}

}  // namespace shell
