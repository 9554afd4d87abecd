/*
 * Unpacks the archive in one pass over its entries. unpack_package creates the folder and opens
 * the archive, unpack_into reads the entries in stored order, and check_entry turns each stored
 * path into a relative one before anything is created for it. Errors travel up as Result values.
 * Once the folder exists, unpack_package alone removes it again on a failure, so the inner steps
 * return at once and may leave partial files behind.
 */
#include "shell/services/updater/package.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace shell::services::updater {
namespace fs = std::filesystem;
namespace {

// Empty parts and "." are dropped, so "./bin//x/" gives bin and x. ".." is kept, because
// check_entry refuses it in a path but resolves it in a link target.
std::vector<std::string> segments(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string seg = path.substr(start, slash - start);
    if (!seg.empty() && seg != ".") out.push_back(seg);
    start = slash + 1;
  }
  return out;
}

std::string join(const std::vector<std::string>& segs) {
  std::string out;
  for (const auto& s : segs) out += (out.empty() ? "" : "/") + s;
  return out;
}

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};

// One write may take only part of the data, so the loop advances by what was taken until nothing
// is left. A write interrupted by a signal is repeated.
Result<void> write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(std::string("could not write the update: ") + std::strerror(errno));
    }
    p += n;
    size -= size_t(n);
  }
  return {};
}

Result<void> unpack_into(archive* a, const fs::path& dest, UnpackLimits limits) {
  uint64_t total = 0, entries = 0;
  archive_entry* e = nullptr;
  for (;;) {
    int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return err(std::string("the update package is damaged: ") + archive_error_string(a));
    // Counted before the entry is examined, so folders, links and the skipped root entry use up
    // the limit as files do.
    if (++entries > limits.max_entries) return err("the update package has too many entries");

    Entry entry;
    const char* name = archive_entry_pathname(e);
    entry.path = name ? name : "";
    switch (archive_entry_filetype(e)) {
      case AE_IFREG: entry.type = EntryType::File; break;
      case AE_IFDIR: entry.type = EntryType::Directory; break;
      case AE_IFLNK: entry.type = EntryType::Symlink; break;
      default: entry.type = EntryType::Other; break;
    }
    // Looked at after the file type, since a hard link can be stored with the type of a regular
    // file; the override makes check_entry refuse it.
    if (const char* hard = archive_entry_hardlink(e)) {
      entry.type = EntryType::Hardlink;
      entry.link_target = hard;
    } else if (entry.type == EntryType::Symlink) {
      const char* target = archive_entry_symlink(e);
      entry.link_target = target ? target : "";
    }
    auto rel = check_entry(entry);
    if (!rel) return err(rel.error());
    if (rel.value().empty()) continue;  // the folder itself
    const fs::path out = dest / rel.value();
    std::error_code ec;
    // Links inside the tree may point anywhere inside it; nothing is ever written through one.
    for (fs::path p = out.parent_path(); p != dest; p = p.parent_path())
      if (fs::is_symlink(p)) return err("the update package writes through a link: " + entry.path);
    fs::create_directories(out.parent_path(), ec);
    if (ec) return err("could not unpack the update: " + ec.message());

    if (entry.type == EntryType::Directory) {
      fs::create_directory(out, ec);
      // A folder that is there already is no error, so repeated folder entries pass. A link to a
      // folder is no error for create_directory either, hence the status read without following
      // links.
      if (ec || !fs::is_directory(fs::symlink_status(out))) return err("the update package has a bad folder: " + entry.path);
      continue;
    }
    if (entry.type == EntryType::Symlink) {
      fs::create_symlink(entry.link_target, out, ec);
      if (ec) return err("the update package has a bad link: " + entry.path);
      continue;
    }
    int64_t size = archive_entry_size(e);
    // The declared size is added before the file is created, so a package over the limit stops
    // before this file's data is written.
    if (size < 0 || (total += uint64_t(size)) > limits.max_total_bytes) return err("the update package is too large");
    // Only the owner's execute bit is carried over: 0700 becomes 0755 and 0640 becomes 0644, in
    // both cases less the umask.
    const mode_t mode = (archive_entry_perm(e) & 0100) ? 0755 : 0644;
    // O_EXCL makes a second entry of the same name fail instead of overwriting the first, and a
    // link already standing at that name is not followed.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return err("the update package repeats or cannot write " + entry.path);
    Result<void> written;
    uint64_t got = 0;
    for (;;) {
      const void* buf;
      size_t len;
      la_int64_t offset;
      int rr = archive_read_data_block(a, &buf, &len, &offset);
      if (rr == ARCHIVE_EOF) break;
      if (rr != ARCHIVE_OK) {
        written = err(std::string("the update package is damaged: ") + archive_error_string(a));
        break;
      }
      if (offset < 0 || uint64_t(offset) != got) {  // sparse holes: write zeros' place by seeking
        if (offset < 0 || ::lseek(fd, offset, SEEK_SET) < 0) {
          written = err("the update package is damaged");
          break;
        }
        got = uint64_t(offset);
      }
      // Holds the data to the declared size, which is what was counted against the limit. With a
      // size of 10, a block of 4 bytes at offset 8 would end at 12 and is refused.
      if (got + len > uint64_t(size)) {
        written = err("the update package is damaged");
        break;
      }
      if (!(written = write_all(fd, buf, len))) break;
      got += len;
    }
    // A file ending in a hole has no last block to write, so its length is set here: data up to
    // byte 6 of a declared 10 leaves the last 4 as zeros.
    if (written && ::ftruncate(fd, size) != 0) written = err("could not write the update");
    if (written && ::fsync(fd) != 0) written = err("could not write the update");
    ::close(fd);
    if (!written) return written;
  }
  return {};
}

}  // namespace

