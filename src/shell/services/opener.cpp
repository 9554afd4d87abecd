/*
 * Opens URLs for native code, through the Opener interface, and for the page, through the
 * `open_url` command. Both use the same SystemOpener, which starts the program named by BROWSER or
 * else asks GIO for the default handler. The command checks the app's permissions first and then
 * launches from the blocking pool.
 */
#include "shell/services/opener.hpp"

#include <gio/gio.h>

#include <cstdlib>

#include "shell/context.hpp"
#include "shell/services/commands.hpp"
#include "shell/services/service_kinds.hpp"

namespace shell::services {
namespace {

// Copies the message before freeing the error, so the caller must not touch `e` afterwards.
std::string take_error(GError* e) {
  std::string m = e ? e->message : "unknown error";
  if (e) g_error_free(e);
  return m;
}

class OpenerService final : public Service {
 public:
  Opener* opener() override { return &opener_; }

 private:
  SystemOpener opener_;
};

}  // namespace

Result<void> SystemOpener::open_url(const std::string& url) {
  if (url.empty()) return err("cannot open an empty URL");
  GError* e = nullptr;
  const char* browser = std::getenv("BROWSER");
  if (browser && *browser) {
    // An argument vector, never a shell line; the child is reaped by GLib's double fork.
    const gchar* argv[] = {browser, url.c_str(), nullptr};
    // Success means that the program was started, not that it showed the page. SEARCH_PATH allows
    // a bare program name in BROWSER.
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &e)) {
      return err("could not open " + url + ": " + take_error(e));
    }
    return {};
  }
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &e)) {
    return err("could not open " + url + ": " + take_error(e));
  }
  return {};
}

Result<std::unique_ptr<Service>> make_opener_service(App& app, const ServiceSpec&) {
  auto service = std::make_unique<OpenerService>();
  // Moving the unique_ptr at the end does not move the object, so this pointer stays valid for as
  // long as the service lives; the command and its queued tasks rely on that.
  Opener* opener = service->opener();
  add_plugin_group(app, "opener",
                   {{"open_url", [opener](App& app, const CommandCall& call) {
                       auto url = string_arg(call, "url");
                       if (!url) return;
                       if (!app.context().permissions.opener_allows(*url)) {
                         return call.reject("Not allowed to open url " + *url);
                       }
                       // Launching may block on D-Bus activation: keep it off the main thread.
                       app.runtime().spawn_blocking([opener, call, u = *url] {
                         auto r = opener->open_url(u);
                         if (r) call.resolve(nullptr);
                         else call.reject(r.error());
                       });
                     }}});
  return std::unique_ptr<Service>(std::move(service));
}

}  // namespace shell::services
