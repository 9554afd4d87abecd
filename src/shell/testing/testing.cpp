/*
 * An in-process backend for tests: windows, services and the tray are records in memory, so
 * application code runs without a display. TestBuilder collects handlers and options, and its
 * run() builds a TestApp, registers the services and starts it; from then on the test drains the
 * main queue itself. Window operations other than emit are logged, can be made to fail, and then
 * act on the window's State under its mutex. Page commands enter through invoke_as_page and come
 * back as a future. Application callbacks taken from shared fields are copied under the lock and
 * called after it is released, since they may call back in.
 */
#include "shell/testing/testing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "shell/core/event_name.hpp"
#include "shell/core/url.hpp"

namespace shell::testing {

// Fifteen significant digits keep recorded lines easy to compare: 800.0 prints as "800", and 0.1 +
// 0.2 prints as "0.3" without the binary rounding noise.
std::string format_number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

namespace {

// Rounds to the nearest pixel, halves away from zero: 101 at scale 1.5 is 151.5 and becomes 152.
// Negatives become 0, because casting a negative double to an unsigned type is undefined.
uint32_t to_physical(double logical, double scale) {
  double v = std::lround(logical * scale);
  return v < 0 ? 0 : static_cast<uint32_t>(v);
}

std::string size_text(double w, double h) { return format_number(w) + "x" + format_number(h); }

std::string optional_size_text(const std::optional<LogicalSize>& s) {
  return s ? size_text(s->width, s->height) : "none";
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

const char* direction_name(ResizeDirection d) {
  switch (d) {
    case ResizeDirection::East: return "East";
    case ResizeDirection::North: return "North";
    case ResizeDirection::NorthEast: return "NorthEast";
    case ResizeDirection::NorthWest: return "NorthWest";
    case ResizeDirection::South: return "South";
    case ResizeDirection::SouthEast: return "SouthEast";
    case ResizeDirection::SouthWest: return "SouthWest";
    case ResizeDirection::West: return "West";
  }
  // Reached only by a value outside the enum; the switch covers every enumerator.
  return "?";
}

// Answers an invoke's future; an unanswered call is rejected when the last copy goes.
class PromiseChannel : public CommandCall::Channel {
 public:
  explicit PromiseChannel(std::string name) : name_(std::move(name)) {}
  // Without this, dropping the promise would make future.get() throw broken_promise; the waiting
  // test gets an ordinary failed reply that names the command instead.
  ~PromiseChannel() override {
    if (!answered_) promise_.set_value(Reply{false, nullptr, "Command " + name_ + " was not answered"});
  }
  void resolve(const Json& value) override {
    answered_ = true;
    promise_.set_value(Reply{true, value, {}});
  }
  void reject(const std::string& error) override {
    answered_ = true;
    promise_.set_value(Reply{false, nullptr, error});
  }
  // May be called once per channel: std::promise throws on a second get_future.
  std::future<Reply> future() { return promise_.get_future(); }

 private:
  std::string name_;
  std::promise<Reply> promise_;
  bool answered_ = false;  // CommandCall lets only one answer through
};

// Holds at most one fake, chosen by FakeServices::make; the other accessors answer null. The
// pointers are shared, so a test can inspect the same fake that the app is using.
class FakeService : public Service {
 public:
  std::shared_ptr<FakeOpener> opener_;
  std::shared_ptr<FakeCredentials> credentials_;
  std::shared_ptr<FakeLoginItem> login_item_;
  Opener* opener() override { return opener_.get(); }
  Credentials* credentials() override { return credentials_.get(); }
  LoginItem* login_item() override { return login_item_.get(); }
};

}  // namespace

Result<std::unique_ptr<Service>> FakeServices::make(App& app, const ServiceSpec& spec) const {
  // Stores have no fake here and come from make_service. Any other kind without a fake falls to
  // the default case below and gets a service whose three accessors all answer null.
  if (spec.kind == ServiceKind::Store) return make_service(app, spec);
  auto s = std::make_unique<FakeService>();
  switch (spec.kind) {
    case ServiceKind::Opener: s->opener_ = opener; break;
    case ServiceKind::Credentials: s->credentials_ = credentials; break;
    case ServiceKind::LoginItem: s->login_item_ = login_item; break;
    default: break;
  }
  return std::unique_ptr<Service>(std::move(s));
}

std::future<Reply> invoke_as_page(core::AppBase& app, const std::string& label, const std::string& cmd, Json args) {
  auto channel = std::make_shared<PromiseChannel>(cmd);
  // The future has to be taken before the channel is moved into the call, which may be answered
  // before dispatch returns.
  auto future = channel->future();
  app.dispatch(CommandCall(cmd, std::move(args), label, std::move(channel)));
  return future;
}

// Polls the future while pumping rather than blocking on it, since a handler that needs the main
// thread can only run while this thread pumps. A timeout does not cancel the command; its late
// answer goes to a future nobody reads.
Reply Harness::invoke_sync(const std::string& label, const std::string& cmd, Json args,
                           std::chrono::milliseconds timeout) {
  auto future = invoke_as_page(base(), label, cmd, std::move(args));
  bool ready = pump_until([&] { return future.wait_for(0ms) == std::future_status::ready; }, timeout);
  if (!ready) return Reply{false, nullptr, "timed out waiting for the reply"};
  return future.get();
}

// ---------------------------------------------------------------- TestWindow

TestWindow::TestWindow(TestApp& app, const WindowConfig& config) : WindowBase(app, config), app_(app) {
  State& s = state_;
  s.config = config;
  // At scale 1.0 logical and physical pixels are equal, until a test fires ScaleFactorChanged.
  s.scale = 1.0;
  s.inner = {to_physical(config.width, s.scale), to_physical(config.height, s.scale)};
  // `inner` is the size in effect and `asked` the size last requested; they part when a limit cuts
  // the request down, see resize_to.
  s.asked = s.inner;
  if (config.position)
    s.position = {static_cast<int32_t>(std::lround(config.position->x * s.scale)),
                  static_cast<int32_t>(std::lround(config.position->y * s.scale))};
  s.visible = config.visible;
  // A window created hidden does not start with the focus, even when the config asks for it.
  s.focused = config.visible && config.focused;
  s.resizable = config.resizable;
  s.always_on_top = config.always_on_top;
  s.all_workspaces = config.visible_on_all_workspaces;
  s.skip_taskbar = config.skip_taskbar;
  s.content_protected = config.content_protected;
  // Limits are kept as pairs, so a side left out gets a value that does not restrict: 0 for a
  // minimum, 1e9 for a maximum. A min_width of 300 alone is stored as 300 by 0.
  if (config.min_width || config.min_height)
    s.min_size = LogicalSize{config.min_width.value_or(0), config.min_height.value_or(0)};
  if (config.max_width || config.max_height)
    s.max_size = LogicalSize{config.max_width.value_or(1e9), config.max_height.value_or(1e9)};
  s.url = core::resolve_page_url(config.url, kPageOrigin);
}

// Logs the line first, so operations made to fail show up in ops() too. The failure is looked up
// by the text before the first space: "set_size 800x600" looks up "set_size", and a line without a
// space is its own key.
Result<void> TestWindow::record(const std::string& line) {
  std::lock_guard lock(mu_);
  ops_.push_back(line);
  auto it = failures_.find(line.substr(0, line.find(' ')));
  if (it != failures_.end()) return err(it->second);
  return {};
}

template <typename T>
Result<T> TestWindow::read(T State::*member) {
  return on_main<T>([&]() -> Result<T> { return state().*member; });
}

// Every operation: recorded, then its injected failure, then carried out on the main
// thread like the real backend's (an error once the window is destroyed).
#define RECORD(line)                 \
  do {                               \
    auto r_ = record(line);          \
    if (!r_) return err(r_.error()); \
  } while (0)

Result<void> TestWindow::show() {
  RECORD("show");
  return on_main([&] { update([](State& s) { s.visible = true; }); });
}
// Hiding also takes the focus away; show() does not give it back, that needs set_focus().
Result<void> TestWindow::hide() {
  RECORD("hide");
  return on_main([&] { update([](State& s) { s.visible = false; s.focused = false; }); });
}
Result<void> TestWindow::unminimize() {
  RECORD("unminimize");
  return on_main([&] { update([](State& s) { s.minimized = false; }); });
}
// Like the other operations that only call update(), this changes the record and fires no event. A
// test that needs Focused or Moved sends it with fire().
Result<void> TestWindow::set_focus() {
  RECORD("set_focus");
  return on_main([&] { update([](State& s) { s.focused = true; }); });
}
Result<void> TestWindow::close() {
  RECORD("close");
  return on_main([&] { request_close(); });
}
Result<bool> TestWindow::is_visible() {
  RECORD("is_visible");
  return read(&State::visible);
}
Result<bool> TestWindow::is_focused() {
  RECORD("is_focused");
  return read(&State::focused);
}
Result<std::string> TestWindow::title() {
  RECORD("title");
  return on_main<std::string>([&]() -> Result<std::string> { return state().config.title; });
}
Result<PhysicalSize> TestWindow::inner_size() {
  RECORD("inner_size");
  return read(&State::inner);
}
// No frame is modelled: outer and inner size are the same value, and so are the two positions.
Result<PhysicalSize> TestWindow::outer_size() {
  RECORD("outer_size");
  return read(&State::inner);
}
Result<PhysicalPosition> TestWindow::outer_position() {
  RECORD("outer_position");
  return read(&State::position);
}
Result<PhysicalPosition> TestWindow::inner_position() {
  RECORD("inner_position");
  return read(&State::position);
}
Result<double> TestWindow::scale_factor() {
  RECORD("scale_factor");
  return read(&State::scale);
}
Result<void> TestWindow::set_size(PhysicalSize size) {
  RECORD("set_size " + size_text(size.width, size.height));
  return on_main([&] { resize_to(size); });
}
// Converts with the scale of the moment: width 350 at scale 1.5 asks for 525. state() has let go
// of the mutex before resize_to takes it.
Result<void> TestWindow::set_size_logical(LogicalSize size) {
  RECORD("set_size_logical " + size_text(size.width, size.height));
  return on_main([&] {
    const double scale = state().scale;
    resize_to(PhysicalSize{to_physical(size.width, scale), to_physical(size.height, scale)});
  });
}
// Applies the new limit to the size last asked for. After asking for 300 wide, a minimum of 400
// makes the window 400, and removing the minimum brings back 300.
Result<void> TestWindow::set_min_size(std::optional<LogicalSize> size) {
  RECORD("set_min_size " + optional_size_text(size));
  return on_main([&] {
    update([&](State& s) { s.min_size = size; });
    resize_to(std::nullopt);
  });
}
Result<void> TestWindow::set_max_size(std::optional<LogicalSize> size) {
  RECORD("set_max_size " + optional_size_text(size));
  return on_main([&] {
    update([&](State& s) { s.max_size = size; });
    resize_to(std::nullopt);
  });
}
// Stored in physical pixels, so reading the position back may give other numbers: x 10 at scale
// 1.25 is 12.5 and reads as 13.
Result<void> TestWindow::set_position(LogicalPosition p) {
  RECORD("set_position " + format_number(p.x) + "," + format_number(p.y));
  return on_main([&] {
    update([&](State& s) {
      s.position = {static_cast<int32_t>(std::lround(p.x * s.scale)),
                    static_cast<int32_t>(std::lround(p.y * s.scale))};
    });
  });
}
Result<void> TestWindow::set_resizable(bool v) {
  RECORD(std::string("set_resizable ") + bool_text(v));
  return on_main([&] { update([&](State& s) { s.resizable = v; }); });
}
Result<void> TestWindow::set_always_on_top(bool v) {
  RECORD(std::string("set_always_on_top ") + bool_text(v));
  return on_main([&] { update([&](State& s) { s.always_on_top = v; }); });
}
Result<void> TestWindow::set_visible_on_all_workspaces(bool v) {
  RECORD(std::string("set_visible_on_all_workspaces ") + bool_text(v));
  return on_main([&] { update([&](State& s) { s.all_workspaces = v; }); });
}
Result<void> TestWindow::set_skip_taskbar(bool v) {
  RECORD(std::string("set_skip_taskbar ") + bool_text(v));
  return on_main([&] { update([&](State& s) { s.skip_taskbar = v; }); });
}
Result<void> TestWindow::set_content_protected(bool v) {
  RECORD(std::string("set_content_protected ") + bool_text(v));
  return on_main([&] { update([&](State& s) { s.content_protected = v; }); });
}
Result<bool> TestWindow::is_content_protected() {
  RECORD("is_content_protected");
  return read(&State::content_protected);
}
// The monitor belongs to the app, not the window, so TestApp::set_monitor changes the answer for
// every window at once.
Result<std::optional<Monitor>> TestWindow::current_monitor() {
  RECORD("current_monitor");
  return on_main<std::optional<Monitor>>([&]() -> Result<std::optional<Monitor>> { return app_.monitor(); });
}
Result<void> TestWindow::start_dragging() {
  RECORD("start_dragging");
  return drag_from_press();
}
Result<void> TestWindow::start_resize_dragging(ResizeDirection d) {
  RECORD(std::string("start_resize_dragging ") + direction_name(d));
  return drag_from_press();
}
// The script is only logged, never run. The empty step on the main thread still matters: it is
// what makes a destroyed window answer with an error.
Result<void> TestWindow::eval(const std::string& script) {
  RECORD("eval " + script);
  return on_main([] {});
}
Result<void> TestWindow::navigate(const std::string& url) {
  RECORD("navigate " + url);
  return on_main([&] { update([&](State& s) { s.url = core::resolve_page_url(url, kPageOrigin); }); });
}
// Goes to the app's event list and not to ops(), so fail() has no effect on it. The empty target
// stands for all windows, and the last member names the window it was emitted through.
Result<void> TestWindow::emit(const std::string& event, const Json& payload) {
  if (!core::valid_event_name(event)) return err(core::invalid_event_name_error(event));
  app_.record_event(EmittedEvent{event, payload, "", label()});
  return {};
}

#undef RECORD

// Reads and clears the held button under one lock, so one press cannot start two drags: a second
// call without a new press() fails with kNoPointerPress.
Result<void> TestWindow::drag_from_press() {
  // One drag per press, as in the real backend.
  auto held = on_main<bool>([&]() -> Result<bool> {
    std::lock_guard lock(mu_);
    const bool was = held_button_.has_value();
    held_button_.reset();
    return was;
  });
  if (!held) return err(held.error());
  if (!held.value()) return err(core::kNoPointerPress);
  return {};
}

void TestWindow::press(unsigned button, double, double) {
  std::lock_guard lock(mu_);
  held_button_ = button;
}

// Only the button that is held ends the press; releasing another leaves it in place, and with none
// held the comparison is false.
void TestWindow::release(unsigned button) {
  std::lock_guard lock(mu_);
  if (held_button_ == button) held_button_.reset();
}

// Recomputes the size from the last request and the current limits; nullopt means that only the
// limits changed. The event is fired after update() returns, because a handler may read or resize
// the window and would need the same mutex.
void TestWindow::resize_to(std::optional<PhysicalSize> asked) {
  bool changed = false;
  PhysicalSize now;
  update([&](State& s) {
    // As GTK does, the size asked for last is kept and applies again once the limits allow it.
    if (asked) s.asked = *asked;
    const PhysicalSize size = s.asked;
    // Within the minimum and maximum (logical), at least 1 by 1, as the real backend's window.
    auto within = [&](uint32_t v, std::optional<double> lo, std::optional<double> hi) {
      // Limits round inwards so the result never breaks them: at scale 1.5 a maximum of 501
      // (751.5) becomes 751 and a minimum of 301 (451.5) becomes 452. The minimum is applied last
      // and wins if the two cross.
      double out = v;
      if (hi) out = std::min(out, std::floor(*hi * s.scale));
      if (lo) out = std::max(out, std::ceil(*lo * s.scale));
      return static_cast<uint32_t>(std::max(1.0, out));
    };
    // Picks one side of a limit by member pointer, or none when the whole limit is unset, so that
    // `within` can serve both width and height.
    auto lo = [&](auto m) { return s.min_size ? std::optional<double>((*s.min_size).*m) : std::nullopt; };
    auto hi = [&](auto m) { return s.max_size ? std::optional<double>((*s.max_size).*m) : std::nullopt; };
    now = {within(size.width, lo(&LogicalSize::width), hi(&LogicalSize::width)),
           within(size.height, lo(&LogicalSize::height), hi(&LogicalSize::height))};
    changed = now.width != s.inner.width || now.height != s.inner.height;
    s.inner = now;
  });
  // A request that the limits turn into the present size is no resize: with a minimum width of 500
  // in effect, asking for 400 and then 300 fires nothing more.
  if (!changed) return;
  WindowEvent ev;
  ev.kind = WindowEvent::Kind::Resized;
  ev.size = now;
  fire_event(ev);
}

std::vector<std::string> TestWindow::ops() const {
  std::lock_guard lock(mu_);
  return ops_;
}

void TestWindow::clear_ops() {
  std::lock_guard lock(mu_);
  ops_.clear();
}

// Keyed by the bare operation name, such as "set_size". The failure stays for every later call
// until it is cleared with an empty error.
void TestWindow::fail(const std::string& op, const std::string& error) {
  std::lock_guard lock(mu_);
  if (error.empty())
    failures_.erase(op);
  else
    failures_[op] = error;
}

TestWindow::State TestWindow::state() const {
  std::lock_guard lock(mu_);
  State s = state_;
  // Destruction is tracked by the window base, so the flag is filled into the copy; the one in
  // state_ is not kept up to date.
  s.destroyed = destroyed();
  return s;
}

// `change` runs with the mutex held, so it must not call state(), record() or fire_event(); work
// on the State it is given.
void TestWindow::update(const std::function<void(State&)>& change) {
  std::lock_guard lock(mu_);
  change(state_);
}

void TestWindow::destroy_native() {
  update([](State& s) { s.visible = false; });
  finish_destroy();
}

// Plays an event as if the system had sent it: the record is changed first, so handlers that read
// the window see the new values. Close and destroy take the same paths as the real operations
// instead of only being announced.
void TestWindow::fire(WindowEvent event) {
  if (event.kind == WindowEvent::Kind::CloseRequested) {
    request_close();
    return;
  }
  if (event.kind == WindowEvent::Kind::Destroyed) {
    // The check keeps a window from being torn down twice.
    if (!destroyed()) destroy_native();
    return;
  }
  update([&](State& s) {
    switch (event.kind) {
      // The size counts as asked for, so a later change of limits starts from it and not from an
      // older request. Unlike in resize_to, the limits are not applied.
      case WindowEvent::Kind::Resized: s.inner = s.asked = event.size; break;
      case WindowEvent::Kind::Moved: s.position = event.position; break;
      // Scale and physical size come together in the event; the size is taken as given, not
      // computed from the old one.
      case WindowEvent::Kind::ScaleFactorChanged:
        s.scale = event.scale_factor;
        s.inner = s.asked = event.size;
        break;
      case WindowEvent::Kind::Focused: s.focused = true; break;
      case WindowEvent::Kind::Unfocused: s.focused = false; break;
      default: break;
    }
  });
  fire_event(event);
}

// ---------------------------------------------------------------- fakes

Result<void> FakeOpener::open_url(const std::string& url) {
  std::lock_guard lock(mu_);
  // Logged before the injected error is checked, so opened() lists failed attempts as well.
  opened_.push_back(url);
  if (!error_.empty()) return err(error_);
  return {};
}
std::vector<std::string> FakeOpener::opened() const {
  std::lock_guard lock(mu_);
  return opened_;
}
void FakeOpener::fail(const std::string& error) {
  std::lock_guard lock(mu_);
  error_ = error;
}

// A missing key is a success with an empty optional; an error comes back only when one was set
// with fail(), and it then applies to every key.
Result<std::optional<std::string>> FakeCredentials::get(const std::string& key) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}
Result<void> FakeCredentials::set(const std::string& key, const std::string& secret) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  entries_[key] = secret;
  return {};
}
// Removing a key that is not there succeeds, as erase simply finds nothing.
Result<void> FakeCredentials::remove(const std::string& key) {
  std::lock_guard lock(mu_);
  if (!error_.empty()) return err(error_);
  entries_.erase(key);
  return {};
}
std::map<std::string, std::string> FakeCredentials::entries() const {
  std::lock_guard lock(mu_);
  return entries_;
}
void FakeCredentials::fail(const std::string& error) {
  std::lock_guard lock(mu_);
  error_ = error;
}

