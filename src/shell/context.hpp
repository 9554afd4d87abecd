#pragma once
// What the shell is built from: the compiled-in configuration, assets and grant table.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace shell {

// The compiled-in page files, looked up by path ("/index.html").
class AssetSet {
 public:
  virtual ~AssetSet() = default;
  // Decompressed whole into a new buffer on every call; none when no asset has that path.
  virtual std::optional<std::vector<uint8_t>> get(const std::string& path) const = 0;
  virtual std::vector<std::string> paths() const = 0;
  virtual std::vector<std::string> script_hashes() const = 0;  // "'sha256-…'"
};

// Resolved page permissions for the shell's own "plugin:" commands.
struct Grant {
  std::string command;  // "plugin:window|set_size"
  std::vector<std::string> windows;  // "main" first when both
};

struct UrlPattern {
  std::string url;  // "https://*"
};

struct Permissions {
  std::vector<Grant> grants;            // ascending byte order of `command`
  std::vector<UrlPattern> opener_allow;  // opener's global scope
  bool granted(const std::string& command, const std::string& window_label) const;
  bool opener_allows(const std::string& url) const;
};

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string short_name;
};

struct AppContext {
  Identity identity;
  std::vector<WindowConfig> windows;
  Json plugins = Json::object();  // "deep-link", "updater", ...
  std::string dev_url;            // used only by development builds
  RgbaImage default_icon;
  Permissions permissions;
  std::shared_ptr<const AssetSet> assets;
};

}  // namespace shell
