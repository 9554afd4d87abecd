/*
 * Finds the user's directories and reads and replaces whole files. Failures come back as values
 * with the system's error text. A write goes to a hidden temporary file next to the target, which
 * is then renamed over it, so a reader sees the old content or the new, not a part.
 * atomic_write_target maps the name of such a temporary file back to its target.
 */
#include "shell/services/files.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace shell::services {
namespace {

// An unset or empty HOME falls back to the password database, and then to the root directory.
fs::path home_dir() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path xdg_dir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  if (v && v[0] == '/') return v;  // relative values are invalid and ignored
  return home_dir() / fallback;
}

std::string errno_text(int e) { return std::strerror(e); }

Result<void> make_dirs(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  // Create one level at a time so that every new level gets 0700.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto r = make_dirs(dir.parent_path()); !r) return r;
  }
  // EEXIST is accepted because another process may create the directory between the check and this
  // call. The check below then rejects something that is not a directory.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return err("cannot create directory " + dir.string() + ": " + errno_text(errno));
  }
  if (!fs::is_directory(dir, ec)) return err("not a directory: " + dir.string());
  return {};
}

}  // namespace

fs::path xdg_data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
fs::path xdg_config_home() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

Result<fs::path> runtime_dir(const std::string& name) {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // The session's runtime directory is used only if it is an absolute path to an existing
  // directory.
  if (v && v[0] == '/' && stat(v, &st) == 0 && S_ISDIR(st.st_mode)) return fs::path(v);

  fs::path dir = "/tmp/" + name + "-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return err("cannot create " + dir.string() + ": " + errno_text(errno));
  }
  // lstat does not follow a symbolic link, so a link at this name fails the directory check below.
  // This matters because other users can create names in /tmp.
  if (lstat(dir.c_str(), &st) != 0) return err("cannot read " + dir.string() + ": " + errno_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return err(dir.string() + " is not a directory of this user");
  }
  // Removes access for group and others from a directory that already existed: mode 0755 masked
  // with 077 leaves 055, so it is set to 0700.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    return err("cannot make " + dir.string() + " private: " + errno_text(errno));
  }
  return dir;
}

// Returns an empty string on failure; the desktop entry code rejects that as an unknown path.
std::string executable_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

namespace {
constexpr std::string_view kTempInfix = ".tmp-";
constexpr size_t kTempSuffixLength = 6;  // mkostemp's XXXXXX
}  // namespace

// Inverse of the naming in write_file_atomic. For ".mimeapps.list.tmp-a1B2c3", 25 characters long,
// the infix starts at 25 - 6 - 5 = 14, and the 13 characters from position 1 give "mimeapps.list".
std::optional<std::string> atomic_write_target(std::string_view name) {
  const size_t fixed = 1 + kTempInfix.size() + kTempSuffixLength;
  // The fixed parts take 1 + 5 + 6 = 12 characters, so a name needs at least 13 to leave a
  // non-empty target.
  if (name.size() <= fixed || name.front() != '.') return std::nullopt;
  const std::string_view suffix = name.substr(name.size() - kTempSuffixLength);
  for (char c : suffix)
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
  const size_t infix_at = name.size() - kTempSuffixLength - kTempInfix.size();
  if (name.substr(infix_at, kTempInfix.size()) != kTempInfix) return std::nullopt;
  return std::string(name.substr(1, infix_at - 1));
}

Result<void> write_file_atomic(const fs::path& path, std::string_view bytes, unsigned mode) {
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  if (auto r = make_dirs(dir); !r) return r;

  // The temporary file is in the target's own directory because rename cannot cross file systems.
  std::string tmpl = (dir / ("." + path.filename().string() + std::string(kTempInfix) + "XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return err("cannot create a file in " + dir.string() + ": " + errno_text(errno));
  auto fail = [&](const std::string& what) -> Result<void> {
    // errno is saved first, since close and unlink may overwrite it.
    int e = errno;
    close(fd);
    unlink(name.data());
    return err(what + " " + path.string() + ": " + errno_text(e));
  };
  // mkostemp creates the file with mode 0600; fchmod sets the requested mode without applying the
  // umask.
  if (fchmod(fd, mode) != 0) return fail("cannot set the mode of");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write");
    }
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    done += static_cast<size_t>(n);
  }
  // The data has to reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (fsync(fd) != 0) return fail("cannot sync");
  // Does not use fail, which would close the descriptor a second time.
  if (close(fd) != 0) {
    int e = errno;
    unlink(name.data());
    return err("cannot write " + path.string() + ": " + errno_text(e));
  }
  if (rename(name.data(), path.c_str()) != 0) {
    int e = errno;
    unlink(name.data());
    return err("cannot replace " + path.string() + ": " + errno_text(e));
  }
  if (int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    fsync(dfd);  // the rename itself; a failure here leaves a complete file either way
    close(dfd);
  }
  return {};
}

ReadResult read_file(const fs::path& path) {
  ReadResult r;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is flagged separately from an error, so callers can treat it as empty.
    if (errno == ENOENT) r.missing = true;
    else r.error = errno_text(errno);
    return r;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno_text(errno);
      // Drops what was read so far, so a partial file is not taken for the whole.
      r.bytes.clear();
      break;
    }
    if (n == 0) break;
    r.bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return r;
}

}  // namespace shell::services
