#pragma once
// HTTP(S) fetches of the updater: the feed (small, in memory) and the package (to a file,
// resumed from a partial file when the server supports ranges, started over otherwise).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/result.hpp"

namespace shell::services::updater {

struct FetchReply {
  long status = 0;
  std::string body;
};

// GET `url`; an error for a transport failure or a body over `max_bytes`.
Result<FetchReply> fetch_text(const std::string& url, size_t max_bytes);

struct DownloadEvents {
  std::function<void(std::optional<uint64_t> total)> started;  // total bytes when known
  std::function<void(uint64_t chunk)> progress;                // bytes added to the file
};

// Downloads `url` into `dest` through `dest` + ".part". A ".part" left by an interrupted
// download is continued with a range request; when the server answers with the whole file
// instead, it starts over. `dest` appears (by rename) only when the whole body arrived.
// The ".part" stays for the next attempt after a transport failure, and is removed after
// any other failure.
Result<void> download_file(const std::string& url, const std::filesystem::path& dest, uint64_t max_bytes,
                           const DownloadEvents& events);

}  // namespace shell::services::updater
