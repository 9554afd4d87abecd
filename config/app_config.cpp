/*
 * Builds the shell's context from values fixed at compile time: constants from the header, build
 * macros for the version and update settings, and icon bytes included as an array.
 * build_app_context gathers the results of the other functions and adds the permissions and the
 * caller's asset set.
 */
#include "config/app_config.hpp"

#include "config/permissions.hpp"

namespace vantiro::config {
namespace {

const uint8_t kDefaultIcon[] = {
#include "config/default_icon.inc"
};
// default_icon states 32 by 32 by hand, so icon data of another length than 4,096 bytes must stop
// the build.
static_assert(sizeof kDefaultIcon == 32 * 32 * 4);

}  // namespace

const char* version() { return VANTIRO_VERSION; }
const char* update_host() { return VANTIRO_UPDATE_HOST; }
const char* update_pubkey() { return VANTIRO_UPDATE_PUBKEY; }

shell::Identity identity() { return {kProductName, version(), kIdentifier, kShortName}; }

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = kMainWindowLabel;
  w.title = kProductName;
  w.url = "index.html";
  w.width = 1200;
  w.height = 800;
  w.min_width = 800;
  w.min_height = 560;
  w.content_protected = true;
  return w;
}

// The update host is joined to the path as it stands, so it has to carry its scheme and no
// trailing slash.
shell::Json plugin_config() {
  return {
      {"deep-link", {{"desktop", {{"schemes", {kDeepLinkScheme}}}}}},
      {"updater",
       {{"endpoints", {std::string(update_host()) + "/desktop/latest.json"}},
        {"pubkey", update_pubkey()},
        {"dialog", false}}},
  };
}

shell::RgbaImage default_icon() { return {32, 32, std::vector<uint8_t>(std::begin(kDefaultIcon), std::end(kDefaultIcon))}; }

shell::AppContext build_app_context(std::shared_ptr<const shell::AssetSet> assets) {
  shell::AppContext ctx;
  ctx.identity = identity();
  ctx.windows = {main_window()};
  ctx.plugins = plugin_config();
  ctx.dev_url = kDevServerUrl;
  ctx.default_icon = default_icon();
  ctx.permissions = build_permissions();
  ctx.assets = std::move(assets);
  return ctx;
}

}  // namespace vantiro::config
