#pragma once
// The real backend driven like the testing one: GTK windows and WebKit views under Xvfb,
// the loop pumped by the test instead of run by gtk_main.
//
//   shell::testing::GtkHarness h;
//   h.setup(...).command_handler(...);
//   ASSERT_EQ(h.run(context, {"vantiro"}).value(), shell::testing::kRunning);
//   h.pump_until([&] { return h.app().get_window("main")->inner_size().value().width == 350; });
//
// Services are backed by the same fakes as TestBuilder's unless service_factory() is set.
// The windows are destroyed and the app is ended with the harness.
#include <memory>
#include <string>

#include "shell/gtk/gtk_app.hpp"
#include "shell/testing/testing.hpp"

namespace shell::testing {

class GtkHarness : public Harness {
 public:
  GtkHarness();
  ~GtkHarness() override;

  Builder& register_service(ServiceSpec spec) override;
  Builder& setup(SetupHandler handler) override;
  Builder& on_window_event(WindowEventHandler handler) override;
  Builder& command_handler(CommandHandler handler) override;
  // Start-up as the real loop does it (services, the context's windows, the setup step),
  // then returns as TestBuilder::run does. An error when there is no display.
  Result<int> run(AppContext context, std::vector<std::string> launch_args) override;

  GtkHarness& service_factory(ServiceFactory factory) override;

  // Harness
  const char* backend() const override { return "gtk"; }
  Harness& grant(AclCheck check) override;
  FakeServices& fakes() override { return fakes_; }
  core::AppBase& base() override { return app(); }
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5000ms) override;
  // Button events handed to the window's view as GTK would deliver them from the display.
  void press(const std::string& label, unsigned button, double x_root, double y_root) override;
  void release(const std::string& label, unsigned button, double x_root, double y_root) override;

  gtk::GtkApp& app();

 private:
  void pump_pending();

  std::vector<ServiceSpec> specs_;
  core::Handlers handlers_;
  ServiceFactory factory_;
  AclCheck acl_;
  FakeServices fakes_;
  std::string data_dir_;
  std::unique_ptr<gtk::GtkApp> app_;
};

}  // namespace shell::testing
