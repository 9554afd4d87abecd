// The self-update service: the page commands plugin:updater|check, |download, |install and
// |download_and_install, and plugin:resources|close to release an offer.
//
// An offer is held natively under a resource id; the page only sees its id and metadata.
// Download progress reaches the calling window as "updater://download" events
// {rid, event: "Started", data: {contentLength}} and {rid, event: "Progress", data: {chunkLength}},
// all before the command's reply. Nothing is unpacked before the signature over the downloaded
// bytes verifies with the configured key and its trusted comment names this file and version.
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "shell/context.hpp"
#include "shell/services/commands.hpp"
#include "shell/services/files.hpp"
#include "shell/services/service_kinds.hpp"
#include "shell/services/updater/download.hpp"
#include "shell/services/updater/feed.hpp"
#include "shell/services/updater/install_tree.hpp"
#include "shell/services/updater/signature.hpp"

namespace shell::services {
namespace fs = std::filesystem;
using namespace updater;

namespace {

constexpr size_t kMaxFeedBytes = 1 << 20;
constexpr uint64_t kMaxPackageBytes = uint64_t{512} << 20;
constexpr const char* kProgressEvent = "updater://download";

// One update found by check. UpdaterState::mu guards busy. downloaded has no lock of its own: only
// the job that set busy uses it. feed does not change once the offer is in the map.
struct Offer {
  FeedOffer feed;
  bool busy = false;  // a download or install runs
  // Set only after verify_package has accepted the file at this path.
  std::optional<fs::path> downloaded;
};

// Shared by the command handlers and their background jobs. The fields above mu are filled in
// before the commands are registered and only read afterwards, so the lock is needed just for
// offers, next_rid and the busy flags.
struct UpdaterState {
  std::string endpoint;
  std::string pubkey_text;
  Version running;
  std::string executable_name;
  std::optional<fs::path> install_root;  // set: tests; else found from the executable
  fs::path cache_dir;
  uint64_t max_package_bytes = kMaxPackageBytes;

  std::mutex mu;
  std::map<int64_t, std::shared_ptr<Offer>> offers;
  // Only ever counts up, so the id of a closed offer is not given to a later one.
  int64_t next_rid = 1;
};

// An XDG_CACHE_HOME that is set but empty counts as unset. With HOME as /home/u the result is
// /home/u/.cache, then the identifier, then updates.
fs::path default_cache_dir(const std::string& identifier) {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  fs::path base = cache && *cache ? fs::path(cache) : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") / ".cache";
  return base / identifier / "updates";
}

// The name comes from the feed and is joined to the cache folder. Without slashes or a leading dot
// it can name neither another folder nor "..".
bool safe_file_name(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != '+') return false;
  return true;
}

Result<std::string> read_whole(const fs::path& path, uint64_t max) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return err("the downloaded update is missing");
  // Tested before the buffer is allocated, since the whole package is held in memory for the
  // signature check.
  if (size > max) return err("the update package is too large");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(size, '\0');
  // Reads exactly the size found above, so a file that has shrunk since then is an error rather
  // than a short result.
  if (!in.read(bytes.data(), std::streamsize(size))) return err("could not read the downloaded update");
  return bytes;
}

// The signature over the file, and a trusted comment that names this file and version.
Result<void> verify_package(const UpdaterState& s, const Offer& offer, const fs::path& file) {
  // The key is parsed on each verification, so a missing or malformed one does not keep the
  // service from starting; it makes the download or install fail.
  auto key = parse_public_key(s.pubkey_text);
  if (!key) return err(key.error());
  auto bytes = read_whole(file, s.max_package_bytes);
  if (!bytes) return err(bytes.error());
  auto comment = verify_signature(key.value(), offer.feed.signature, bytes.value());
  if (!comment) return err(comment.error());
  auto fields = trusted_fields(comment.value());
  // A valid signature alone would also admit another release signed with the same key, so the
  // signed version must equal the offered one, character for character. A missing field reads as
  // empty.
  if (fields["version"] != offer.feed.version.text)
    return err("the update package is signed for version " + (fields["version"].empty() ? std::string("(none)") : fields["version"]) +
               ", not " + offer.feed.version.text);
  if (fields["file"] != offer.feed.file_name)
    return err("the update package is signed as " + (fields["file"].empty() ? std::string("(no file)") : fields["file"]) +
               ", not " + offer.feed.file_name);
  return {};
}

// An id of the wrong type is rejected here, so the callers just return when they get none and do
// not answer a second time.
std::optional<int64_t> rid_arg(const CommandCall& call) {
  auto v = json_arg(call, "rid");
  if (!v) return std::nullopt;
  if (!v->is_number_integer()) {
    call.reject("invalid args `rid` for command `" + call.name() + "`: expected a resource id");
    return std::nullopt;
  }
  return v->get<int64_t>();
}

