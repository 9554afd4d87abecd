/*
 * Decodes UTF-8 that arrives in arbitrary pieces and offers helpers for the resulting text.
 * Utf8Decoder keeps an unfinished sequence between calls and writes U+FFFD for malformed input, so
 * its output is well formed and never ends inside a character. code_point_at and
 * trim_leading_space rely on such text and do not validate it again.
 */
#include "lib/sse/utf8.hpp"

namespace vantiro::text {

namespace {
constexpr uint32_t kReplacement = 0xFFFD;
}

// Picks the shortest form: U+20AC is below 0x10000 and becomes E2 82 AC. The value is not checked,
// so callers must pass no surrogate and nothing above U+10FFFF.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A sequence cut by the chunk's end stays in the members. E2 82 leaves code_point_ at 0x82 with
// one byte to come; AC in the next call gives (0x82 << 6) | 0x2C = 0x20AC. Until then nothing is
// written for it.
void Utf8Decoder::decode(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (needed_ == 0) {
      // Copy a run of ASCII at once: the common case.
      if (b < 0x80) {
        size_t j = i + 1;
        while (j < bytes.size() && static_cast<uint8_t>(bytes[j]) < 0x80) ++j;
        out.append(bytes.data() + i, j - i);
        i = j;
        continue;
      }
      // C0 and C1 are left out because they could only start overlong forms.
      if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 1;
        code_point_ = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower_ = 0xA0;  // no overlong forms
        if (b == 0xED) upper_ = 0x9F;  // no surrogates
        needed_ = 2;
        code_point_ = b & 0x0F;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower_ = 0x90;
        if (b == 0xF4) upper_ = 0x8F;  // nothing above U+10FFFF
        needed_ = 3;
        code_point_ = b & 0x07;
      } else {
        // A stray continuation byte, C0, C1 or F5 and above: each gives its own replacement
        // character.
        append_utf8(out, kReplacement);
      }
      ++i;
      continue;
    }
    // The byte is not consumed, so E2 41 yields U+FFFD and then "A" instead of swallowing the
    // letter.
    if (b < lower_ || b > upper_) {
      // The sequence so far is one invalid subpart; this byte starts afresh.
      needed_ = seen_ = 0;
      code_point_ = 0;
      lower_ = 0x80;
      upper_ = 0xBF;
      append_utf8(out, kReplacement);
      continue;
    }
    // The narrowed range after E0, ED, F0 or F4 applies to the second byte only.
    lower_ = 0x80;
    upper_ = 0xBF;
    code_point_ = (code_point_ << 6) | (b & 0x3F);
    ++i;
    if (++seen_ == needed_) {
      append_utf8(out, code_point_);
      needed_ = seen_ = 0;
      code_point_ = 0;
    }
  }
}

// Needs pos inside the text and at the start of a character; continuation bytes are not checked.
// length receives the bytes to step over.
uint32_t code_point_at(std::string_view text, size_t pos, size_t& length) {
  const auto b = static_cast<uint8_t>(text[pos]);
  if (b < 0x80) {
    length = 1;
    return b;
  }
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
  // further bytes.
  uint32_t cp = b & (0x3F >> extra);
  if (pos + extra >= text.size()) {
    length = 1;  // cut sequence: treat the lead byte alone
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<uint8_t>(text[pos + k]) & 0x3F);
  length = static_cast<size_t>(extra) + 1;
  return cp;
}

// Takes code points, not bytes: 0x85 and 0xA0 also occur as continuation bytes inside other
// characters.
bool is_unicode_space(uint32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

// Removes the whole run of spaces and returns a view into the same storage; text of spaces only
// gives an empty view. A space followed by U+3000 advances pos by 1 and then 3.
std::string_view trim_leading_space(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = 1;
    if (!is_unicode_space(code_point_at(text, pos, length))) break;
    pos += length;
  }
  return text.substr(pos);
}

bool is_valid_utf8(std::string_view bytes) {
  Utf8Decoder decoder;
  std::string out;
  decoder.decode(bytes, out);
  // Malformed input comes out changed by its replacements, while a genuine U+FFFD in the input is
  // reproduced and counts as valid. Empty input is valid.
  return !decoder.pending() && out == bytes;
}

}  // namespace vantiro::text
