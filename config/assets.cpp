/*
 * Serves the compiled-in page files by path. A lookup finds the record by binary search and
 * decompresses it into a new buffer owned by the caller. The factory functions wrap a table in a
 * shared set that refers to the table without copying it.
 */
#include "config/assets.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <brotli/decode.h>

namespace vantiro::config {
namespace {

class TableAssets final : public shell::AssetSet {
 public:
  explicit TableAssets(const AssetTable& table) : table_(table) {}

  std::optional<std::vector<uint8_t>> get(const std::string& path) const override {
    const AssetRecord* end = table_.records + table_.count;
    // Correct only while the records are sorted in strcmp order. The result is the first path not
    // less than the requested one, so a missing path lands on its successor or on end, and the
    // equality check below is needed.
    const AssetRecord* it = std::lower_bound(table_.records, end, path, [](const AssetRecord& r, const std::string& p) {
      return std::strcmp(r.path, p.c_str()) < 0;
    });
    if (it == end || path != it->path) return std::nullopt;
    std::vector<uint8_t> out(it->size);
    // Passes the buffer's capacity in and brings the number of bytes written back; a stream that
    // yields fewer than the recorded size is refused like a corrupt one.
    size_t out_size = out.size();
    // An empty file still needs a valid pointer for the decoder.
    uint8_t scratch = 0;
    BrotliDecoderResult r = BrotliDecoderDecompress(it->stored_size, it->data, &out_size, out.empty() ? &scratch : out.data());
    if (r != BROTLI_DECODER_RESULT_SUCCESS || out_size != it->size) {
      std::fprintf(stderr, "[assets] %s: stored data does not decompress\n", it->path);
      return std::nullopt;
    }
    return out;
  }

  std::vector<std::string> paths() const override {
    std::vector<std::string> out;
    out.reserve(table_.count);
    for (size_t i = 0; i < table_.count; ++i) out.emplace_back(table_.records[i].path);
    return out;
  }

  std::vector<std::string> script_hashes() const override {
    return std::vector<std::string>(table_.script_hashes, table_.script_hashes + table_.script_hash_count);
  }

 private:
  const AssetTable& table_;
};

}  // namespace

std::shared_ptr<const shell::AssetSet> make_asset_set(const AssetTable& table) {
  return std::make_shared<TableAssets>(table);
}

std::shared_ptr<const shell::AssetSet> embedded_assets() { return make_asset_set(kAssetTable); }

}  // namespace vantiro::config
