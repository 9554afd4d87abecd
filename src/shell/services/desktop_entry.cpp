/*
 * Builds desktop entries as text and installs them with write_file_atomic, both for starting at
 * login and for opening URLs of the app's schemes. Both uses need an absolute executable path and
 * pass it through desktop_exec for quoting. Registering a URL handler writes the entry first and
 * then points mimeapps.list at it.
 */
#include "shell/services/desktop_entry.hpp"

#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "shell/services/files.hpp"

namespace fs = std::filesystem;

namespace shell::services {
namespace {

// Characters that make an Exec argument need quotes.
bool needs_quotes(const std::string& arg) {
  // An empty argument has to be written as a pair of quotes, or it would vanish from the command
  // line.
  if (arg.empty()) return true;
  for (char c : arg)
    if (std::strchr(" \t\n\"'\\><~|&;$*?#()`", c)) return true;
  return false;
}

// Escapes in two layers, and the order matters: first the quoting of the Exec value, then the
// escapes of the file format, which double the backslashes added by the first. For example a$b
// becomes "a\$b" and then "a\\$b", while 50% needs no quotes and becomes 50%%.
std::string quote_arg(const std::string& arg) {
  std::string out;
  if (!needs_quotes(arg)) {
    out = arg;
  } else {
    out = "\"";
    for (char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  std::string escaped;  // field codes, then the desktop file's own string escapes
  for (char c : out) {
    if (c == '%') escaped += "%%";
    else if (c == '\\') escaped += "\\\\";
    else escaped += c;
  }
  return escaped;
}

struct KeyFileDeleter {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Sets the default handler of each scheme in mimeapps.list, keeping everything else in it.
Result<void> set_default_handlers(const std::string& desktop_id, const std::vector<std::string>& schemes) {
  const fs::path path = xdg_config_home() / "mimeapps.list";
  KeyFile kf(g_key_file_new());
  ReadResult existing = read_file(path);
  // Stops before anything is written, so a file that exists but cannot be read is not replaced by
  // a nearly empty one.
  if (!existing.error.empty()) return err("cannot read " + path.string() + ": " + existing.error);
  if (!existing.missing) {
    GError* e = nullptr;
    if (!g_key_file_load_from_data(kf.get(), existing.bytes.data(), existing.bytes.size(),
                                   GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS), &e)) {
      std::string m = e->message;
      g_error_free(e);
      return err("cannot parse " + path.string() + ": " + m);  // left as it is
    }
  }
  bool changed = false;
  for (const auto& scheme : schemes) {
    const std::string type = "x-scheme-handler/" + scheme;
    gchar* current = g_key_file_get_string(kf.get(), "Default Applications", type.c_str(), nullptr);
    // The lookup gives null when the type has no default yet, hence the check before comparing.
    bool ours = current && desktop_id == current;
    g_free(current);
    if (!ours) {
      g_key_file_set_string(kf.get(), "Default Applications", type.c_str(), desktop_id.c_str());
      changed = true;
    }
    gsize n = 0;
    // Without such a list the result is null and n stays 0, so the loops below do nothing and
    // g_strfreev accepts the null.
    gchar** added = g_key_file_get_string_list(kf.get(), "Added Associations", type.c_str(), &n, nullptr);
    bool listed = false;
    for (gsize i = 0; i < n; ++i) listed = listed || desktop_id == added[i];
    if (!listed) {
      // Puts this app's entry first and keeps the others in their order. The pointers are borrowed
      // from desktop_id and added, so added is freed only after the list has been set.
      std::vector<const gchar*> list{desktop_id.c_str()};
      for (gsize i = 0; i < n; ++i) list.push_back(added[i]);
      g_key_file_set_string_list(kf.get(), "Added Associations", type.c_str(), list.data(), list.size());
      changed = true;
    }
    g_strfreev(added);
  }
  // When both sections already name this app for every scheme, the file is not touched.
  if (!changed) return {};
  gsize len = 0;
  gchar* data = g_key_file_to_data(kf.get(), &len, nullptr);
  std::string bytes(data, len);
  g_free(data);
  return write_file_atomic(path, bytes, 0644);
}

}  // namespace

Result<std::string> desktop_exec(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) {
    // Entries are line based, so a line break in an argument would end the Exec value early and
    // start a new line of the entry.
    if (a.find_first_of("\n\r") != std::string::npos) return err("a line break cannot be part of a desktop entry: " + a);
    if (!out.empty()) out += ' ';
    out += quote_arg(a);
  }
  return out;
}

// ---------------------------------------------------------------- login item

XdgLoginItem::XdgLoginItem(std::string identifier, std::string name, std::string executable,
                           std::vector<std::string> args)
    : identifier_(std::move(identifier)), name_(std::move(name)), executable_(std::move(executable)), args_(std::move(args)) {}

fs::path XdgLoginItem::file() const { return xdg_config_home() / "autostart" / (identifier_ + ".desktop"); }

Result<void> XdgLoginItem::enable() {
  // Also catches the empty string that executable_path returns when it fails.
  if (executable_.empty() || executable_[0] != '/') return err("the executable's path is unknown");
  std::vector<std::string> argv{executable_};
  argv.insert(argv.end(), args_.begin(), args_.end());
  auto exec = desktop_exec(argv);
  if (!exec) return Error{exec.error()};
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + name_ + "\nExec=" + exec.value() +
                      "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return write_file_atomic(file(), entry, 0644);
}

Result<void> XdgLoginItem::disable() {
  // A file that is already gone counts as success, so disabling twice is fine.
  if (unlink(file().c_str()) != 0 && errno != ENOENT) {
    return err("cannot remove " + file().string() + ": " + std::strerror(errno));
  }
  return {};
}

// Looks only at whether the file exists, not at its content. A failed check goes into ec and is
// reported as false, not as an error.
Result<bool> XdgLoginItem::is_enabled() {
  std::error_code ec;
  return fs::exists(file(), ec);
}

// ---------------------------------------------------------------- URL scheme

Result<void> register_url_handler(const std::string& identifier, const std::string& name,
                                  const std::string& executable, const std::vector<std::string>& schemes) {
  if (executable.empty() || executable[0] != '/') return err("the executable's path is unknown");
  auto exec = desktop_exec({executable});
  if (!exec) return Error{exec.error()};
  std::string mime;
  // Each type ends with a semicolon, so the scheme "vantiro" gives "x-scheme-handler/vantiro;".
  for (const auto& s : schemes) mime += "x-scheme-handler/" + s + ";";
  // The %u is appended after desktop_exec has run, because quote_arg would turn it into a literal
  // %%u.
  std::string entry = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + name + "\nExec=" + exec.value() +
                      " %u\nTerminal=false\nMimeType=" + mime + "\n";
  const std::string desktop_id = identifier + ".desktop";
  const fs::path path = xdg_data_home() / "applications" / desktop_id;
  ReadResult current = read_file(path);
  // A read error leaves the bytes empty, which differs from the entry and so leads to a write as
  // well.
  if (current.missing || current.bytes != entry) {
    if (auto r = write_file_atomic(path, entry, 0644); !r) return r;
  }
  // Runs even if the entry was up to date, since the default handler may have been changed
  // separately.
  return set_default_handlers(desktop_id, schemes);
}

}  // namespace shell::services
