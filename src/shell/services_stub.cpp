// TEMPORARY stand-in until src/shell/services/ lands (the services layer deletes this
// file): registrations succeed with services that do nothing, and the tray is inert.
#include <cstdio>

#include "shell/plugins.hpp"
#include "shell/services.hpp"

namespace shell {

namespace {
class InertTray : public Tray {
 public:
  Result<void> set_tooltip(const std::string&) override { return {}; }
};
}  // namespace

Result<std::unique_ptr<Service>> make_service(App&, const ServiceSpec&) { return std::make_unique<Service>(); }

Result<std::unique_ptr<Tray>> make_status_notifier_tray(App&, TrayConfig) {
  return std::unique_ptr<Tray>(std::make_unique<InertTray>());
}

}  // namespace shell
