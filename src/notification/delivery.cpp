/*
 * Shows desktop notifications and turns the user's answer into a queued intent. All libnotify work
 * is posted to one thread with its own main loop, while the caller waits on a future. Signal
 * callbacks on that thread settle the promise once, and the `Shown` record is freed later from an
 * idle source. `deliver_native_notification` then prints the outcome and, for clicks only, stores
 * the intent before announcing it to the page.
 */
#include "notification/delivery.hpp"

#include <libnotify/notify.h>

#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace vantiro::notification {

namespace {

constexpr char kBodyAction[] = "default";
constexpr char kServiceName[] = "org.freedesktop.Notifications";

// libnotify keeps one D-Bus proxy whose signals reach the thread that made it: every libnotify
// call runs on this one thread, which owns its main context. Never destroyed (used until exit).
class NotificationThread {
 public:
  static NotificationThread& instance() {
    static auto* thread = new NotificationThread;
    return *thread;
  }

  // Runs `fn` on the notification thread.
  void post(std::function<void()> fn) {
    // From another thread this queues `fn` for the loop. On the notification thread itself it runs
    // at once, so `call` does not deadlock there. The heap copy is deleted by the last callback
    // after it has run.
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  // Runs `fn` on the notification thread and waits for its answer.
  template <typename T>
  T call(std::function<T()> fn) {
    std::promise<T> answer;
    std::future<T> result = answer.get_future();
    // Capturing by reference works because `get` keeps this frame alive until the answer is set.
    post([&] { answer.set_value(fn()); });
    return result.get();
  }

  // A shown notification, until it is answered.
  struct Shown {
    NotifyNotification* notification = nullptr;
    std::string button_action;
    std::promise<NotificationOutcome> outcome;
    bool answered = false;
  };

  void answer(Shown* shown, NotificationOutcome outcome) {
    // The first answer wins. A click may be followed by a "closed" signal for the same
    // notification, and setting the promise twice would throw.
    if (shown->answered) return;
    shown->answered = true;
    shown->outcome.set_value(outcome);
    // Released once libnotify has finished the signal that answered it.
    GSource* later = g_idle_source_new();
    g_source_set_callback(
        later,
        [](gpointer data) -> gboolean {
          auto* s = static_cast<Shown*>(data);
          // Handlers are disconnected before the record is deleted, since both signals carry it as
          // their data. Until this runs the record stays in `shown_`, marked as answered.
          instance().shown_.erase(s);
          g_signal_handlers_disconnect_by_data(s->notification, s);
          g_object_unref(s->notification);
          delete s;
          return G_SOURCE_REMOVE;
        },
        shown, nullptr);
    g_source_attach(later, context_);
    g_source_unref(later);
  }

  std::set<Shown*>& shown() { return shown_; }

 private:
  NotificationThread() : context_(g_main_context_new()) {
    std::thread([this] {
      // Must come before the watch and before any libnotify call: GLib delivers their signals to
      // the context that is the thread's default at that moment.
      g_main_context_push_thread_default(context_);
      // A service that leaves the bus answers nothing more: its notifications count as expired.
      g_bus_watch_name(G_BUS_TYPE_SESSION, kServiceName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                       [](GDBusConnection*, const gchar*, gpointer self) {
                         auto* thread = static_cast<NotificationThread*>(self);
                         for (Shown* s : std::set<Shown*>(thread->shown_)) thread->answer(s, NotificationOutcome::Expired);
                       },
                       this, nullptr);
      GMainLoop* loop = g_main_loop_new(context_, FALSE);
      // Work posted before the loop starts waits in the context and runs once it does.
      g_main_loop_run(loop);
    }).detach();
  }

  GMainContext* context_;
  std::set<Shown*> shown_;  // only touched on the thread
};

void on_action(NotifyNotification*, char* action, gpointer data) {
  auto* shown = static_cast<NotificationThread::Shown*>(data);
  NotificationOutcome outcome = NotificationOutcome::Unrecognised;
  if (g_strcmp0(action, kBodyAction) == 0) outcome = NotificationOutcome::ClickedBody;
  else if (shown->button_action == action) outcome = NotificationOutcome::ClickedButton;
  NotificationThread::instance().answer(shown, outcome);
}

void on_closed(NotifyNotification* notification, gpointer data) {
  auto* shown = static_cast<NotificationThread::Shown*>(data);
  const int reason = notify_notification_get_closed_reason(notification);
  NotificationOutcome outcome = NotificationOutcome::Unrecognised;
  // Only reason 2 counts as the user's dismissal. A service closing the notification for reasons
  // 1, 3 or 4 gives Expired, and any other number, such as libnotify's -1 for not closed, gives
  // Unrecognised.
  if (reason == 2) outcome = NotificationOutcome::Dismissed;
  else if (reason == 1 || reason == 3 || reason == 4) outcome = NotificationOutcome::Expired;
  NotificationThread::instance().answer(shown, outcome);
}

void print_response(NotificationOutcome outcome, const std::string& id) {
  // Holding the stream's lock over both calls keeps other threads' output from landing between the
  // line and its flush.
  flockfile(stdout);
  std::fprintf(stdout, "[notification] response=%s id=%s\n", outcome_name(outcome), id.c_str());
  std::fflush(stdout);
  funlockfile(stdout);
}

}  // namespace

const char* outcome_name(NotificationOutcome outcome) {
  switch (outcome) {
    case NotificationOutcome::ClickedBody: return "ClickedBody";
    case NotificationOutcome::ClickedButton: return "ClickedButton";
    case NotificationOutcome::Dismissed: return "Dismissed";
    case NotificationOutcome::Expired: return "Expired";
    case NotificationOutcome::Unrecognised: return "Unrecognised";
  }
  // Reached only for a value outside the enumeration.
  return "Unrecognised";
}

// Must run before the first notification is shown, because libnotify requires `notify_init`. Later
// calls do nothing, whatever identifier they pass, and a failed start is logged but not retried.
void register_notification_app(const std::string& bundle_identifier) {
  static std::once_flag once;
  std::call_once(once, [&] {
    const bool ok = NotificationThread::instance().call<bool>([&] { return notify_init(bundle_identifier.c_str()) != 0; });
    if (!ok) std::fprintf(stderr, "[notification] set_application failed: the notification library did not start\n");
  });
}

// Must not be called on the notification thread: waiting for the answer there would stop the loop
// that delivers it.
shell::Result<NotificationOutcome> show_native_notification(const NativeNotificationJob& job) {
  NotificationThread& thread = NotificationThread::instance();
  auto* shown = new NotificationThread::Shown;
  shown->button_action = intent_action_text(job.action);
  // Taken before the notification is shown, because afterwards the notification thread may answer
  // and delete `shown` at any time. The future remains valid without it.
  std::future<NotificationOutcome> outcome = shown->outcome.get_future();
  const std::string error = thread.call<std::string>([&]() -> std::string {
    NotifyNotification* n = notify_notification_new(job.title.c_str(), job.message.c_str(), nullptr);
    shown->notification = n;
    // The same callback serves a click on the body and on the button; `on_action` tells them apart
    // by identifier.
    notify_notification_add_action(n, kBodyAction, job.button_label.c_str(), on_action, shown, nullptr);
    notify_notification_add_action(n, shown->button_action.c_str(), job.button_label.c_str(), on_action, shown, nullptr);
    g_signal_connect(n, "closed", G_CALLBACK(on_closed), shown);
    GError* e = nullptr;
    if (!notify_notification_show(n, &e)) {
      std::string text = e ? e->message : "the notification could not be shown";
      if (e) g_error_free(e);
      // The record never entered the set and no answer can come, so it is released here directly.
      // The future is then not read, as the error returns first.
      g_signal_handlers_disconnect_by_data(n, shown);
      g_object_unref(n);
      delete shown;
      return text;
    }
    // Signals are dispatched by this thread's loop, so none can arrive between showing the
    // notification and this insertion.
    thread.shown().insert(shown);
    return {};
  });
  if (!error.empty()) return shell::err(error);
  return outcome.get();
}

void deliver_native_notification(const NativeNotificationJob& job) {
  const shell::Result<NotificationOutcome> shown = show_native_notification(job);
  if (!shown) {
    std::fprintf(stderr, "[notification] macOS send failed: %s\n", shown.error().c_str());
    return;
  }
  const NotificationOutcome outcome = shown.value();
  print_response(outcome, job.notification_id);
  // Dismissed, expired and unrecognised notifications leave only the printed line.
  if (outcome != NotificationOutcome::ClickedBody && outcome != NotificationOutcome::ClickedButton) return;

  // Read after the answer, so an intent's age counts from the click and not from when the
  // notification appeared.
  const uint64_t now = now_ms();
  // `job.app` must be set by now; its default is null.
  const auto path = app_data_file(*job.app, kIntentsFile);
  if (!path) {
    std::fprintf(stderr, "[notification] no app data dir \u2014 dropping intent\n");
    return;
  }
  // Stored before the event goes out, so a page that reacts to the event finds the intent. If
  // storing fails, nothing is announced.
  if (auto r = queue_notification_intent(*path, {job.notification_id, job.action, job.calendar_event_id, now}); !r) {
    std::fprintf(stderr, "[notification] failed to queue intent: %s\n", r.error().c_str());
    return;
  }
  // The main window is raised for an analysis only; for the widget, the event alone is sent.
  if (job.action == IntentAction::OpenAnalysis) {
    if (shell::WindowPtr main = job.app->get_window("main")) {
      // Each step is attempted; failures are ignored.
      (void)main->show();
      (void)main->unminimize();
      (void)main->set_focus();
    }
  }
  (void)job.app->emit("notification:intent-available", nullptr);
}

}  // namespace vantiro::notification
