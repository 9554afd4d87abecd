/*
 * Installs a new version beside the running one and switches to it by renaming. install_version
 * unpacks into a staging folder, gives that folder its version name, moves the current link,
 * records the previous version and only then deletes older trees. That order matters: the link is
 * moved only to a fully unpacked tree, and the old tree is still there if a step before the switch
 * fails. find_install_root recognises this layout, and the relaunch functions use it to pick the
 * executable to start.
 */
#include "shell/services/updater/install_tree.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdio>

#include "shell/services/files.hpp"
#include "shell/services/updater/package.hpp"
#include "shell/services/updater/version.hpp"

namespace shell::services::updater {
namespace fs = std::filesystem;
namespace {

// Syncing the directory makes renames inside it durable. It is a best effort: failures are not
// reported.
void fsync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

std::string random_suffix() {
  return std::to_string(::getpid()) + "-" + std::to_string(randombytes_uniform(1u << 30));
}

// Points `link` (in `root`) at `target` by renaming a new link over it.
Result<void> replace_link(const fs::path& root, const std::string& link, const std::string& target) {
  // The new link is made under a temporary name because create_symlink fails on an existing one.
  // Keeping it in root lets the rename replace the old link in one step.
  const fs::path tmp = root / ("." + link + "-" + random_suffix());
  std::error_code ec;
  fs::create_symlink(target, tmp, ec);
  if (ec) return err("could not switch to the update: " + ec.message());
  fs::rename(tmp, root / link, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return err("could not switch to the update: " + ec.message());
  }
  return {};
}

std::optional<std::string> link_target(const fs::path& link) {
  std::error_code ec;
  // symlink_status does not follow the link, so one whose target is gone still yields its text.
  if (!fs::is_symlink(fs::symlink_status(link, ec))) return std::nullopt;
  fs::path t = fs::read_symlink(link, ec);
  if (ec) return std::nullopt;
  return t.string();
}

}  // namespace

std::optional<fs::path> find_install_root(const fs::path& executable) {
  std::error_code ec;
  // Resolving links first turns root/current/bin/app into root/0.9.0/bin/app, from which the tree
  // and the root are read.
  fs::path exe = fs::weakly_canonical(executable, ec);
  if (ec || exe.parent_path().filename() != "bin") return std::nullopt;
  fs::path tree = exe.parent_path().parent_path();
  fs::path root = tree.parent_path();
  if (!parse_version(tree.filename().string())) return std::nullopt;
  // `current` names a sibling tree: this one, or the one an update has just switched to.
  auto current = link_target(root / "current");
  if (!current || !parse_version(*current) || !fs::is_directory(root / *current, ec)) return std::nullopt;
  return root;
}

Result<void> install_version(const fs::path& root, const fs::path& package, const std::string& version,
                             const std::string& executable_name) {
  if (!parse_version(version)) return err("the update's version is not valid");
  // Staged inside root, so that the later rename stays within one file system.
  const fs::path staging = root / (".unpack-" + version + "-" + random_suffix());
  if (auto r = unpack_package(package, staging, "bin/" + executable_name); !r) return r;

  std::error_code ec;
  const std::optional<std::string> old = link_target(root / "current");
  const fs::path tree = root / version;
  // Without this check, the remove_all below would delete the tree that current points to.
  if (old && *old == version) {
    fs::remove_all(staging, ec);
    return err("version " + version + " is the installed one");
  }
  fs::remove_all(tree, ec);  // a tree of this version left by an earlier, unfinished attempt
  fs::rename(staging, tree, ec);
  if (ec) {
    fs::remove_all(staging, ec);
    return err("could not install the update: " + ec.message());
  }
  // Syncs the tree's new name before the link is moved to it.
  fsync_dir(root);
  if (auto r = replace_link(root, "current", version); !r) {
    fs::remove_all(tree, ec);
    return r;
  }
  fsync_dir(root);
  if (old) (void)replace_link(root, "previous", *old);  // losing the way back is not fatal
  fsync_dir(root);

  // Keep the current and previous trees; remove older trees and leftovers of our own.
  for (const auto& e : fs::directory_iterator(root, ec)) {
    const std::string name = e.path().filename().string();
    const bool leftover = name.rfind(".unpack-", 0) == 0;
    // With 0.9.0 installed over 0.8.0, a 0.7.0 tree is removed. The links themselves are not
    // followed here, so they do not count as directories.
    const bool old_tree = parse_version(name) && name != version && (!old || name != *old) &&
                          fs::is_directory(e.symlink_status());
    if (leftover || old_tree) fs::remove_all(e.path(), ec);
  }
  return {};
}

std::string relaunch_executable_for(const fs::path& running) {
  if (auto root = find_install_root(running)) {
    // Goes through current, not the running path, so a restart after an update picks up the new
    // tree.
    const fs::path next = *root / "current" / "bin" / running.filename();
    if (::access(next.c_str(), X_OK) == 0) return next.string();
  }
  // On Linux this names the binary of the running process. It also serves when the current tree
  // has no executable of that name.
  return "/proc/self/exe";
}

std::string relaunch_executable() { return relaunch_executable_for(executable_path()); }

}  // namespace shell::services::updater
