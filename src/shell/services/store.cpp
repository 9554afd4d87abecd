/*
 * Keeps JSON key-value stores in memory and writes changes back to disk. StoreRegistry opens each
 * file once and hands out the same StoreFile afterwards. A change marks the StoreFile dirty, sets
 * its due time and wakes SaveScheduler, whose thread calls save() when that time comes. A store
 * wakes the scheduler while holding its own mutex, so the scheduler must not call into a store
 * while holding its mutex. At the end the registry flushes its files and then stops the thread.
 */
#include "shell/services/store.hpp"

#include <algorithm>
#include <cstdio>

#include "shell/services/files.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace shell::services {

bool valid_store_file_name(const std::string& file) {
  if (file.empty() || file == "." || file == "..") return false;
  if (file.size() > 255) return false;
  // A std::string can hold a NUL in the middle, where a C file call would cut the name short.
  return file.find('/') == std::string::npos && file.find('\0') == std::string::npos;
}

// ---------------------------------------------------------------- StoreFile

StoreFile::StoreFile(std::string name, fs::path path, std::weak_ptr<SaveScheduler> scheduler,
                     std::chrono::milliseconds debounce)
    : name_(std::move(name)), path_(std::move(path)), scheduler_(std::move(scheduler)), debounce_(debounce) {
  std::lock_guard lock(mutex_);
  load_locked();
}

// The caller holds mutex_. The store is reset to empty and clean first, so each failure below
// leaves it that way, and a clean store is not written by save().
void StoreFile::load_locked() {
  data_ = Json::object();
  dirty_ = false;
  ++generation_;
  ReadResult r = read_file(path_);
  if (r.missing) return;
  std::string problem = r.error;
  if (problem.empty()) {
    Json parsed = Json::parse(r.bytes, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
      data_ = std::move(parsed);
      return;
    }
    // A discarded value means a syntax error; text such as [1,2] parses but is no object.
    problem = parsed.is_discarded() ? "not valid JSON" : "not a JSON object";
  }
  std::fprintf(stderr, "[store] %s: cannot be read (%s); it counts as empty and is kept until a change is saved\n",
               path_.c_str(), problem.c_str());
}

// The caller holds mutex_. Each change moves the due time: with a 100 ms debounce, changes at 0,
// 60 and 120 ms lead to one save at 220 ms.
void StoreFile::changed_locked() {
  dirty_ = true;
  ++generation_;
  due_ = Clock::now() + debounce_;
  if (auto s = scheduler_.lock()) s->wake();
}

std::optional<Json> StoreFile::get(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  // Returns a copy, since a reference into data_ would be used outside the lock.
  return *it;
}

void StoreFile::set(const std::string& key, Json value) {
  std::lock_guard lock(mutex_);
  // Marks the store changed even when the new value equals the old one.
  data_[key] = std::move(value);
  changed_locked();
}

bool StoreFile::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  // An absent key changes nothing and schedules no save.
  if (data_.erase(key) == 0) return false;
  changed_locked();
  return true;
}

std::vector<std::string> StoreFile::keys() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto it = data_.begin(); it != data_.end(); ++it) out.push_back(it.key());
  return out;
}

bool StoreFile::has(const std::string& key) {
  std::lock_guard lock(mutex_);
  return data_.contains(key);
}

void StoreFile::clear() {
  std::lock_guard lock(mutex_);
  if (data_.empty()) return;
  data_ = Json::object();
  changed_locked();
}

std::vector<Json> StoreFile::values() {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& v : data_) out.push_back(v);
  return out;
}

std::vector<std::pair<std::string, Json>> StoreFile::entries() {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, Json>> out;
  for (auto it = data_.begin(); it != data_.end(); ++it) out.emplace_back(it.key(), it.value());
  return out;
}

size_t StoreFile::length() {
  std::lock_guard lock(mutex_);
  return data_.size();
}

void StoreFile::reload() {
  // Waits for a write in progress, so the file is not read between a save's snapshot and its
  // update of dirty_. save() takes the two mutexes in the same order.
  std::lock_guard write(write_mutex_);
  std::lock_guard lock(mutex_);
  load_locked();
}

std::optional<Clock::time_point> StoreFile::due() {
  std::lock_guard lock(mutex_);
  if (!dirty_) return std::nullopt;
  return due_;
}

Result<void> StoreFile::save() {
  std::lock_guard write(write_mutex_);
  std::string bytes;
  uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    if (!dirty_) return {};
    // The snapshot is taken under mutex_ and written without it, so readers and writers of the
    // store do not wait for the disk.
    bytes = data_.dump(2) + "\n";
    generation = generation_;
  }
  Result<void> r = write_file_atomic(path_, bytes);
  std::lock_guard lock(mutex_);
  if (!r) {
    // A repeated error is printed once, which keeps the scheduler's retries from filling the log.
    if (r.error() != last_save_error_) std::fprintf(stderr, "[store] could not save %s\n", r.error().c_str());
    last_save_error_ = r.error();
    return r;
  }
  last_save_error_.clear();
  // If the snapshot had generation 7 and a set() during the write made it 8, the store stays dirty
  // and is saved again.
  if (generation_ == generation) dirty_ = false;
  return {};
}

