#pragma once
// The application's compiled-in configuration: identity, the window "main", the plugin
// settings, the default icon, and the context the shell is built from.
#include <memory>

#include "shell/context.hpp"

namespace vantiro::config {

inline constexpr const char* kProductName = "Vantiro";
inline constexpr const char* kIdentifier = "com.vantiro.app";
inline constexpr const char* kShortName = "vantiro";
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kDeepLinkScheme = "vantiro";
inline constexpr const char* kDevServerUrl = "http://localhost:1420";

// Build settings (CMake cache variables).
const char* version();  // "0.8.3" unless the build sets another
const char* update_host();
const char* update_pubkey();

shell::Identity identity();
shell::WindowConfig main_window();
// {"deep-link": {"desktop": {"schemes": [...]}}, "updater": {"endpoints", "pubkey", "dialog"}}
shell::Json plugin_config();
// 32x32 RGBA, 4,096 bytes.
shell::RgbaImage default_icon();

// Composes constant values only: no I/O, no environment.
shell::AppContext build_app_context(std::shared_ptr<const shell::AssetSet> assets);

}  // namespace vantiro::config
