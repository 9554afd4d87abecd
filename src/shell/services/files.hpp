#pragma once
// File helpers of the services: XDG base directories and whole-file atomic writes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell::services {

// Read from the environment on every call (tests change it), with the XDG defaults.
std::filesystem::path xdg_data_home();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path xdg_config_home();  // $XDG_CONFIG_HOME or ~/.config

// A private directory for the app's sockets: $XDG_RUNTIME_DIR, else /tmp/<name>-<uid> (0700,
// owned by this user; refused when someone else owns it).
Result<std::filesystem::path> runtime_dir(const std::string& name);

// The absolute path of the running executable.
std::string executable_path();

// Replaces `path` as a whole: temp file in the same directory, fsync, rename, fsync of the
// directory. Missing parent directories are created (0700).
Result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);

// The file whose temporary `name` is, when `name` has the form write_file_atomic gives its
// temporary files ("." + file name + ".tmp-" + six letters or digits); none otherwise.
// A process killed during a write leaves one behind.
std::optional<std::string> atomic_write_target(std::string_view name);

// The whole file; none with ENOENT; an error text for anything else.
struct ReadResult {
  bool missing = false;
  std::string bytes;
  std::string error;  // non-empty: unreadable
};
ReadResult read_file(const std::filesystem::path& path);

}  // namespace shell::services
