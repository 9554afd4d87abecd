#pragma once
// Streaming UTF-8 decoding with replacement, and the Unicode white-space test.
#include <cstdint>
#include <string>
#include <string_view>

namespace vantiro::text {

// Decodes bytes that arrive in pieces. Each invalid sequence becomes U+FFFD (one per maximal
// invalid subpart); a sequence cut at the end of a piece is completed by the next piece.
class Utf8Decoder {
 public:
  // Appends the valid UTF-8 text of `bytes` to `out`.
  void decode(std::string_view bytes, std::string& out);
  // Bytes of an unfinished sequence held for the next piece.
  bool pending() const { return needed_ != 0; }

 private:
  uint32_t code_point_ = 0;
  int needed_ = 0;
  int seen_ = 0;
  uint8_t lower_ = 0x80;
  uint8_t upper_ = 0xBF;
};

// Appends code point `cp` as UTF-8.
void append_utf8(std::string& out, uint32_t cp);

// Reads the code point at `pos` of valid UTF-8 text and its length in bytes.
uint32_t code_point_at(std::string_view text, size_t pos, size_t& length);

// The White_Space property of the Unicode character database.
bool is_unicode_space(uint32_t cp);

// `text` (valid UTF-8) without its leading white space.
std::string_view trim_leading_space(std::string_view text);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace vantiro::text