// Takes the offer for a download or install; answers the call and none when that is not possible.
std::shared_ptr<Offer> take_offer(UpdaterState& s, const CommandCall& call, int64_t rid) {
  // The test and the setting of busy share one lock, so two commands cannot both take the same
  // offer. Each successful take needs a release_offer, or the offer stays busy for good.
  std::lock_guard lock(s.mu);
  auto it = s.offers.find(rid);
  if (it == s.offers.end()) {
    call.reject("resource id " + std::to_string(rid) + " is invalid");
    return nullptr;
  }
  if (it->second->busy) {
    call.reject("the update is already being downloaded or installed");
    return nullptr;
  }
  it->second->busy = true;
  return it->second;
}

void release_offer(UpdaterState& s, Offer& offer) {
  std::lock_guard lock(s.mu);
  offer.busy = false;
}

// Runs with the offer taken. Leaves offer.downloaded set on success; a new download that fails
// verification is removed from the cache.
Result<void> do_download(App& app, UpdaterState& s, Offer& offer, int64_t rid, const std::string& label, bool report) {
  if (!safe_file_name(offer.feed.file_name)) return err("the update package's file name is not allowed");
  const fs::path dest = s.cache_dir / offer.feed.file_name;
  // Does nothing when report is false. A failed emit is ignored, so progress events cannot make
  // the download fail.
  auto emit = [&](const char* event, Json data) {
    if (report) (void)app.emit_to(label, kProgressEvent, Json{{"rid", rid}, {"event", event}, {"data", std::move(data)}});
  };
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(dest, ec))) {
    // Complete and verified earlier (the user chose "Later"): no need to fetch it again.
    if (verify_package(s, offer, dest)) {
      const auto size = fs::file_size(dest, ec);
      // The page gets the same events as for a real download, with one chunk as large as the whole
      // file, so its progress still adds up to the total.
      emit("Started", Json{{"contentLength", size}});
      emit("Progress", Json{{"chunkLength", size}});
      offer.downloaded = dest;
      return {};
    }
    // A file that no longer verifies, such as one of the same name from another version, makes way
    // for a new download.
    fs::remove(dest, ec);
  }
  // The callbacks hold references to locals of this function, so they must not be called after it
  // returns.
  DownloadEvents events;
  events.started = [&](std::optional<uint64_t> total) {
    // A length that is not known in advance reaches the page as null.
    emit("Started", total ? Json{{"contentLength", *total}} : Json{{"contentLength", nullptr}});
  };
  events.progress = [&](uint64_t chunk) { emit("Progress", Json{{"chunkLength", chunk}}); };
  if (auto r = download_file(offer.feed.url, dest, s.max_package_bytes, events); !r) return r;
  if (auto r = verify_package(s, offer, dest); !r) {
    fs::remove(dest, ec);  // never kept, never resumed from
    return r;
  }
  offer.downloaded = dest;
  return {};
}

// Runs with the offer taken, either straight after do_download or from a later command, which is
// why it relies on offer.downloaded and not on a path passed in.
Result<void> do_install(UpdaterState& s, Offer& offer) {
  if (!offer.downloaded) return err("the update has not been downloaded");
  // A configured root wins; otherwise it is looked up from the path of the running executable.
  std::optional<fs::path> root = s.install_root ? s.install_root : find_install_root(executable_path());
  if (!root) return err("this installation cannot update itself: it was not installed from a release package");
  // Refuses the running version and older ones before the package is read.
  if (!newer_than(offer.feed.version, s.running))
    return err("version " + offer.feed.version.text + " is not newer than the running " + s.running.text);
  // Checked again: the file may have changed since it was downloaded.
  if (auto r = verify_package(s, offer, *offer.downloaded); !r) {
    std::error_code ec;
    fs::remove(*offer.downloaded, ec);
    // Forgetting the path makes the next install answer that nothing was downloaded, so the page
    // has to download again.
    offer.downloaded.reset();
    return r;
  }
  // When this fails the package stays in the cache and downloaded stays set, so the install can be
  // tried again without a new download.
  if (auto r = install_version(*root, *offer.downloaded, offer.feed.version.text, s.executable_name); !r) return r;
  std::error_code ec;
  // The whole folder goes, with packages of other versions, so cacheDir must not hold anything
  // else. An error is ignored because the new version is installed by then.
  fs::remove_all(s.cache_dir, ec);
  return {};
}

void check(App& app, std::shared_ptr<UpdaterState> s, const CommandCall& call) {
  // The job may run after check has returned, so it holds its own copies of the call and of the
  // pointer to the state.
  app.runtime().spawn_blocking([s, call] {
    if (s->endpoint.empty()) return call.reject("no update feed is configured");
    auto reply = fetch_text(s->endpoint, kMaxFeedBytes);
    if (!reply) return call.reject(reply.error());
    // Tested before the range below, which includes 204: such a reply means no update and has no
    // body to read as a feed.
    if (reply.value().status == 204) return call.resolve(nullptr);
    if (reply.value().status < 200 || reply.value().status > 299)
      return call.reject("the update feed answered HTTP " + std::to_string(reply.value().status));
    auto offer = read_feed(reply.value().body, s->running);
    if (!offer) return call.reject(offer.error());
    if (!offer.value()) return call.resolve(nullptr);
    auto held = std::make_shared<Offer>();
    held->feed = std::move(*offer.value());
    int64_t rid;
    {
      // The lock covers only the new entry, not the fetch before it, so a slow feed does not hold
      // up other commands. Each check that finds an update adds an offer, and earlier ones stay
      // until closed.
      std::lock_guard lock(s->mu);
      rid = s->next_rid++;
      s->offers[rid] = held;
    }
    const FeedOffer& f = held->feed;
    call.resolve(Json{{"rid", rid},
                      {"currentVersion", s->running.text},
                      {"version", f.version.text},
                      {"date", f.date.empty() ? Json(nullptr) : Json(f.date)},
                      {"body", f.notes.empty() ? Json(nullptr) : Json(f.notes)},
                      {"rawJson", f.raw}});
  });
}