// A failing call is logged but leaves enabled_ as it was, so a test can tell the attempt from its
// effect.
Result<void> FakeLoginItem::enable() {
  std::lock_guard lock(mu_);
  calls_.push_back("enable");
  if (!error_.empty()) return err(error_);
  enabled_ = true;
  return {};
}
Result<void> FakeLoginItem::disable() {
  std::lock_guard lock(mu_);
  calls_.push_back("disable");
  if (!error_.empty()) return err(error_);
  enabled_ = false;
  return {};
}
Result<bool> FakeLoginItem::is_enabled() {
  std::lock_guard lock(mu_);
  // Questions are logged too, so calls() shows them between the enable and disable calls.
  calls_.push_back("is_enabled");
  if (!error_.empty()) return err(error_);
  return enabled_;
}
std::vector<std::string> FakeLoginItem::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}
void FakeLoginItem::fail(const std::string& error) {
  std::lock_guard lock(mu_);
  error_ = error;
}

// ---------------------------------------------------------------- TestApp

namespace {
std::string make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantiro-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return (std::filesystem::temp_directory_path() / "vantiro-test").string();
  return pattern;
}
}  // namespace

// The factory passed to AppBase logs each spec, then answers with an injected failure, the custom
// factory's service or a fake, in that order. It captures `this` before mu_ and specs_ exist, so
// it must not run until construction is over; registration does that later.
TestApp::TestApp(AppContext context, std::vector<std::string> launch_args, core::Handlers handlers,
                 TestOptions options)
    : AppBase(std::move(context), std::move(launch_args), std::move(handlers),
              [this, factory = options.service_factory, fakes = options.fakes](App& app, const ServiceSpec& spec)
                  -> Result<std::unique_ptr<Service>> {
                {
                  // The block ends the lock before the factory runs, because a factory receives
                  // the app and may call back into it.
                  std::lock_guard lock(mu_);
                  specs_.push_back(spec);
                  auto f = service_failures_.find(spec.kind);
                  if (f != service_failures_.end()) return err(f->second);
                }
                if (factory) return factory(app, spec);
                return fakes.make(app, spec);
              },
              options.acl) {
  // Only a folder made here is removed at the end. One passed in is left alone, so a second app
  // can be started on the same data.
  if (options.app_data_dir.empty()) {
    set_app_data_dir(make_temp_dir());
    own_data_dir_ = true;
  } else {
    set_app_data_dir(options.app_data_dir);
  }
  // The work area is 40 pixels shorter than the screen (1040 of 1080), so code that mixes up the
  // two gets a different result.
  monitor_ = Monitor{"TEST-1", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0};
  fakes_ = options.fakes;
}

