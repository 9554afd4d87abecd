#pragma once
// How the page scheme answers a request from the asset set.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.hpp"

namespace shell::core {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string served_path;  // the asset that answered ("/index.html" for the fallback)
  std::vector<uint8_t> body;
};

// The content type of a file, by its extension.
std::string content_type_for(std::string_view path);

// `path` is the request path, possibly with a query or fragment (ignored). Tried in
// order: the path, path + ".html", path + "/index.html", "/index.html"; an empty path
// or "/" is "/index.html". When none exists: 404 "asset not found: <path>".
AssetResponse serve_asset(const AssetSet* assets, std::string_view path);

}  // namespace shell::core