Result<std::string> check_entry(const Entry& entry) {
  const std::string& p = entry.path;
  if (p.empty()) return err("the update package has an entry without a name");
  // System calls take the name as a C string and would cut it short at the NUL, so the name
  // checked would differ from the name used.
  if (p.find('\0') != std::string::npos) return err("the update package has a bad entry name");
  if (p[0] == '/') return err("the update package has an absolute path: " + p);
  auto segs = segments(p);
  for (const auto& s : segs)
    if (s == "..") return err("the update package has a path that leaves its folder: " + p);
  switch (entry.type) {
    case EntryType::File:
    case EntryType::Directory: break;
    case EntryType::Symlink: {
      const std::string& t = entry.link_target;
      if (t.empty() || t[0] == '/') return err("the update package has a link that points out: " + p);
      // Resolve the target against the link's folder, lexically: it must stay inside.
      std::vector<std::string> at(segs.begin(), segs.end());
      if (at.empty()) return err("the update package has a bad link: " + p);
      // Leaves the link's folder. For "bin/x" pointing to "../lib/y" the list goes from bin to
      // empty to lib, y; a target of "../../y" meets an empty list at its second ".." and is
      // refused.
      at.pop_back();
      for (const auto& s : segments(t)) {
        if (s == "..") {
          if (at.empty()) return err("the update package has a link that points out: " + p);
          at.pop_back();
        } else {
          at.push_back(s);
        }
      }
      break;
    }
    case EntryType::Hardlink: return err("the update package has a hard link: " + p);
    case EntryType::Other: return err("the update package has a special file: " + p);
  }
  // Only a folder entry may stand for the unpack folder itself; a file stored as "." has no name
  // left to create.
  if (segs.empty() && entry.type != EntryType::Directory) return err("the update package has a bad entry: " + p);
  return join(segs);
}

Result<void> unpack_package(const fs::path& archive_path, const fs::path& dest, const std::string& required,
                            UnpackLimits limits) {
  std::error_code ec;
  // This return and the next do no cleaning up, so a folder that was there before is left alone. A
  // dangling link counts as existing too.
  if (fs::exists(fs::symlink_status(dest))) return err("the unpack folder exists already");
  if (!fs::create_directory(dest, ec) || ec) return err("could not create the unpack folder: " + ec.message());
  fs::permissions(dest, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec, ec);

  std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
  archive_read_support_filter_gzip(a.get());
  archive_read_support_format_tar(a.get());
  Result<void> r;
  if (archive_read_open_filename(a.get(), archive_path.c_str(), 64 * 1024) != ARCHIVE_OK)
    r = err(std::string("the update package is not a tar archive: ") + archive_error_string(a.get()));
  else
    r = unpack_into(a.get(), dest, limits);
  if (r) {
    const fs::path exe = dest / required;
    // The status is that of the entry itself, so a link under this name does not count, and this
    // process must be allowed to execute the file.
    if (!fs::is_regular_file(fs::symlink_status(exe)) || ::access(exe.c_str(), X_OK) != 0)
      r = err("the update package has no " + required);
  }
  if (!r) fs::remove_all(dest, ec);
  return r;
}

}  // namespace shell::services::updater