TestApp::~TestApp() {
  // Background work has to stop first, since a job could still be using a service or writing to
  // the folder.
  stop_runtime();
  service_list().shutdown();  // the stores are written before their folder goes
  if (own_data_dir_) {
    std::error_code ec;
    std::filesystem::remove_all(app_data_dir(), ec);
  }
}

// The downcast holds because new_window creates nothing but TestWindow. An unknown label gives
// null.
TestWindowPtr TestApp::window(const std::string& label) {
  return std::static_pointer_cast<TestWindow>(find_window(label));
}

// The window is built with mu_ held, so the TestWindow constructor must not call methods of
// TestApp that lock it, such as monitor().
Result<std::shared_ptr<core::WindowBase>> TestApp::new_window(const WindowConfig& config) {
  std::lock_guard lock(mu_);
  auto f = create_failures_.find(config.label);
  if (f != create_failures_.end()) return err(f->second);
  return std::shared_ptr<core::WindowBase>(std::make_shared<TestWindow>(*this, config));
}

void TestApp::fail_create_window(const std::string& label, const std::string& error) {
  std::lock_guard lock(mu_);
  if (error.empty())
    create_failures_.erase(label);
  else
    create_failures_[label] = error;
}

void TestApp::set_monitor(std::optional<Monitor> monitor) {
  std::lock_guard lock(mu_);
  monitor_ = std::move(monitor);
}

