#pragma once
// The installed layout that updates itself:
//
//   <root>/<version>/bin/<executable>   one tree per installed version
//   <root>/current  -> <version>        the tree that starts (a relative link)
//   <root>/previous -> <version>        the tree before the last update, kept to go back to
//
// An update unpacks into a hidden folder of <root>, renames it to its version, then replaces
// `current` by renaming a new link over it: a start sees the old tree or the new one, never a
// mix. Trees other than these two are removed afterwards.
#include <filesystem>
#include <optional>
#include <string>

#include "shell/result.hpp"

namespace shell::services::updater {

// The root when `executable` lies at <root>/<version>/bin/<name> and <root>/current names a tree
// of <root> (this one, or the one an update switched to); none for any other installation (a
// build folder, a system package).
std::optional<std::filesystem::path> find_install_root(const std::filesystem::path& executable);

// Unpacks `package` as the tree of `version` and makes it current. On failure the installation
// is as it was (a half-unpacked folder is removed).
Result<void> install_version(const std::filesystem::path& root, const std::filesystem::path& package,
                             const std::string& version, const std::string& executable_name);

// What a restart starts: the current tree's executable when the running one is part of a
// self-updating installation, else the running executable itself.
std::string relaunch_executable();
std::string relaunch_executable_for(const std::filesystem::path& running);

}  // namespace shell::services::updater
