// The generated asset table against the page folder it was made from.
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "config/asset_table.hpp"
#include "config/assets.hpp"

namespace vantiro::config {
namespace {

namespace fs = std::filesystem;
// Folder of the page build. A file's path relative to it, with a slash in front, is its key in the
// asset set.
const fs::path kDist = VANTIRO_WEB_DIST;

std::string read_file(const fs::path& p) {
  // Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
  // string instead of raising an error.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A missing asset and an empty one both become an empty string, so a test that must tell them
// apart has to check the optional itself.
std::string as_string(const std::optional<std::vector<uint8_t>>& bytes) {
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Builds a quoted Content-Security-Policy hash source. The 32 digest bytes give 44 Base64
// characters, and with the 8 characters before them and the closing quote that makes the 53
// checked below.
std::string script_hash(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length macro counts the terminating zero, so the buffer can be joined on as a C string.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

class Assets : public ::testing::Test {
 protected:
  std::shared_ptr<const shell::AssetSet> assets = embedded_assets();
};

TEST_F(Assets, EveryFileOfThePageBuildRoundTrips) {
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kDist)) {
    std::string rel = fs::relative(entry.path(), kDist).generic_string();
    // rfind with position 0 is a prefix test, so it skips the folder entry itself and everything
    // below it.
    if (rel.rfind(".vite", 0) == 0) continue;  // the build manifest is not embedded
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string path = "/" + rel;
    EXPECT_EQ(as_string(assets->get(path)), read_file(entry.path())) << path;
  }
  // The loop finds files that the table lacks or holds wrongly; equal counts also rule out entries
  // that have no file behind them.
  EXPECT_EQ(assets->paths().size(), files);
}

TEST_F(Assets, LookupIsExactAndDecompressesAnew) {
  std::string index = read_file(kDist / "index.html");
  EXPECT_EQ(as_string(assets->get("/index.html")), index);
  auto a = assets->get("/index.html");
  auto b = assets->get("/index.html");
  ASSERT_TRUE(a && b);
  // Both results are alive here, so different addresses prove separate buffers and not one shared
  // copy.
  EXPECT_NE(a->data(), b->data());
  for (const char* miss : {"index.html", "/", "", "/INDEX.HTML", "/index.html/", "/index", "/widget/abc"})
    EXPECT_FALSE(assets->get(miss)) << miss;
}

TEST_F(Assets, PageShellNamesTheBundleAndHashesMatch) {
  std::string index = as_string(assets->get("/index.html"));
  std::smatch m;
  // The raw string needs its own delimiter because the pattern contains a parenthesis followed by
  // a quote, which would end a plain one.
  ASSERT_TRUE(std::regex_search(index, m, std::regex(R"re(<script type="module" crossorigin src="(/assets/[^"]+\.js)")re")));
  // Copied out because the stylesheet search below reuses the match object.
  const std::string bundle_path = m[1].str();
  std::string bundle = as_string(assets->get(bundle_path));
  ASSERT_FALSE(bundle.empty()) << m[1].str();
  std::regex css(R"re(<link rel="stylesheet" crossorigin href="(/assets/[^"]+\.css)")re");
  // A page without a stylesheet link is accepted, but a stylesheet it names must exist.
  if (std::regex_search(index, m, css)) {
    EXPECT_TRUE(assets->get(m[1].str())) << m[1].str();
  }

  std::vector<std::string> hashes = assets->script_hashes();
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0], script_hash(bundle));
  EXPECT_EQ(hashes[0].size(), 53u);
  // The deep-link chunk: one of the scripts the bundle loads, directly or through another chunk.
  std::regex chunk_ref(R"re("\./([^"/]+\.js)")re");
  // Chunks refer to each other as "./name.js", so the walk works on bare file names and puts the
  // folder back for each lookup.
  std::vector<std::string> pending{bundle_path.substr(std::string("/assets/").size())};
  std::set<std::string> seen(pending.begin(), pending.end());
  bool found = false;
  // Follows references from the bundle until a script has the second hash. The bundle itself is
  // tried first, and an empty list without a match means the hash belongs to no reachable script.
  while (!pending.empty() && !found) {
    std::string name = pending.back();
    pending.pop_back();
    auto data = assets->get("/assets/" + name);
    ASSERT_TRUE(data) << name;
    std::string text = as_string(data);
    found = hashes[1] == script_hash(text);
    // A name is queued only on its first insertion into the set, so chunks that import each other
    // can't keep the walk going forever.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), chunk_ref); it != std::sregex_iterator(); ++it)
      if (seen.insert((*it)[1].str()).second) pending.push_back((*it)[1].str());
  }
  EXPECT_TRUE(found) << "no chunk imported by the bundle has the second hash";
}

TEST(AssetTable, SortedForBisectionAndAlreadyCompressedFilesStored) {
  // Strictly less also rules out duplicate paths, which a plain sorted order would allow.
  for (size_t i = 1; i < kAssetTable.count; ++i)
    EXPECT_LT(std::string(kAssetTable.records[i - 1].path), std::string(kAssetTable.records[i].path));
  for (size_t i = 0; i < kAssetTable.count; ++i) {
    const AssetRecord& r = kAssetTable.records[i];
    std::string path = r.path;
    // For these small images the stored form is exactly 4 bytes longer than the file, so 1000
    // bytes are kept as 1004. The length test keeps the substr start from wrapping below zero.
    if (path.size() > 4 && path.substr(path.size() - 4) == ".png" && r.size < 65536) {
      EXPECT_EQ(r.stored_size, r.size + 4) << path;
    }
  }
}

}  // namespace
}  // namespace vantiro::config