std::optional<Monitor> TestApp::monitor() const {
  std::lock_guard lock(mu_);
  return monitor_;
}

Result<void> TestApp::create_tray(TrayConfig config) {
  std::lock_guard lock(mu_);
  if (!tray_error_.empty()) return err(tray_error_);
  tray_ = std::move(config);
  return {};
}

// Points into the stored config, and the lock ends on return: a later create_tray overwrites what
// it points to. Null until a tray was created.
const TrayConfig* TestApp::tray() const {
  std::lock_guard lock(mu_);
  return tray_ ? &*tray_ : nullptr;
}

void TestApp::fail_create_tray(const std::string& error) {
  std::lock_guard lock(mu_);
  tray_error_ = error;
}

// Calls the handler on the caller's thread and passes the id as given, without looking it up in
// the menu, so unknown or disabled items get through too. Nothing happens without a tray or
// handler.
void TestApp::click_tray_menu(const std::string& item_id) {
  std::function<void(App&, const std::string&)> fn;
  {
    std::lock_guard lock(mu_);
    if (tray_) fn = tray_->on_menu_event;
  }
  if (fn) fn(*this, item_id);
}

void TestApp::tray_icon_event(const TrayEvent& event) {
  std::function<void(App&, const TrayEvent&)> fn;
  {
    std::lock_guard lock(mu_);
    if (tray_) fn = tray_->on_icon_event;
  }
  if (fn) fn(*this, event);
}

