// The compiled-in page as the shell's scheme serves it: every fallback ends at the page shell.
#include <gtest/gtest.h>

#include "config/assets.hpp"
#include "shell/core/assets.hpp"

namespace vantiro {
namespace {

std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(PageScheme, PathsThatNameNoAssetGetThePageShell) {
  auto assets = config::embedded_assets();
  // Read straight from the asset set, so the served bodies are compared with the stored page and
  // not with another served answer.
  const std::string index = text(*assets->get("/index.html"));
  // Mixes the page's own name, client-side routes, folder names, a missing extension, queries and
  // a fragment. Each must answer 200, not 404, so that the page can resolve the route itself.
  for (const char* path : {"", "/", "/index.html", "/index", "/index.html?x=1#y", "/widget/abc", "/live/abc?t=1",
                           "/logos/vantiro-white", "/assets", "/assets/"}) {
    shell::core::AssetResponse r = shell::core::serve_asset(assets.get(), path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.served_path, "/index.html") << path;
    EXPECT_EQ(r.content_type, "text/html; charset=utf-8") << path;
    EXPECT_EQ(text(r.body), index) << path;
  }
}

TEST(PageScheme, EveryAssetIsServedAsItselfWithItsType) {
  auto assets = config::embedded_assets();
  for (const std::string& path : assets->paths()) {
    // The added query must be dropped before the lookup, or the path would match no asset and fall
    // back to the page shell.
    shell::core::AssetResponse r = shell::core::serve_asset(assets.get(), path + "?v=1");
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.served_path, path);
    EXPECT_EQ(r.body, *assets->get(path)) << path;
    // The generic type would mean that a file's extension has no content type of its own.
    EXPECT_NE(r.content_type, "application/octet-stream") << path;
  }
}

}  // namespace
}  // namespace vantiro
