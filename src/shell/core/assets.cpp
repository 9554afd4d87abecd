/*
 * Turns a request path into an asset body, a status and a content type. serve_asset strips the
 * query or fragment, tries a short list of candidate paths in the asset set, and passes the one
 * that matched to content_type_for, so the type follows the asset served, not the path asked for.
 * Nothing is kept between calls.
 */
#include "shell/core/assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace shell::core {

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  auto slash = path.rfind('/');
  // Only the last path segment is searched for a dot: "/v1.2/readme" has no extension and becomes
  // application/octet-stream.
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string ext(name.substr(dot));
  // The lambda takes unsigned char because tolower is undefined for negative char values.
  // "LOGO.PNG" matches ".png".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [e, type] : kTypes)
    if (e == ext) return std::string(type);
  return "application/octet-stream";
}

AssetResponse serve_asset(const AssetSet* assets, std::string_view raw) {
  std::string path(raw.substr(0, raw.find_first_of("?#")));
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');

  if (assets) {
    // A trailing slash is not doubled: "/docs" gives "/docs/index.html" and so does "/docs/".
    const std::string dir_index = path + (path.back() == '/' ? "index.html" : "/index.html");
    const std::string candidates[] = {path, path + ".html", dir_index, "/index.html"};
    for (const auto& c : candidates) {
      if (auto bytes = assets->get(c)) {
        // A missing "/app.js" answered by the fallback is therefore sent as text/html with status
        // 200.
        return AssetResponse{200, content_type_for(c), c, std::move(*bytes)};
      }
    }
  }
  // Reached when the set is null or lacks even "/index.html".
  std::string text = "asset not found: " + path;
  return AssetResponse{404, "text/plain; charset=utf-8", {}, std::vector<uint8_t>(text.begin(), text.end())};
}

}  // namespace shell::core