// Each request is kept as its own entry; calls close together are not merged, so a test can count
// them.
void TestApp::collect_page_garbage(PageRelease how) {
  std::lock_guard lock(mu_);
  page_releases_.push_back(how);
}

std::vector<PageRelease> TestApp::page_releases() const {
  std::lock_guard lock(mu_);
  return page_releases_;
}

void TestApp::hold_page_settling(std::function<bool()> held) {
  std::lock_guard lock(mu_);
  settling_held_ = std::move(held);
}

// Evaluates the stored condition now, outside the lock; false when none was set.
bool TestApp::page_settling_held() const {
  std::function<bool()> held;
  {
    std::lock_guard lock(mu_);
    held = settling_held_;
  }
  return held && held();
}

void TestApp::exit(int code) { begin_exit(code); }

// Only counts the request and shuts the services down; the test process and this object live on.
void TestApp::restart() {
  {
    std::lock_guard lock(mu_);
    ++restarts_;
  }
  service_list().shutdown();
}

int TestApp::restarts() const {
  std::lock_guard lock(mu_);
  return restarts_;
}

std::future<Reply> TestApp::invoke(const std::string& label, const std::string& cmd, Json args) {
  return invoke_as_page(*this, label, cmd, std::move(args));
}

// Pumps this app's queue while it waits, so commands answered from the main thread can finish. A
// timeout gives a failed Reply instead of an exception.
Reply TestApp::invoke_sync(const std::string& label, const std::string& cmd, Json args,
                           std::chrono::milliseconds timeout) {
  auto future = invoke(label, cmd, std::move(args));
  bool ready = pump_until([&] { return future.wait_for(0ms) == std::future_status::ready; }, timeout);
  if (!ready) return Reply{false, nullptr, "timed out waiting for the reply"};
  return future.get();
}

