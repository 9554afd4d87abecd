/*
 * Creates the service object for a spec: a switch on the kind passes the app and the whole spec to
 * one maker, and that maker's Result, error included, goes back to the caller unchanged.
 */
#include "shell/services/service_kinds.hpp"

namespace shell {

Result<std::unique_ptr<Service>> make_service(App& app, const ServiceSpec& spec) {
  using namespace services;
  switch (spec.kind) {
    case ServiceKind::DeepLink: return make_deep_link_service(app, spec);
    case ServiceKind::SingleInstance: return make_single_instance_service(app, spec);
    case ServiceKind::Notification: return make_notification_service(app, spec);
    case ServiceKind::Opener: return make_opener_service(app, spec);
    case ServiceKind::Store: return make_store_service(app, spec);
    case ServiceKind::Updater: return make_updater_service(app, spec);
    case ServiceKind::Process: return make_process_service(app, spec);
    case ServiceKind::LoginItem: return make_login_item_service(app, spec);
    case ServiceKind::Credentials: return make_credentials_service(app, spec);
  }
  // Reached when the kind matches no case, for example an out-of-range integer cast to the enum.
  return err("unknown service kind");
}

}  // namespace shell
