/*
 * Keeps two small JSON lists on disk: ids of notifications already seen, and clicks waiting for
 * the page. Each change loads the whole list, edits it and writes it back. Loading is all or
 * nothing, so one malformed entry makes the list count as empty and the next save replaces it.
 * Both lists are bounded by length and by age; the seen list also seeds the in-memory queue of
 * recent ids.
 */
#include "notification/store_files.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <system_error>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "shell/services/files.hpp"

namespace vantiro::notification {

namespace {

using Json = nlohmann::json;

// The document at `path`, or none when it is missing, unreadable, not JSON, or names a member
// twice in one object.
std::optional<Json> read_strict(const std::filesystem::path& path) {
  const shell::services::ReadResult file = shell::services::read_file(path);
  if (file.missing || !file.error.empty()) return std::nullopt;
  // A stack with one set of names per open object, so the same name may occur at different levels:
  // {"a":{"a":1}} passes, {"a":1,"a":2} does not. The parser alone would accept the second and
  // keep one value.
  std::vector<std::set<std::string>> objects;
  bool duplicate = false;
  auto check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: objects.emplace_back(); break;
      case Json::parse_event_t::object_end: objects.pop_back(); break;
      case Json::parse_event_t::key:
        if (!objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      default: break;
    }
    return true;
  };
  // Without exceptions, malformed text comes back as a discarded value, tested below.
  Json doc = Json::parse(file.bytes, check, /*allow_exceptions=*/false);
  if (doc.is_discarded() || duplicate) return std::nullopt;
  return doc;
}

// The pointer refers into `object` and is valid only while that lives unchanged.
const Json* member(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A time in the future, as after the clock was set back, has age 0 instead of wrapping to a huge
// number: now 1000 and at 1500 give 0, now 1500 and at 1000 give 500.
uint64_t age(uint64_t now, uint64_t at) { return now > at ? now - at : 0; }

shell::Result<void> write_compact(const std::filesystem::path& path, const shell::Json& list) {
  std::string bytes;
  try {
    bytes = list.dump();
  } catch (const std::exception& e) {
    // Serialisation finishes before the file is touched, so a failure here leaves the stored list
    // as it was.
    return shell::err(e.what());
  }
  return shell::services::write_file_atomic(path, bytes);
}

}  // namespace

uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives 0 rather than a wrapped value.
  return ms > 0 ? static_cast<uint64_t>(ms) : 0;
}

std::optional<std::filesystem::path> app_data_file(const shell::App& app, const char* file) {
  const std::string dir = app.app_data_dir();
  if (dir.empty()) return std::nullopt;
  return std::filesystem::path(dir) / file;
}

// ---------------------------------------------------------------- remembered ids

std::shared_ptr<RecentNotificationIds> recent_notification_ids() {
  // One queue for the whole process, created on the first call; each caller shares ownership.
  static const auto queue = std::make_shared<RecentNotificationIds>();
  return queue;
}

// Answers true only for a new id. It takes no lock itself: `seed_recent_notification_ids_from`
// already holds the queue's mutex when calling it. A repeated id keeps its place, so ids leave in
// the order they first came.
bool remember_notification_id(RecentNotificationIds& queue, const std::string& id) {
  if (std::find(queue.ids.begin(), queue.ids.end(), id) != queue.ids.end()) return false;
  queue.ids.push_back(id);
  while (queue.ids.size() > kMaxRecentIds) queue.ids.pop_front();
  return true;
}

std::vector<SeenNotification> load_seen_notifications(const std::filesystem::path& path) {
  const std::optional<Json> doc = read_strict(path);
  if (!doc || !doc->is_array()) return {};
  std::vector<SeenNotification> out;
  for (const Json& entry : *doc) {
    if (!entry.is_object()) return {};
    const Json* id = member(entry, "notification_id");
    const Json* at = member(entry, "seen_at_ms");
    // The parser marks only non-negative whole numbers as unsigned, so -5 or 1.5 here empties the
    // result.
    if (!id || !id->is_string() || !at || !at->is_number_unsigned()) return {};
    out.push_back({id->get<std::string>(), at->get<uint64_t>()});
  }
  return out;
}

std::vector<SeenNotification> prune_seen_notifications(std::vector<SeenNotification> list, uint64_t now,
                                                       uint64_t max_age_ms) {
  // An entry exactly `max_age_ms` old is kept; one millisecond more removes it.
  std::erase_if(list, [&](const SeenNotification& s) { return age(now, s.seen_at_ms) > max_age_ms; });
  return list;
}

shell::Result<void> record_seen_notification_at(const std::filesystem::path& path, const std::string& id,
                                                uint64_t now) {
  // Old entries are pruned before the lookup, so an id whose record has expired is stored afresh
  // with the new time.
  std::vector<SeenNotification> list = prune_seen_notifications(load_seen_notifications(path), now);
  const bool known = std::any_of(list.begin(), list.end(), [&](const auto& s) { return s.notification_id == id; });
  // A known id keeps its first time. The file is still rewritten below, which removes the pruned
  // entries from disk.
  if (!known) {
    list.push_back({id, now});
    // New entries go to the end, so cutting the front drops the oldest: one entry over the limit
    // erases exactly the first.
    if (list.size() > kMaxRecentIds) list.erase(list.begin(), list.end() - kMaxRecentIds);
  }
  shell::Json out = shell::Json::array();
  for (const auto& s : list) {
    shell::Json entry = shell::Json::object();
    entry["notification_id"] = s.notification_id;
    entry["seen_at_ms"] = s.seen_at_ms;
    out.push_back(std::move(entry));
  }
  return write_compact(path, out);
}