std::map<std::string, int> TestApp::listeners(const std::string& label) { return bridge().listeners(label); }

void TestApp::record_event(EmittedEvent event) {
  std::lock_guard lock(mu_);
  events_.push_back(std::move(event));
}

// With no page to receive it, delivery means adding to the list. The empty last member sets these
// apart from events emitted through a window's handle.
void TestApp::deliver_event(const std::string& target, const std::string& event, const Json& payload) {
  record_event(EmittedEvent{event, payload, target, ""});
}

void TestApp::send_event(const std::string& target, const std::string& event, const Json& payload) {
  deliver_event(target, event, payload);  // recorded at once, from any thread
}

// Returns a copy, so a test can go through it while other threads add events.
std::vector<EmittedEvent> TestApp::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<EmittedEvent> TestApp::events_named(const std::string& name) const {
  std::lock_guard lock(mu_);
  std::vector<EmittedEvent> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}

void TestApp::clear_events() {
  std::lock_guard lock(mu_);
  events_.clear();
}

// Work queued for the main thread waits until a test calls this, directly or through one of the
// pumping methods.
size_t TestApp::run_pending() { return main_queue().drain(); }

bool TestApp::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_pending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
}

bool TestApp::wait_idle(std::chrono::milliseconds timeout) {
  // busy() is read first on purpose: once no job runs, whatever the jobs queued is already counted
  // by pending(). Read the other way round, a job could queue work and finish between the two
  // reads and be missed.
  return pump_until([&] { return thread_runtime().busy() == 0 && main_queue().pending() == 0; }, timeout);
}

