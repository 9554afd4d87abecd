// The real services behind the page commands, on the testing backend (grant table, bridge and
// plugin groups as the pages reach them). Runs on a private bus that activates nothing.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "config/app_config.hpp"
#include "shell/context.hpp"
#include "shell/services.hpp"
#include "shell/services/single_instance.hpp"
#include "shell/testing/testing.hpp"
#include "test_dirs.hpp"

namespace {

using namespace std::chrono_literals;
using shell::Json;
using shell::ServiceKind;
using shell::testing::Reply;
using shell::testing::TestApp;
using shell::testing::TestBuilder;
using vantiro_test::TempDir;
namespace fs = std::filesystem;

// One started app together with its directory. dir is declared before builder and so destroyed
// after it, which keeps the directory object alive until the app is gone. The second-instance
// callback holds the address of this object, so it must not be moved or copied once start() has
// set it up.
struct Running {
  TempDir dir;
  std::unique_ptr<TestBuilder> builder = std::make_unique<TestBuilder>();
  std::vector<std::pair<std::string, std::vector<std::string>>> second_launches;
  TestApp& app() { return builder->app(); }
  Reply call(const std::string& label, const std::string& cmd, Json args = Json::object()) {
    return app().invoke_sync(label, cmd, std::move(args));
  }
};

// The exact text a page gets when the grant table turns a command down. Comparing all of it tells
// such a refusal from a command that was let through and then failed in its service.
std::string refused(const std::string& key) { return "Command " + key + " not allowed by ACL"; }

// The app with the real services, the start-up ones and the setup step's, and a widget window.
std::unique_ptr<Running> start(std::vector<std::string> args = {"vantiro"}) {
  auto r = std::make_unique<Running>();
  // Has to come before run(), which starts the services: the URL handler entry is written during
  // start-up and is expected below this directory.
  vantiro_test::use_xdg_dirs(r->dir);
  auto& b = *r->builder;
  // Store files such as settings.json are looked for in this directory by the tests below.
  b.service_factory(shell::make_service).app_data_dir((r->dir / "share/com.vantiro.app").string());
  auto spec = [](ServiceKind k) {
    shell::ServiceSpec s{};
    s.kind = k;
    return s;
  };
  auto single = spec(ServiceKind::SingleInstance);
  // A bare pointer, because r itself is moved out to the caller; the object it points to stays
  // where it is.
  Running* self = r.get();
  single.on_second_instance = [self](shell::App&, const std::vector<std::string>& a, const std::string& cwd) {
    // Stored as working directory first, then arguments, the reverse of the callback's parameters.
    self->second_launches.emplace_back(cwd, a);
  };
  auto deep_link = spec(ServiceKind::DeepLink);
  deep_link.options = vantiro::config::plugin_config()["deep-link"];
  // The list holds copies of the specs, so the callback and the options must be filled in before
  // this point.
  for (auto s : {deep_link, single, spec(ServiceKind::Notification), spec(ServiceKind::Opener),
                 spec(ServiceKind::Store), spec(ServiceKind::Credentials), spec(ServiceKind::Updater),
                 spec(ServiceKind::Process)})
    b.register_service(s);
  // On the testing backend run() comes back with kRunning while the app is still up, and the test
  // drives it from there. The check of code itself comes first because value() is of use only on
  // success.
  auto code = b.run(vantiro::config::build_app_context(nullptr), std::move(args));
  EXPECT_TRUE(code && code.value() == shell::testing::kRunning);
  shell::WindowConfig widget;
  widget.label = "widget";
  EXPECT_TRUE(r->app().create_window(widget));
  return r;
}

// The rows are of three sorts: refused by the table, let through but failing in the service, and
// answered. An error of the service's own proves that the call got past the table:
// plugin:updater|check is refused to widget, while main reaches the updater and hears that no feed
// is configured.
TEST(ServiceCommands, GrantTableDecidesThroughTheBridge) {
  auto r = start();
  struct Case {
    const char* window;
    const char* cmd;
    Json args;
    std::string error;  // empty: answered without error
  } cases[] = {
      {"main", "plugin:window|set_position", {{"value", {{"Logical", {{"x", 1}, {"y", 2}}}}}}, refused("plugin:window|set_position")},
      {"main", "plugin:window|hide", {}, refused("plugin:window|hide")},
      {"main", "plugin:window|close", {}, refused("plugin:window|close")},
      {"widget", "plugin:window|set_content_protected", {{"value", true}}, refused("plugin:window|set_content_protected")},
      {"widget", "plugin:window|set_resizable", {{"value", true}}, refused("plugin:window|set_resizable")},
      {"widget", "plugin:notification|is_permission_granted", {}, refused("plugin:notification|is_permission_granted")},
      {"widget", "plugin:notification|request_permission", {}, refused("plugin:notification|request_permission")},
      {"widget", "plugin:updater|check", {}, refused("plugin:updater|check")},
      {"widget", "plugin:updater|install", {}, refused("plugin:updater|install")},
      {"widget", "plugin:process|restart", {}, refused("plugin:process|restart")},
      {"main", "plugin:process|exit", {{"code", 0}}, refused("plugin:process|exit")},
      {"main", "plugin:autostart|enable", {}, refused("plugin:autostart|enable")},
      {"main", "plugin:deep-link|get_current", {}, refused("plugin:deep-link|get_current")},
      {"main", "plugin:updater|check", {}, "no update feed is configured"},
      {"main", "plugin:updater|download_and_install", {{"rid", 7}}, "resource id 7 is invalid"},
      {"widget", "plugin:resources|close", {{"rid", 7}}, "resource id 7 is invalid"},
      {"main", "plugin:notification|notify", {}, "Command plugin:notification|notify is not supported"},
      {"main", "plugin:opener|reveal_item_in_dir", {}, "Command plugin:opener|reveal_item_in_dir is not supported"},
      {"main", "plugin:store|length", {{"path", "settings.json"}}, ""},
      {"widget", "plugin:store|length", {{"path", "settings.json"}}, ""},
      {"widget", "plugin:credentials|get", {{"key", "k"}}, ""},
  };
  for (const auto& c : cases) {
    Reply reply = r->call(c.window, c.cmd, c.args);
    if (c.error.empty()) {
      EXPECT_TRUE(reply.ok) << c.window << " " << c.cmd << ": " << reply.error;
    } else {
      EXPECT_FALSE(reply.ok) << c.window << " " << c.cmd;
      EXPECT_EQ(reply.error, c.error) << c.window << " " << c.cmd;
    }
  }
}

TEST(ServiceCommands, StoreIsSharedByBothWindowsAndNativeCodeAndFlushedAtExit) {
  auto r = start();
  Reply rid = r->call("main", "plugin:store|load", {{"path", "settings.json"}});
  ASSERT_TRUE(rid.ok) << rid.error;
  EXPECT_EQ(r->call("widget", "plugin:store|load", {{"path", "settings.json"}}).value, rid.value);
  // get_store finds a store that is already open but does not open one: settings.json gives the
  // rid from load, and other.json, which nobody loaded, gives null.
  EXPECT_EQ(r->call("widget", "plugin:store|get_store", {{"path", "settings.json"}}).value, rid.value);
  EXPECT_EQ(r->call("main", "plugin:store|get_store", {{"path", "other.json"}}).value, Json(nullptr));

  // The reply is a pair of value and found flag, so a missing key can be told from one that holds
  // null.
  EXPECT_EQ(r->call("main", "plugin:store|get", {{"rid", rid.value}, {"key", "settings"}}).value,
            Json::array({nullptr, false}));
  ASSERT_TRUE(r->call("main", "plugin:store|set", {{"rid", rid.value}, {"key", "settings"}, {"value", {{"x", 1}}}}).ok);
  // A store can be named by its path as well as by its rid, and both lead to the same data.
  EXPECT_EQ(r->call("widget", "plugin:store|get", {{"path", "settings.json"}, {"key", "settings"}}).value,
            Json::array({Json{{"x", 1}}, true}));
  auto native = r->app().services().stores()->open("settings.json");
  ASSERT_TRUE(native);
  EXPECT_EQ(native.value()->get("settings"), (Json{{"x", 1}}));
  native.value()->set("fromNative", true);
  EXPECT_EQ(r->call("widget", "plugin:store|has", {{"rid", rid.value}, {"key", "fromNative"}}).value, Json(true));
  // Keys keep the order they were first set in.
  EXPECT_EQ(r->call("main", "plugin:store|keys", {{"rid", rid.value}}).value, (Json{"settings", "fromNative"}));
  EXPECT_EQ(r->call("main", "plugin:store|entries", {{"rid", rid.value}}).value,
            Json::array({Json::array({"settings", {{"x", 1}}}), Json::array({"fromNative", true})}));

  // Errors the page can cause.
  EXPECT_EQ(r->call("main", "plugin:store|load", {{"path", "../evil.json"}}).error, "invalid store file name: ../evil.json");
  EXPECT_EQ(r->call("main", "plugin:store|get", {{"rid", 999}, {"key", "k"}}).error, "no store with rid 999");
  // The fraction is refused as it stands; cut down to 1 it could hit some other open store.
  EXPECT_EQ(r->call("main", "plugin:store|get", {{"rid", 1.5}, {"key", "k"}}).error, "no store with rid 1.5");
  EXPECT_EQ(r->call("main", "plugin:store|set", {{"rid", rid.value}, {"key", "k"}}).error,
            "invalid args `value` for command `plugin:store|set`: command plugin:store|set missing required key value");
  EXPECT_EQ(r->call("main", "plugin:store|get", {{"rid", rid.value}, {"key", 5}}).error,
            "invalid args `key` for command `plugin:store|get`: invalid type: number, expected a string");

  const fs::path file = r->dir / "share/com.vantiro.app/settings.json";
  EXPECT_FALSE(fs::exists(file));  // the debounced save has not come yet (100 ms)
  // Exit has to write what the debounce still holds back, or the last changes before quitting
  // would be lost. The file must hold both the page's value and the one set by native code.
  r->app().exit(0);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(Json::parse(vantiro_test::read_text(file)), (Json{{"settings", {{"x", 1}}}, {"fromNative", true}}));
}

TEST(ServiceCommands, ExplicitSaveFromThePage) {
  auto r = start();
  const fs::path file = r->dir / "share/com.vantiro.app/session-x.json";
  // No load comes first: naming the path is enough for set to work on a store that is not open
  // yet.
  ASSERT_TRUE(r->call("widget", "plugin:store|set", {{"path", "session-x.json"}, {"key", "session"}, {"value", 1}}).ok);
  // The file is read straight after the reply with no wait, so save must have finished writing by
  // the time it answers.
  ASSERT_TRUE(r->call("widget", "plugin:store|save", {{"path", "session-x.json"}}).ok);
  EXPECT_EQ(Json::parse(vantiro_test::read_text(file)), (Json{{"session", 1}}));
}

TEST(ServiceCommands, OpenerScopeForPagesNotForNativeCode) {
  auto r = start();
  const fs::path opened = r->dir / "opened.txt";
  const fs::path browser = r->dir / "browser.sh";
  // Stands in for the browser: it appends its first argument to opened.txt, one URL per line.
  vantiro_test::write_text(browser, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  chmod(browser.c_str(), 0755);
  // Set after the app has started, so the opener has to go by the value in force when a URL is
  // opened.
  setenv("BROWSER", browser.c_str(), 1);

  EXPECT_TRUE(r->call("main", "plugin:opener|open_url", {{"url", "https://app.vantiro.com/r/1"}}).ok);
  EXPECT_TRUE(r->call("widget", "plugin:opener|open_url", {{"url", "mailto:a@example.com"}}).ok);
  for (const char* url : {"file:///etc/passwd", "vantiro://live/abc", "javascript:alert(1)", "ftp://x"}) {
    for (const char* w : {"main", "widget"}) {
      Reply reply = r->call(w, "plugin:opener|open_url", {{"url", url}});
      EXPECT_EQ(reply.error, std::string("Not allowed to open url ") + url) << w;
    }
  }
  // Native callers are not limited by the list.
  ASSERT_TRUE(r->app().services().opener()->open_url("vantiro://live/native"));
  std::string lines;
  // The script runs as a process of its own and may finish after the call has returned, so this
  // polls for up to 300 times 10 ms, about 3 seconds, until three lines are there. The lines are
  // then searched by content, as their order is not fixed.
  for (int i = 0; i < 300; ++i) {
    lines = vantiro_test::read_text(opened);
    if (std::count(lines.begin(), lines.end(), '\n') >= 3) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_NE(lines.find("https://app.vantiro.com/r/1\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("mailto:a@example.com\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("vantiro://live/native\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("passwd"), std::string::npos) << lines;

  setenv("BROWSER", (r->dir / "missing-browser").c_str(), 1);
  Reply failed = r->call("main", "plugin:opener|open_url", {{"url", "https://x.example"}});
  EXPECT_FALSE(failed.ok);
  // Only the beginning is compared; the reason after the colon is left open.
  EXPECT_EQ(failed.error.rfind("could not open https://x.example: ", 0), 0u) << failed.error;
  // The environment belongs to the whole process, so later tests would otherwise inherit a BROWSER
  // that points to a missing file.
  unsetenv("BROWSER");
}

TEST(ServiceCommands, NotificationPermissionFollowsTheBus) {
  auto r = start();
  testing::internal::CaptureStderr();
  EXPECT_EQ(r->call("main", "plugin:notification|is_permission_granted").value, Json(false));
  EXPECT_EQ(r->call("main", "plugin:notification|request_permission").value, Json("denied"));
  EXPECT_EQ(r->call("main", "plugin:notification|permission_state").value, Json("denied"));
  // Three calls, one line: the missing service is reported once and not at each question.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[notification] no notification service on the session bus: permission denied\n");

  // A notification service appears on the bus.
  GError* e = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  ASSERT_TRUE(address) << e->message;
  // A connection of its own, not the one GIO shares within the process, so that it acts as a
  // separate client and can be closed without cutting off the app. The message bus flag makes it
  // say Hello to the bus, which is required before it may ask for a name.
  GDBusConnection* other = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  g_free(address);
  ASSERT_TRUE(other) << e->message;
  // Owning the name is all this client does; it answers no notification calls. The permission
  // therefore has to follow from the name having an owner.
  GVariant* owned = g_dbus_connection_call_sync(other, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                                "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u),
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &e);
  ASSERT_TRUE(owned) << e->message;
  g_variant_unref(owned);
  // The same app instance that was denied above must now see the service, so the earlier answer
  // may not be kept for good.
  EXPECT_EQ(r->call("main", "plugin:notification|is_permission_granted").value, Json(true));
  EXPECT_EQ(r->call("main", "plugin:notification|request_permission").value, Json("granted"));
  EXPECT_EQ(r->call("main", "plugin:notification|check_permissions").value, Json("granted"));
  // The bus releases the name when its owner disconnects, so later tests find no notification
  // service again.
  g_dbus_connection_close_sync(other, nullptr, nullptr);
  g_object_unref(other);
}

TEST(ServiceCommands, CredentialsFromBothWindowsInMemoryWithoutSecretService) {
  auto r = start();
  testing::internal::CaptureStderr();
  // A key that was never stored is answered with null and not with an error.
  EXPECT_EQ(r->call("main", "plugin:credentials|get", {{"key", "session-x.json/deviceToken"}}).value, Json(nullptr));
  ASSERT_TRUE(r->call("main", "plugin:credentials|set", {{"key", "session-x.json/deviceToken"}, {"value", "dev-secret"}}).ok);
  EXPECT_EQ(r->call("widget", "plugin:credentials|get", {{"key", "session-x.json/deviceToken"}}).value, Json("dev-secret"));
  ASSERT_TRUE(r->call("widget", "plugin:credentials|delete", {{"key", "session-x.json/deviceToken"}}).ok);
  EXPECT_EQ(r->call("main", "plugin:credentials|get", {{"key", "session-x.json/deviceToken"}}).value, Json(nullptr));
  EXPECT_EQ(r->call("main", "plugin:credentials|set", {{"key", "k"}}).error,
            "invalid args `value` for command `plugin:credentials|set`: command plugin:credentials|set missing required key value");
  // The whole text is compared, so the fall-back must be announced exactly once, however many
  // calls from either window follow.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[credentials] no secret service: tokens are kept in memory only\n");
  // Exit comes before the search because stores are flushed then; a token that had slipped into a
  // store would reach the disk at this point at the latest.
  r->app().exit(0);
  for (auto& e : fs::recursive_directory_iterator(r->dir.path()))
    if (e.is_regular_file()) {
      EXPECT_EQ(vantiro_test::read_text(e.path()).find("dev-secret"), std::string::npos) << e.path();
    }
}

TEST(ServiceCommands, SecondLaunchHandsOverAndItsSchemeUrlsReachThePages) {
  auto r = start({"vantiro", "vantiro://live/launched-first"});
  EXPECT_TRUE(r->app().events_named("deep-link://new-url").empty());  // the launching URL is not emitted

  const fs::path socket = r->dir / "run/com.vantiro.app.sock";
  ASSERT_TRUE(fs::exists(socket));
  shell::services::Handover h{{"/usr/bin/vantiro", "vantiro://live/abc?tab=summary", "https://example.com",
                               "VANTIRO://live/upper", "vantiro-staging://live/x", "--hidden"},
                              "/home/someone"};
  ASSERT_TRUE(shell::services::hand_over(socket, h));
  // The event arrives through the app's loop, which runs here only while the test pumps it.
  ASSERT_TRUE(r->app().pump_until([&] { return !r->app().events_named("deep-link://new-url").empty(); }));
  auto events = r->app().events_named("deep-link://new-url");
  ASSERT_EQ(events.size(), 1u);
  // Both URLs come in one event, in the order of the arguments and with their spelling unchanged.
  EXPECT_EQ(events[0].payload, (Json{"vantiro://live/abc?tab=summary", "VANTIRO://live/upper"}));
  EXPECT_TRUE(events[0].target.empty());  // every window
  ASSERT_EQ(r->second_launches.size(), 1u);
  EXPECT_EQ(r->second_launches[0].first, "/home/someone");
  // The callback gets the full argument list, including what the URL filter left out.
  EXPECT_EQ(r->second_launches[0].second, h.args);

  // Without a scheme URL: the callback, no event.
  ASSERT_TRUE(shell::services::hand_over(socket, {{"/usr/bin/vantiro"}, "/"}));
  // There is no event to wait for this time, so the wait is on the second entry made by the
  // callback.
  ASSERT_TRUE(r->app().pump_until([&] { return r->second_launches.size() == 2; }));
  EXPECT_EQ(r->app().events_named("deep-link://new-url").size(), 1u);

  // The URL handler entry was written at start.
  const std::string entry = vantiro_test::read_text(r->dir / "share/applications/com.vantiro.app.desktop");
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/vantiro;\n"), std::string::npos) << entry;
  // The %u is where the desktop puts the URL that was opened; without it the app would be launched
  // but never told which one.
  EXPECT_NE(entry.find(" %u\n"), std::string::npos) << entry;
}

TEST(ServiceCommands, RestartFromMainOnly) {
  auto r = start();
  EXPECT_EQ(r->call("widget", "plugin:process|restart").error, refused("plugin:process|restart"));
  // Sent without waiting for a reply; the testing backend counts the restart, and that count is
  // what the test waits for.
  r->app().invoke("main", "plugin:process|restart");
  ASSERT_TRUE(r->app().pump_until([&] { return r->app().restarts() == 1; }));
}

}  // namespace
