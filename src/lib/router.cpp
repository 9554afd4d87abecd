/*
 * Matches a page call to a table entry by exact name and runs its body on the caller's thread or
 * as a runtime task. Both ways go through one helper, which gives the entry a reader over the
 * call's arguments and turns the returned value, returned error or thrown exception into the
 * reply. A bad argument is signalled by throwing, so a body starts only after its arguments have
 * been read. An unknown name is handed back unanswered.
 */
#include "lib/router.hpp"

#include <array>
#include <cstdio>

#include "lib/commands.hpp"
#include "shell/core/command_errors.hpp"

namespace vantiro {
namespace {

// Inline runs the body before `route_command` returns, so a slow one holds up the caller; Task
// hands it to the app's runtime.
enum class Mode { Inline, Task };

// Reads the arguments (braced lists evaluate in order) and runs the body.
using Runner = CommandResult (*)(shell::App&, const shell::CommandCall&, const ArgReader&);

struct Command {
  std::string_view name;
  Mode mode;
  Runner run;
};

// The size must match the number of entries: a larger one would leave entries with a null `run`.
// The table has static storage, so a spawned task can keep a reference to its entry.
const std::array<Command, 11> kCommands{{
    {"start_oauth_server", Mode::Inline,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader&) { return start_oauth_server(app, call); }},
    {"start_desktop_auth", Mode::Inline,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader& r) {
       return start_desktop_auth(app, call, StartDesktopAuthArgs{r.string("bridgeUrl")});
     }},
    {"sse_connect", Mode::Task,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader& r) {
       // The read order decides which error the page sees: with both "streamId" and "url" absent,
       // the reply is about "streamId".
       return sse_connect(app, call,
                          SseConnectArgs{r.string("streamId"), r.string("url"), r.string("token"),
                                         r.optional_string("lastEventId")});
     }},
    {"sse_disconnect", Mode::Inline,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader& r) {
       return sse_disconnect(app, call, SseDisconnectArgs{r.string("streamId")});
     }},
    {"open_live_session_window", Mode::Task,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader& r) {
       return open_live_session_window(app, call, OpenLiveSessionWindowArgs{r.string("calendarEventId")});
     }},
    {"open_widget_window", Mode::Task,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader& r) {
       // A size that is absent or null reaches the body as an empty optional, so the body can tell
       // "not given" from 0.
       return open_widget_window(
           app, call,
           OpenWidgetWindowArgs{r.string("calendarEventId"), r.optional_number("width"), r.optional_number("height")});
     }},
    {"show_widget_window", Mode::Task,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader&) { return show_widget_window(app, call); }},
    {"start_notification_stream", Mode::Inline,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader& r) {
       return start_notification_stream(app, call, StartNotificationStreamArgs{r.string("baseUrl"), r.string("token")});
     }},
    {"stop_notification_stream", Mode::Inline,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader&) {
       return stop_notification_stream(app, call);
     }},
    {"drain_notification_intents", Mode::Inline,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader&) {
       return drain_notification_intents(app, call);
     }},
    {"set_screen_capture_protection", Mode::Inline,
     [](shell::App& app, const shell::CommandCall& call, const ArgReader& r) {
       return set_screen_capture_protection(app, call,
                                            SetScreenCaptureProtectionArgs{r.string("label"), r.boolean("protected")});
     }},
}};

// Reads the arguments, runs the body and answers the call with its result.
void run_and_reply(const Command& command, shell::App& app, const shell::CommandCall& call) {
  try {
    CommandResult result = command.run(app, call, ArgReader(call));
    // This test must come before `resolve`: the discarded value is a marker, and passing it on
    // would answer the call a second time.
    if (result.ok() && result.value().is_discarded()) return;  // the body answers later
    if (result.ok()) call.resolve(result.value());
    else call.reject(result.error());
  } catch (const ArgReader::ArgumentError& e) {
    // `ArgumentError` does not derive from `std::exception`, so it needs its own clause; without
    // it the throw would leave this function.
    call.reject(e.message);
  } catch (const std::exception& e) {
    // A body must not throw; answer rather than leave the page's call pending.
    std::fprintf(stderr, "[router] %s failed: %s\n", call.name().c_str(), e.what());
    call.reject(e.what());
  }
}

}  // namespace

// The call is taken by value and copied again into the task, which may still run after this
// function has returned.
bool route_command(shell::App& app, shell::CommandCall call) {
  for (const Command& command : kCommands) {
    if (command.name != call.name()) continue;
    if (command.mode == Mode::Inline) {
      run_and_reply(command, app, call);
    } else {
      // Nobody keeps the task: the call is answered when its body ends.
      app.runtime().spawn([&command, &app, call] { run_and_reply(command, app, call); });
    }
    return true;
  }
  return false;
}

// The value is shown as its JSON text, quotes included: 5 where a string is expected gives
// "invalid type: integer `5`, expected a string". Arrays and objects are named only by kind, which
// keeps their contents out of the message.
std::string describe_mismatch(const shell::Json& value, std::string_view expected) {
  std::string found;
  switch (value.type()) {
    case shell::Json::value_t::string: found = "string " + value.dump(); break;
    case shell::Json::value_t::boolean: found = "boolean `" + value.dump() + "`"; break;
    case shell::Json::value_t::number_integer:
    case shell::Json::value_t::number_unsigned: found = "integer `" + value.dump() + "`"; break;
    case shell::Json::value_t::number_float: found = "floating point `" + value.dump() + "`"; break;
    case shell::Json::value_t::null: found = "null"; break;
    case shell::Json::value_t::array: found = "sequence"; break;
    case shell::Json::value_t::object: found = "map"; break;
    default: found = "value"; break;
  }
  return "invalid type: " + found + ", expected " + std::string(expected);
}

// Arguments that are not an object count as having no members, so a required read reports a
// missing key and an optional one gives nothing. The pointer refers into the call's own arguments.
const shell::Json* ArgReader::member(const char* key) const {
  const shell::Json& args = call_.args();
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Does not return, which is why the readers may dereference the member right after their null
// check.
void ArgReader::missing(const char* key) const {
  const std::string& name = call_.name();
  throw ArgumentError{shell::core::invalid_args_error(name, key, shell::core::missing_key_reason(name, key))};
}

void ArgReader::mismatch(const char* key, const shell::Json& value, const char* expected) const {
  throw ArgumentError{shell::core::invalid_args_error(call_.name(), key, describe_mismatch(value, expected))};
}

// A null member is present, so it fails as a mismatch ("invalid type: null, expected a string")
// and not as a missing key.
std::string ArgReader::string(const char* key) const {
  const shell::Json* v = member(key);
  if (!v) missing(key);
  if (!v->is_string()) mismatch(key, *v, "a string");
  return v->get<std::string>();
}

// Nothing is converted: 1 and "true" are both refused.
bool ArgReader::boolean(const char* key) const {
  const shell::Json* v = member(key);
  if (!v) missing(key);
  if (!v->is_boolean()) mismatch(key, *v, "a boolean");
  return v->get<bool>();
}

// Optional covers only absence and null; a value of another type still fails the call.
std::optional<std::string> ArgReader::optional_string(const char* key) const {
  const shell::Json* v = member(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) mismatch(key, *v, "a string");
  return v->get<std::string>();
}

// Integers are accepted too: 320 is read as 320.0, while "320" is a mismatch.
std::optional<double> ArgReader::optional_number(const char* key) const {
  const shell::Json* v = member(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) mismatch(key, *v, "a number");
  return v->get<double>();
}

}  // namespace vantiro
