/*
 * Pins the settings built into the application: identity, main window, plugin settings, default
 * icon and the context that gathers them. Most expectations are literals, so a deliberate change
 * to a setting has to be made here as well. The updater key is checked by its structure, through
 * two rounds of Base64 decoding. The last test compares the assembled context with what the
 * separate functions return.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "config/app_config.hpp"
#include "config/assets.hpp"

namespace vantiro::config {
namespace {

std::string base64_decode(const std::string& text) {
  // Decoded data is never longer than its Base64 text, so this size is enough; the real length is
  // set after decoding.
  std::string out(text.size(), '\0');
  size_t len = 0;
  // No characters are set to be ignored, so even a line end makes decoding fail, and the caller
  // then gets an empty string.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.c_str(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  out.resize(len);
  return out;
}

TEST(Config, IdentityAndMainWindow) {
  shell::Identity id = identity();
  EXPECT_EQ(id.product_name, "Vantiro");
  EXPECT_EQ(id.version, "0.8.3");
  EXPECT_EQ(id.identifier, "com.vantiro.app");
  EXPECT_EQ(id.short_name, "vantiro");

  shell::WindowConfig w = main_window();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Vantiro");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 800);
  EXPECT_EQ(w.min_height, 560);
  EXPECT_FALSE(w.max_width || w.max_height || w.position);
  EXPECT_TRUE(w.content_protected);
  // Everything else keeps the shell's defaults.
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations && w.visible && w.focused);
  EXPECT_FALSE(w.transparent || w.always_on_top || w.skip_taskbar || w.visible_on_all_workspaces);
}

TEST(Config, PluginSettings) {
  shell::Json p = plugin_config();
  EXPECT_EQ(p["deep-link"], shell::Json::parse(R"({"desktop":{"schemes":["vantiro"]}})"));
  EXPECT_EQ(p["updater"]["endpoints"], shell::Json::array({std::string(update_host()) + "/desktop/latest.json"}));
  EXPECT_EQ(p["updater"]["dialog"], false);
  EXPECT_EQ(p.size(), 2u);

  // The key: Base64 of a comment line and a key line ("Ed", 8-byte id, 32-byte Ed25519 key).
  std::string file = base64_decode(p["updater"]["pubkey"].get<std::string>());
  size_t nl = file.find('\n');
  ASSERT_NE(nl, std::string::npos);
  EXPECT_EQ(file.rfind("untrusted comment: ", 0), 0u);
  std::string key_line = file.substr(nl + 1);
  // The final line end has to go first, because the decoder would refuse it.
  if (!key_line.empty() && key_line.back() == '\n') key_line.pop_back();
  std::string key = base64_decode(key_line);
  // 2 bytes of "Ed", 8 of id and 32 of key make 42.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(Config, DefaultIcon) {
  shell::RgbaImage icon = default_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 by 32 pixels at 4 bytes each, with alpha as the last byte of a pixel.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // A round mark: transparent corners, opaque centre.
  EXPECT_EQ(icon.rgba[3], 0);
  // Row 16, column 4 is pixel 516, so its alpha is byte 2067.
  EXPECT_EQ(icon.rgba[(16 * 32 + 4) * 4 + 3], 255);
}

TEST(Config, ContextCarriesEverything) {
  std::shared_ptr<const shell::AssetSet> assets = embedded_assets();
  shell::AppContext ctx = build_app_context(assets);
  EXPECT_EQ(ctx.identity.version, "0.8.3");
  ASSERT_EQ(ctx.windows.size(), 1u);
  EXPECT_EQ(ctx.windows[0].label, "main");
  EXPECT_EQ(ctx.plugins, plugin_config());
  EXPECT_EQ(ctx.dev_url, "http://localhost:1420");
  EXPECT_EQ(ctx.default_icon.rgba, default_icon().rgba);
  EXPECT_EQ(ctx.assets, assets);  // stored unchanged
}

}  // namespace
}  // namespace vantiro::config
