// URL-scheme delivery and single-instance enforcement. A URL of the app's scheme reaches a
// new process on its command line (the desktop entry's Exec=<exe> %u); that process hands its
// arguments to the running instance, which emits the URLs to the pages.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "shell/context.hpp"
#include "shell/services/desktop_entry.hpp"
#include "shell/services/files.hpp"
#include "shell/services/service_kinds.hpp"
#include "shell/services/single_instance.hpp"

namespace shell::services {
namespace {

constexpr const char* kDeepLinkEvent = "deep-link://new-url";

// The unsigned char parameter matters: std::tolower is undefined for negative values, which plain
// char can hold for non-ASCII bytes.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

class DeepLinkService;
// Guards g_deep_links and, through deliver_deep_links, keeps a registered service alive while it
// delivers.
std::mutex g_deep_links_mutex;
std::map<App*, DeepLinkService*> g_deep_links;  // the delivery of each app, for the hand-over

class DeepLinkService final : public Service {
 public:
  DeepLinkService(App& app, std::vector<std::string> schemes) : app_(app), schemes_(std::move(schemes)) {
    std::lock_guard lock(g_deep_links_mutex);
    g_deep_links[&app_] = this;
  }
  // Erases the entry only if it still points here, so a service registered later for the same app
  // keeps its place.
  ~DeepLinkService() override {
    std::lock_guard lock(g_deep_links_mutex);
    if (g_deep_links[&app_] == this) g_deep_links.erase(&app_);
  }

  // The arguments that are URLs of a configured scheme, in order.
  std::vector<std::string> scheme_urls(const std::vector<std::string>& args) const {
    std::vector<std::string> urls;
    for (const auto& a : args) {
      auto colon = a.find(':');
      // Skips arguments without a colon or with nothing before it, since neither has a scheme.
      if (colon == std::string::npos || colon == 0) continue;
      const std::string scheme = lower(a.substr(0, colon));
      if (std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end()) urls.push_back(a);
    }
    return urls;
  }

  // Main thread.
  void deliver(const std::vector<std::string>& args) {
    auto urls = scheme_urls(args);
    // A launch without matching URLs emits no event at all.
    if (urls.empty()) return;
    if (auto r = app_.emit(kDeepLinkEvent, Json(urls)); !r) {
      std::fprintf(stderr, "[deep-link] could not deliver a URL: %s\n", r.error().c_str());
    }
  }

 private:
  App& app_;
  std::vector<std::string> schemes_;
};

// Does nothing for an app without a deep-link service. The mutex is held during delivery, so the
// service cannot be destroyed halfway; it is not recursive, so nothing that runs inside emit on
// this thread may create or destroy a DeepLinkService.
void deliver_deep_links(App& app, const std::vector<std::string>& args) {
  std::lock_guard lock(g_deep_links_mutex);
  if (auto it = g_deep_links.find(&app); it != g_deep_links.end()) it->second->deliver(args);
}

// The schemes of the registration's options, else of the context's "deep-link" plugin
// settings; both have the form {"desktop": {"schemes": ["vantiro"]}}.
std::vector<std::string> configured_schemes(const App& app, const ServiceSpec& spec) {
  const Json* settings = &spec.options;
  if (!settings->is_object() || settings->empty()) {
    const Json& plugins = app.context().plugins;
    static const Json none = Json::object();
    // The contains check has to come first, because operator[] on a const Json must not be used
    // with a missing key. The static empty object gives the pointer a target that outlives this
    // statement.
    settings = plugins.is_object() && plugins.contains("deep-link") ? &plugins["deep-link"] : &none;
  }
  std::vector<std::string> schemes;
  // Json::value throws on anything but an object, so the type is checked at both levels; malformed
  // settings end up as an empty list.
  const Json desktop = settings->is_object() ? settings->value("desktop", Json::object()) : Json::object();
  const Json list = desktop.is_object() ? desktop.value("schemes", Json::array()) : Json::array();
  if (list.is_array()) {
    // Entries that are empty or not strings are dropped. The rest are stored in lower case because
    // scheme_urls looks up lowered schemes.
    for (const auto& s : list)
      if (s.is_string() && !s.get<std::string>().empty()) schemes.push_back(lower(s.get<std::string>()));
  }
  return schemes;
}

// Owns the listener for as long as the service lives. The listener is null when single-instance
// enforcement could not be set up.
class SingleInstanceService final : public Service {
 public:
  explicit SingleInstanceService(std::unique_ptr<InstanceListener> listener) : listener_(std::move(listener)) {}

 private:
  std::unique_ptr<InstanceListener> listener_;
};

}  // namespace

// A failed registration is logged and does not fail the service: URLs that still arrive through a
// hand-over can then be delivered.
Result<std::unique_ptr<Service>> make_deep_link_service(App& app, const ServiceSpec& spec) {
  auto schemes = configured_schemes(app, spec);
  if (schemes.empty()) {
    std::fprintf(stderr, "[deep-link] no URL scheme is configured: links are not delivered\n");
  } else {
    const Identity& id = app.context().identity;
    if (auto r = register_url_handler(id.identifier, id.product_name, executable_path(), schemes); !r) {
      std::fprintf(stderr, "[deep-link] could not register the URL scheme: %s\n", r.error().c_str());
    }
  }
  return std::unique_ptr<Service>(std::make_unique<DeepLinkService>(app, std::move(schemes)));
}

// Ends in one of three ways: this process becomes the instance and keeps the listener, it runs on
// without one after an error, or it hands its arguments over and exits without returning.
Result<std::unique_ptr<Service>> make_single_instance_service(App& app, const ServiceSpec& spec) {
  const std::string name = app.context().identity.identifier;
  auto dir = runtime_dir(name);
  if (!dir) {
    std::fprintf(stderr, "[single-instance] %s: later launches start their own instance\n", dir.error().c_str());
    return std::unique_ptr<Service>(std::make_unique<SingleInstanceService>(nullptr));
  }
  auto callback = spec.on_second_instance;
  auto claim = InstanceClaim::claim(dir.value(), name, [&app, callback](Handover h) {
    // The hand-over is moved into a main-thread task, where deliver must run. The callback goes
    // first, then the URLs are emitted. App is captured by reference and has to outlive both
    // lambdas.
    app.run_on_main([&app, callback, h = std::move(h)] {
      if (callback) callback(app, h.args, h.cwd);
      deliver_deep_links(app, h.args);
    });
  });
  if (!claim) {
    std::fprintf(stderr, "[single-instance] %s: later launches start their own instance\n", claim.error().c_str());
    return std::unique_ptr<Service>(std::make_unique<SingleInstanceService>(nullptr));
  }
  if (claim.value().primary) {
    return std::unique_ptr<Service>(std::make_unique<SingleInstanceService>(std::move(claim.value().primary)));
  }

  // Another process is the instance: hand over and end this one.
  Handover h{app.launch_args(), {}};
  // With a null buffer getcwd allocates the result, which is why it is freed here. If it fails,
  // the hand-over goes out with an empty directory.
  if (char* cwd = getcwd(nullptr, 0)) {
    h.cwd = cwd;
    free(cwd);
  }
  auto sent = hand_over(claim.value().socket, h);
  if (!sent) std::fprintf(stderr, "[single-instance] %s\n", sent.error().c_str());
  // _exit does not flush stdio, so buffered messages, such as the error above, are written out
  // first.
  std::fflush(stdout);
  std::fflush(stderr);
  // Leaves without running destructors or atexit handlers. The status is 0 only if the hand-over
  // succeeded.
  _exit(sent ? 0 : 1);
}

}  // namespace shell::services