// run_step downloads unless the step is Install and installs unless it is Download, so Both passes
// both tests.
enum class Step { Download, Install, Both };

void run_step(App& app, std::shared_ptr<UpdaterState> s, const CommandCall& call, Step step) {
  auto rid = rid_arg(call);
  if (!rid) return;
  // Taken before the job is queued, so a second command for the same offer is refused at once,
  // even while the first still waits to run.
  auto offer = take_offer(*s, call, *rid);
  if (!offer) return;
  // The job shares ownership of the offer, so closing it in the meantime does not free it. app is
  // held by reference and must outlive the job.
  app.runtime().spawn_blocking([&app, s, call, offer, rid = *rid, step] {
    Result<void> r;
    if (step != Step::Install) r = do_download(app, *s, *offer, rid, call.window_label(), step == Step::Download);
    if (r && step != Step::Download) r = do_install(*s, *offer);
    // Released before the answer, so a page that sends install as soon as its download resolves
    // does not find the offer busy.
    release_offer(*s, *offer);
    if (r) call.resolve(nullptr);
    else call.reject(r.error());
  });
}

// Only keeps the state alive with the service; the work is done by the registered handlers, which
// hold their own pointers to it.
class UpdaterService final : public Service {
 public:
  explicit UpdaterService(std::shared_ptr<UpdaterState> s) : state_(std::move(s)) {}

 private:
  std::shared_ptr<UpdaterState> state_;
};

}  // namespace

Result<std::unique_ptr<Service>> make_updater_service(App& app, const ServiceSpec& spec) {
  auto s = std::make_shared<UpdaterState>();
  const Json& o = spec.options;
  // Options are optional, and one of the wrong type is passed over without an error, leaving its
  // default. A maxPackageBytes of -1, for example, leaves 512 MiB. Of the endpoints only the first
  // is used.
  if (o.is_object()) {
    if (auto it = o.find("endpoints"); it != o.end() && it->is_array() && !it->empty() && (*it)[0].is_string())
      s->endpoint = (*it)[0].get<std::string>();
    if (auto it = o.find("pubkey"); it != o.end() && it->is_string()) s->pubkey_text = it->get<std::string>();
    if (auto it = o.find("installRoot"); it != o.end() && it->is_string()) s->install_root = it->get<std::string>();
    if (auto it = o.find("cacheDir"); it != o.end() && it->is_string()) s->cache_dir = it->get<std::string>();
    if (auto it = o.find("maxPackageBytes"); it != o.end() && it->is_number_unsigned())
      s->max_package_bytes = it->get<uint64_t>();
  }
  const Identity& id = app.context().identity;
  // The running version is needed to judge any offer, so one that cannot be parsed stops the
  // service here, before a command is registered.
  auto running = parse_version(id.version);
  if (!running) return err("the application's version " + id.version + " is not a semantic version");
  s->running = std::move(*running);
  s->executable_name = id.short_name.empty() ? "vantiro" : id.short_name;
  if (s->cache_dir.empty()) s->cache_dir = default_cache_dir(id.identifier);

  add_plugin_group(app, "updater",
                   {{"check", [s](App& app, const CommandCall& call) { check(app, s, call); }},
                    {"download", [s](App& app, const CommandCall& call) { run_step(app, s, call, Step::Download); }},
                    {"install", [s](App& app, const CommandCall& call) { run_step(app, s, call, Step::Install); }},
                    {"download_and_install",
                     [s](App& app, const CommandCall& call) { run_step(app, s, call, Step::Both); }}});
  // Releasing an offer. Update offers are the only resources the page holds by id.
  add_plugin_group(app, "resources", {{"close", [s](App&, const CommandCall& call) {
                                         auto rid = rid_arg(call);
                                         if (!rid) return;
                                         std::lock_guard lock(s->mu);
                                         // A busy offer can be closed too: it leaves the map, and
                                         // its job runs to the end and still answers its own call.
                                         if (s->offers.erase(*rid) == 0)
                                           return call.reject("resource id " + std::to_string(*rid) + " is invalid");
                                         call.resolve(nullptr);
                                       }}});
  // The move comes last because the handlers above copy s.
  return std::unique_ptr<Service>(std::make_unique<UpdaterService>(std::move(s)));
}

}  // namespace shell::services