// Best effort: without a data directory nothing is stored, and a failed write is only logged.
void record_seen_notification(const shell::App& app, const std::string& id) {
  const auto path = app_data_file(app, kSeenFile);
  if (!path) return;
  if (auto r = record_seen_notification_at(*path, id, now_ms()); !r) {
    std::fprintf(stderr, "[notification] failed to persist seen id %s: %s\n", id.c_str(), r.error().c_str());
  }
}

void seed_recent_notification_ids_from(const std::filesystem::path& path, RecentNotificationIds& queue, uint64_t now) {
  std::lock_guard lock(queue.mutex);
  // File order is oldest first, so if the queue overflows the newest ids remain. Ids already in
  // the queue are left alone.
  for (const auto& s : prune_seen_notifications(load_seen_notifications(path), now)) {
    remember_notification_id(queue, s.notification_id);
  }
}

void seed_recent_notification_ids(const shell::App& app, RecentNotificationIds& queue) {
  const auto path = app_data_file(app, kSeenFile);
  if (!path) return;
  seed_recent_notification_ids_from(*path, queue, now_ms());
}

// ---------------------------------------------------------------- the click queue

const char* intent_action_text(IntentAction action) {
  // These texts are stored in the intents file and also serve as libnotify action identifiers.
  // Renaming one makes lists saved earlier unreadable unless `read_intent_action` still accepts
  // it.
  return action == IntentAction::OpenWidget ? "open-widget" : "open-analysis";
}

std::optional<IntentAction> read_intent_action(std::string_view text) {
  if (text == "open-widget") return IntentAction::OpenWidget;
  if (text == "open-analysis") return IntentAction::OpenAnalysis;
  return std::nullopt;
}

// The member names must match those `load_pending_intents` looks up.
shell::Json write_notification_intent(const NotificationIntent& intent) {
  shell::Json json = shell::Json::object();
  json["notificationId"] = intent.notification_id;
  json["action"] = intent_action_text(intent.action);
  json["calendarEventId"] = intent.calendar_event_id;
  json["clickedAtMs"] = intent.clicked_at_ms;
  return json;
}

std::vector<NotificationIntent> load_pending_intents(const std::filesystem::path& path) {
  const std::optional<Json> doc = read_strict(path);
  if (!doc || !doc->is_array()) return {};
  std::vector<NotificationIntent> out;
  for (const Json& entry : *doc) {
    if (!entry.is_object()) return {};
    const Json* id = member(entry, "notificationId");
    const Json* action = member(entry, "action");
    const Json* event = member(entry, "calendarEventId");
    const Json* at = member(entry, "clickedAtMs");
    if (!id || !id->is_string() || !action || !action->is_string() || !event || !event->is_string() || !at ||
        !at->is_number_unsigned()) {
      return {};
    }
    const std::optional<IntentAction> kind = read_intent_action(action->get<std::string>());
    // An unknown action rejects the whole list, not just this entry.
    if (!kind) return {};
    out.push_back({id->get<std::string>(), *kind, event->get<std::string>(), at->get<uint64_t>()});
  }
  return out;
}

shell::Result<void> save_pending_intents(const std::filesystem::path& path,
                                         const std::vector<NotificationIntent>& list) {
  if (list.empty()) {
    // An empty list is stored as no file at all. A file that is already gone counts as success, so
    // emptying twice is harmless.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return shell::err(std::strerror(errno));
    return {};
  }
  shell::Json out = shell::Json::array();
  for (const auto& intent : list) out.push_back(write_notification_intent(intent));
  return write_compact(path, out);
}

shell::Result<void> queue_notification_intent(const std::filesystem::path& path, NotificationIntent intent) {
  std::vector<NotificationIntent> list = load_pending_intents(path);
  // One intent per notification: a second click with the same id leaves the first, with its action
  // and time, in place.
  const bool queued = std::any_of(list.begin(), list.end(),
                                  [&](const auto& i) { return i.notification_id == intent.notification_id; });
  if (!queued) {
    list.push_back(std::move(intent));
    // Past the limit, the clicks queued earliest are dropped.
    if (list.size() > kMaxPendingIntents) list.erase(list.begin(), list.end() - kMaxPendingIntents);
  }
  return save_pending_intents(path, list);
}

// Hands over the waiting clicks and deletes the file, so each is normally answered once. Expired
// clicks are filtered from the answer and go with the file.
std::vector<NotificationIntent> drain_pending_intents(const std::filesystem::path& path, uint64_t now) {
  std::vector<NotificationIntent> list = load_pending_intents(path);
  std::erase_if(list, [&](const NotificationIntent& i) { return age(now, i.clicked_at_ms) > kIntentMaxAgeMs; });
  (void)save_pending_intents(path, {});  // a failed deletion is ignored: the clicks are answered anyway
  return list;
}

}  // namespace vantiro::notification
