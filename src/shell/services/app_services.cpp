// The services the setup step registers: self-update, process and login item.
#include <cstdio>

#include "shell/context.hpp"
#include "shell/services/commands.hpp"
#include "shell/services/desktop_entry.hpp"
#include "shell/services/files.hpp"
#include "shell/services/service_kinds.hpp"

namespace shell::services {
namespace {

class PlainService final : public Service {};

class LoginItemService final : public Service {
 public:
  explicit LoginItemService(XdgLoginItem item) : item_(std::move(item)) {}
  LoginItem* login_item() override { return &item_; }

 private:
  XdgLoginItem item_;
};

}  // namespace

// The update feed's format and the packaging are not decided yet: every page command of the
// group answers "Command <key> is not supported".
Result<std::unique_ptr<Service>> make_updater_service(App& app, const ServiceSpec&) {
  add_plugin_group(app, "updater", {});
  return std::unique_ptr<Service>(std::make_unique<PlainService>());
}

// Exit stays native (App::exit); the page may only restart.
Result<std::unique_ptr<Service>> make_process_service(App& app, const ServiceSpec&) {
  add_plugin_group(app, "process", {{"restart", [](App& app, const CommandCall&) {
                                       // Never answered: the process is replaced.
                                       app.run_on_main([&app] { app.restart(); });
                                     }}});
  return std::unique_ptr<Service>(std::make_unique<PlainService>());
}

Result<std::unique_ptr<Service>> make_login_item_service(App& app, const ServiceSpec& spec) {
  const Identity& id = app.context().identity;
  return std::unique_ptr<Service>(std::make_unique<LoginItemService>(
      XdgLoginItem(id.identifier, id.product_name, executable_path(), spec.login_args)));
}

}  // namespace shell::services
