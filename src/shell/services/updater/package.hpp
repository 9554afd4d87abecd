#pragma once
// Unpacking a release package (a gzip-compressed tar of the installed tree) into a new folder.
// Every entry must stay inside that folder: absolute paths, "..", links that point out of it,
// hard links and special files are refused, and so is a package that unpacks to too much.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/result.hpp"

namespace shell::services::updater {

enum class EntryType { File, Directory, Symlink, Hardlink, Other };

struct Entry {
  std::string path;         // as stored in the archive
  EntryType type = EntryType::File;
  std::string link_target;  // Symlink, Hardlink
};

// The entry's path relative to the unpack folder, normalised ("./bin/x" -> "bin/x"; "." and
// "./" -> empty, the folder itself), or the reason the entry is refused.
Result<std::string> check_entry(const Entry& entry);

struct UnpackLimits {
  uint64_t max_total_bytes = uint64_t{2} << 30;  // sum of the files' sizes
  uint64_t max_entries = 100000;
};

// Unpacks `archive` into `dest`, which must not exist yet; on any failure `dest` is removed
// again. The tree must hold the regular file `required` (the executable, "bin/vantiro").
Result<void> unpack_package(const std::filesystem::path& archive, const std::filesystem::path& dest,
                            const std::string& required, UnpackLimits limits = {});

}  // namespace shell::services::updater
