// The services the setup step registers: process and login item (self-update: updater/).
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

// The self-update service is in updater/updater_service.cpp.

// Exit stays native (App::exit); the page may only restart. The restart starts the current
// tree's executable, the new one after an update (App::restart).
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
