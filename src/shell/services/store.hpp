#pragma once
// The key-value store: one in-memory JSON object per file of the app data directory, shared
// by every window's page and the native code for the whole process. A change is saved 100 ms
// after the last one (debounced), on an explicit save and at every flush; only a store with
// unsaved changes is written, so an unreadable file stays as it is until a change is saved.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/services.hpp"

namespace shell::services {

class SaveScheduler;

class StoreFile final : public Store {
 public:
  StoreFile(std::string name, std::filesystem::path path, std::weak_ptr<SaveScheduler> scheduler,
            std::chrono::milliseconds debounce);

  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }

  std::optional<Json> get(const std::string& key) override;
  void set(const std::string& key, Json value) override;
  bool remove(const std::string& key) override;
  std::vector<std::string> keys() override;
  Result<void> save() override;

  bool has(const std::string& key);
  void clear();
  std::vector<Json> values();
  std::vector<std::pair<std::string, Json>> entries();
  size_t length();
  // Reads the file again; unsaved changes are dropped.
  void reload();

  // The time the debounced save is due, if there are unsaved changes.
  std::optional<std::chrono::steady_clock::time_point> due();

 private:
  void load_locked();
  void changed_locked();

  const std::string name_;
  const std::filesystem::path path_;
  const std::weak_ptr<SaveScheduler> scheduler_;
  const std::chrono::milliseconds debounce_;

  std::mutex mutex_;  // data_, dirty_, generation_, due_
  Json data_ = Json::object();
  bool dirty_ = false;
  uint64_t generation_ = 0;
  std::chrono::steady_clock::time_point due_{};

  std::mutex write_mutex_;  // one write of this file at a time, snapshots in order
  std::string last_save_error_;
};

// Saves the stores whose debounced save is due, on its own thread.
class SaveScheduler {
 public:
  SaveScheduler();
  ~SaveScheduler();
  void watch(std::shared_ptr<StoreFile> store);
  void wake();
  void stop();

 private:
  void run();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::weak_ptr<StoreFile>> stores_;
  bool stop_ = false;
  bool woken_ = false;
  std::thread thread_;
};

class StoreRegistry final : public Stores {
 public:
  explicit StoreRegistry(std::filesystem::path dir,
                         std::chrono::milliseconds debounce = std::chrono::milliseconds(100));
  ~StoreRegistry() override;

  Result<std::shared_ptr<Store>> open(const std::string& file) override;
  void flush_all() override;

  // The page's handle of a store: a number per file, stable for the process.
  Result<std::pair<uint32_t, std::shared_ptr<StoreFile>>> open_file(const std::string& file);
  std::shared_ptr<StoreFile> by_rid(uint32_t rid);
  std::optional<uint32_t> rid_of(const std::string& file);

 private:
  void remove_stale_temporaries();

  const std::filesystem::path dir_;
  const std::chrono::milliseconds debounce_;
  std::shared_ptr<SaveScheduler> scheduler_;
  std::mutex mutex_;
  std::map<std::string, uint32_t> rids_;
  std::map<uint32_t, std::shared_ptr<StoreFile>> files_;
};

// A plain file name of the data directory: no separator, not "." or "..", no NUL.
bool valid_store_file_name(const std::string& file);

}  // namespace shell::services
