#pragma once
// The asset set served by the shell's custom scheme.
#include <memory>

#include "config/asset_table.hpp"
#include "shell/context.hpp"

namespace vantiro::config {

// An asset set over `table`, which must outlive it. Every lookup decompresses anew.
std::shared_ptr<const shell::AssetSet> make_asset_set(const AssetTable& table);

// The page build compiled into the executable.
std::shared_ptr<const shell::AssetSet> embedded_assets();

}  // namespace vantiro::config
