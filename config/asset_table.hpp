#pragma once
// The compiled-in page files as the embedder generates them (tools/embed/embed.mjs).
#include <cstddef>

namespace vantiro::config {

struct AssetRecord {
  const char* path;           // "/index.html"
  const unsigned char* data;  // one brotli stream of the whole file
  std::size_t stored_size;
  std::size_t size;  // decompressed
};

struct AssetTable {
  const AssetRecord* records;  // ascending byte order of `path`
  std::size_t count;
  const char* const* script_hashes;  // bundle, then the deep-link chunk
  std::size_t script_hash_count;
};

// Generated from the page build.
extern const AssetTable kAssetTable;

}  // namespace vantiro::config