std::vector<ServiceSpec> TestApp::service_specs() const {
  std::lock_guard lock(mu_);
  return specs_;
}

// Consulted when a service of that kind is made, so it has to be set before registration;
// TestBuilder::before_start is the place for it.
void TestApp::fail_service(ServiceKind kind, const std::string& error) {
  std::lock_guard lock(mu_);
  if (error.empty())
    service_failures_.erase(kind);
  else
    service_failures_[kind] = error;
}

// Plays the start of a second process. If several SingleInstance specs carry a handler, the last
// one registered is called; false means there was none.
bool TestApp::second_instance(const std::vector<std::string>& args, const std::string& cwd) {
  std::function<void(App&, const std::vector<std::string>&, const std::string&)> fn;
  {
    std::lock_guard lock(mu_);
    for (const auto& s : specs_)
      if (s.kind == ServiceKind::SingleInstance && s.on_second_instance) fn = s.on_second_instance;
  }
  if (!fn) return false;
  fn(*this, args, cwd);
  return true;
}

// ---------------------------------------------------------------- TestBuilder

TestBuilder::TestBuilder() = default;
TestBuilder::~TestBuilder() = default;

Builder& TestBuilder::register_service(ServiceSpec spec) {
  specs_.push_back(std::move(spec));
  return *this;
}
Builder& TestBuilder::setup(SetupHandler handler) {
  handlers_.setup = std::move(handler);
  return *this;
}
Builder& TestBuilder::on_window_event(WindowEventHandler handler) {
  handlers_.window_events.push_back(std::move(handler));
  return *this;
}
Builder& TestBuilder::command_handler(CommandHandler handler) {
  handlers_.command = std::move(handler);
  return *this;
}
TestBuilder& TestBuilder::service_factory(ServiceFactory factory) {
  options_.service_factory = std::move(factory);
  return *this;
}
TestBuilder& TestBuilder::acl(AclCheck check) {
  options_.acl = std::move(check);
  return *this;
}
Harness& TestBuilder::grant(AclCheck check) { return acl(std::move(check)); }
// A label without a window is ignored, but calling this before run() aborts in app().
void TestBuilder::press(const std::string& label, unsigned button, double x_root, double y_root) {
  if (auto w = app().window(label)) w->press(button, x_root, y_root);
}
void TestBuilder::release(const std::string& label, unsigned button, double, double) {
  if (auto w = app().window(label)) w->release(button);
}