// ---------------------------------------------------------------- SaveScheduler

SaveScheduler::SaveScheduler() : thread_([this] { run(); }) {}

SaveScheduler::~SaveScheduler() { stop(); }

void SaveScheduler::watch(std::shared_ptr<StoreFile> store) {
  std::lock_guard lock(mutex_);
  // Held as a weak_ptr, so watching does not keep a store alive.
  stores_.push_back(store);
}

void SaveScheduler::wake() {
  std::lock_guard lock(mutex_);
  woken_ = true;
  cv_.notify_all();
}

void SaveScheduler::stop() {
  {
    std::lock_guard lock(mutex_);
    // Lets the destructor call stop() again after the registry has done so.
    if (stop_) return;
    stop_ = true;
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void SaveScheduler::run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Cleared before the pass, so a wake() that arrives during it is still seen below and starts
    // another pass.
    woken_ = false;
    std::vector<std::shared_ptr<StoreFile>> stores;
    for (auto& w : stores_)
      if (auto s = w.lock()) stores.push_back(std::move(s));
    // due() and save() lock the store's mutex, which a changing store holds while it calls wake();
    // keeping mutex_ here could deadlock.
    lock.unlock();

    // Save what is due; find when the next save is.
    std::optional<Clock::time_point> next;
    for (auto& s : stores) {
      auto due = s->due();
      if (!due) continue;
      if (*due <= Clock::now()) {
        // The delay lives in this pass alone: the store's own due time stays in the past, so a
        // wake from another store retries sooner.
        if (!s->save()) due = Clock::now() + std::chrono::seconds(5);  // retry later
        else due = s->due();
        if (!due) continue;
      }
      if (!next || *due < *next) next = *due;
    }
    // Drops the strong references so that the sleeping thread keeps no store alive.
    stores.clear();

    lock.lock();
    if (stop_ || woken_) continue;
    if (next) cv_.wait_until(lock, *next, [&] { return stop_ || woken_; });
    else cv_.wait(lock, [&] { return stop_ || woken_; });
  }
}

// ---------------------------------------------------------------- StoreRegistry

StoreRegistry::StoreRegistry(fs::path dir, std::chrono::milliseconds debounce)
    : dir_(std::move(dir)), debounce_(debounce), scheduler_(std::make_shared<SaveScheduler>()) {
  // Runs before a store can be opened, so this registry has no write of its own under way.
  remove_stale_temporaries();
}

// A save cut short (the process killed between creating its temporary file and the rename)
// leaves the temporary file behind; nothing else ever removes it. Only the temporary files
// of store files, and only regular files, are removed.
void StoreRegistry::remove_stale_temporaries() {
  std::error_code ec;
  // A missing directory sets `ec` and ends the loop without an exception.
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    auto target = atomic_write_target(name);
    // ".prefs.json.tmp-a1B2c3" has the target "prefs.json" and goes on to the file type check.
    if (!target || !valid_store_file_name(*target)) continue;
    std::error_code type_ec;
    // symlink_status does not follow links, so a symbolic link is left in place.
    if (!fs::is_regular_file(it->symlink_status(type_ec)) || type_ec) continue;
    std::error_code rm_ec;
    fs::remove(it->path(), rm_ec);
  }
}

StoreRegistry::~StoreRegistry() {
  flush_all();
  scheduler_->stop();
}

Result<std::pair<uint32_t, std::shared_ptr<StoreFile>>> StoreRegistry::open_file(const std::string& file) {
  if (!valid_store_file_name(file)) return err("invalid store file name: " + file);
  std::lock_guard lock(mutex_);
  // Two StoreFile objects for one file would overwrite each other's changes, so an open file is
  // always reused.
  if (auto it = rids_.find(file); it != rids_.end()) return std::make_pair(it->second, files_.at(it->second));
  auto store = std::make_shared<StoreFile>(file, dir_ / file, scheduler_, debounce_);
  // Entries are never erased, so size + 1 is unused: the first file gets 1, the third 3. Erasing
  // one would make numbers collide.
  uint32_t rid = static_cast<uint32_t>(files_.size()) + 1;
  rids_[file] = rid;
  files_[rid] = store;
  scheduler_->watch(store);
  return std::make_pair(rid, store);
}

Result<std::shared_ptr<Store>> StoreRegistry::open(const std::string& file) {
  auto r = open_file(file);
  if (!r) return Error{r.error()};
  return std::shared_ptr<Store>(r.value().second);
}

std::shared_ptr<StoreFile> StoreRegistry::by_rid(uint32_t rid) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(rid);
  return it == files_.end() ? nullptr : it->second;
}

std::optional<uint32_t> StoreRegistry::rid_of(const std::string& file) {
  std::lock_guard lock(mutex_);
  auto it = rids_.find(file);
  if (it == rids_.end()) return std::nullopt;
  return it->second;
}

void StoreRegistry::flush_all() {
  // Copied so that the registry's mutex is free during the disk writes.
  std::vector<std::shared_ptr<StoreFile>> files;
  {
    std::lock_guard lock(mutex_);
    for (auto& [rid, f] : files_) files.push_back(f);
  }
  for (auto& f : files) f->save();  // a failure is printed by save()
}

}  // namespace shell::services
