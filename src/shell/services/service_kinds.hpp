/*
 * Declares one factory per service kind, all with the same signature, so the dispatcher can return
 * each result directly and needs no concrete service type. A maker returns either the owning
 * pointer to a new service or an error.
 */
#pragma once
// The maker of each service kind (make_service dispatches to them).
#include <memory>

#include "shell/services.hpp"

namespace shell::services {

Result<std::unique_ptr<Service>> make_deep_link_service(App& app, const ServiceSpec& spec);
Result<std::unique_ptr<Service>> make_single_instance_service(App& app, const ServiceSpec& spec);
// The spec is accepted for the common signature; the definition leaves it unused.
Result<std::unique_ptr<Service>> make_notification_service(App& app, const ServiceSpec& spec);
Result<std::unique_ptr<Service>> make_opener_service(App& app, const ServiceSpec& spec);
Result<std::unique_ptr<Service>> make_store_service(App& app, const ServiceSpec& spec);
Result<std::unique_ptr<Service>> make_updater_service(App& app, const ServiceSpec& spec);
Result<std::unique_ptr<Service>> make_process_service(App& app, const ServiceSpec& spec);
Result<std::unique_ptr<Service>> make_login_item_service(App& app, const ServiceSpec& spec);
Result<std::unique_ptr<Service>> make_credentials_service(App& app, const ServiceSpec& spec);

}  // namespace shell::services