bool TestBuilder::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return app().pump_until(done, timeout);
}
TestBuilder& TestBuilder::app_data_dir(std::string dir) {
  options_.app_data_dir = std::move(dir);
  return *this;
}
TestBuilder& TestBuilder::before_start(std::function<void(TestApp&)> hook) {
  before_start_ = std::move(hook);
  return *this;
}

Result<int> TestBuilder::run(AppContext context, std::vector<std::string> launch_args) {
  // Handlers and options are copied, so the builder keeps its own. Builder calls made after this
  // line do not reach the app.
  app_ = std::make_unique<TestApp>(std::move(context), std::move(launch_args), handlers_, options_);
  // Runs before services are registered and before start(), so failures injected by the hook still
  // take effect during start-up.
  if (before_start_) before_start_(*app_);
  auto registered = app_->register_services(specs_);
  if (!registered) return err(registered.error());
  // Registration can already end the app, for instance when a service calls exit(); start() is
  // then skipped and the code returned.
  if (auto code = app_->exit_code()) return *code;
  app_->start();
  // Drains what start-up queued, so that work is done when run() returns; an exit asked for there
  // is caught by the check below.
  app_->run_pending();
  if (auto code = app_->exit_code()) return *code;
  return kRunning;
}

TestApp& TestBuilder::app() {
  // Aborts with a message, since a reference cannot express that there is no app yet.
  if (!app_) {
    std::fprintf(stderr, "TestBuilder::app() called before run()\n");
    std::abort();
  }
  return *app_;
}

}  // namespace shell::testing
