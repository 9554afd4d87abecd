// The key-value store as a service: its registry for the native code and its page commands.
#include "shell/services/commands.hpp"
#include "shell/services/service_kinds.hpp"
#include "shell/services/store.hpp"

namespace shell::services {
namespace {

// The store a page command names, by its handle ("rid") or its file name ("path").
std::shared_ptr<StoreFile> target(StoreRegistry& stores, const CommandCall& call) {
  const Json& args = call.args();
  // A numeric rid settles the lookup: when it matches no store the call is rejected, even if a
  // path was given too. A rid that is not a number is passed over and the path decides.
  if (args.is_object() && args.contains("rid") && args["rid"].is_number()) {
    const double n = args["rid"].get<double>();
    // The range test has to come before the cast, because converting an out-of-range double to
    // uint32_t is undefined. Comparing back rejects fractions: 7.0 gives 7, while 7.5, -1 and
    // 4294967296 are all looked up as 0.
    const uint32_t rid = n >= 0 && n <= 4294967295.0 && n == double(uint32_t(n)) ? uint32_t(n) : 0;
    if (auto s = stores.by_rid(rid)) return s;
    call.reject("no store with rid " + args["rid"].dump());
    return nullptr;
  }
  auto path = string_arg(call, "path");
  if (!path) return nullptr;
  auto r = stores.open_file(*path);
  if (!r) {
    call.reject(r.error());
    return nullptr;
  }
  // open_file yields a pair. The store itself is taken here, while "load" answers the page with
  // the other half.
  return r.value().second;
}

// Flushed by the shell at every exit (App::exit, restart, a termination signal).
class StoreService final : public Service {
 public:
  explicit StoreService(std::filesystem::path dir) : stores_(std::move(dir)) {}
  Stores* stores() override { return &stores_; }
  StoreRegistry& registry() { return stores_; }

 private:
  // The page commands capture a reference to this member, so the service must outlive them.
  StoreRegistry stores_;
};

std::map<std::string, Command> store_commands(StoreRegistry& stores) {
  std::map<std::string, Command> c;
  // Wraps fn so that it runs only once a store is found. The shared pointer held in s keeps the
  // store alive until fn returns.
  auto with_store = [&stores](std::function<void(StoreFile&, const CommandCall&)> fn) -> Command {
    return [&stores, fn](App&, const CommandCall& call) {
      if (auto s = target(stores, call)) fn(*s, call);
    };
  };
  // The store is resolved before the key, so a call with an unknown rid and no key is rejected for
  // its rid.
  auto with_key = [&](std::function<void(StoreFile&, const std::string&, const CommandCall&)> fn) {
    return with_store([fn](StoreFile& s, const CommandCall& call) {
      if (auto key = string_arg(call, "key")) fn(s, *key, call);
    });
  };

  c["load"] = [&stores](App&, const CommandCall& call) {
    auto path = string_arg(call, "path");
    if (!path) return;
    auto r = stores.open_file(*path);
    if (!r) return call.reject(r.error());
    call.resolve(r.value().first);
  };
  // Asks rid_of instead of open_file, and answers null when there is no rid for the path.
  c["get_store"] = [&stores](App&, const CommandCall& call) {
    auto path = string_arg(call, "path");
    if (!path) return;
    auto rid = stores.rid_of(*path);
    call.resolve(rid ? Json(*rid) : Json(nullptr));
  };
  c["get"] = with_key([](StoreFile& s, const std::string& key, const CommandCall& call) {
    auto v = s.get(key);
    // The flag tells a stored null from a missing key: [null, true] against [null, false].
    call.resolve(Json::array({v ? *v : Json(nullptr), v.has_value()}));  // [value, exists]
  });
  c["set"] = with_key([](StoreFile& s, const std::string& key, const CommandCall& call) {
    auto value = json_arg(call, "value");
    if (!value) return;
    s.set(key, std::move(*value));
    call.resolve(nullptr);
  });
  c["has"] = with_key([](StoreFile& s, const std::string& key, const CommandCall& call) { call.resolve(s.has(key)); });
  c["delete"] = with_key([](StoreFile& s, const std::string& key, const CommandCall& call) { call.resolve(s.remove(key)); });
  auto clear = with_store([](StoreFile& s, const CommandCall& call) {
    s.clear();
    call.resolve(nullptr);
  });
  c["clear"] = clear;
  c["reset"] = clear;  // a store has no defaults: reset empties it
  c["keys"] = with_store([](StoreFile& s, const CommandCall& call) { call.resolve(s.keys()); });
  c["values"] = with_store([](StoreFile& s, const CommandCall& call) { call.resolve(s.values()); });
  // Pairs become two-element arrays: a store with a=1 and b=2 gives [["a",1],["b",2]].
  c["entries"] = with_store([](StoreFile& s, const CommandCall& call) {
    Json out = Json::array();
    for (auto& [k, v] : s.entries()) out.push_back(Json::array({k, v}));
    call.resolve(out);
  });
  c["length"] = with_store([](StoreFile& s, const CommandCall& call) { call.resolve(s.length()); });
  c["reload"] = with_store([](StoreFile& s, const CommandCall& call) {
    s.reload();
    call.resolve(nullptr);
  });
  // Written out instead of using with_store, which passes on a bare reference. The blocking task
  // outlives this handler, so it copies the shared pointer and the call and answers from there.
  c["save"] = [&stores](App& app, const CommandCall& call) {
    auto s = target(stores, call);
    if (!s) return;
    app.runtime().spawn_blocking([s, call] {
      auto r = s->save();
      if (r) call.resolve(nullptr);
      else call.reject(r.error());
    });
  };
  return c;
}

}  // namespace

Result<std::unique_ptr<Service>> make_store_service(App& app, const ServiceSpec&) {
  auto service = std::make_unique<StoreService>(app.app_data_dir());
  add_plugin_group(app, "store", store_commands(service->registry()));
  // Moving the unique_ptr leaves the service at its address, so the reference held by the commands
  // stays valid.
  return std::unique_ptr<Service>(std::move(service));
}

}  // namespace shell::services
