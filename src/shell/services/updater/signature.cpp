/*
 * Checks a signature in two steps, first over the data and then over that signature joined to the
 * comment, and returns the comment only when both hold. parse_public_key supplies the key.
 * trusted_fields splits a comment without checking where it came from, so it belongs after
 * verify_signature. The one state kept between calls is the result of starting libsodium.
 */
#include "shell/services/updater/signature.hpp"

#include <sodium.h>

#include <cctype>
#include <cstring>
#include <vector>

namespace shell::services::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr size_t kMaxCommentLength = 1024;

bool init_sodium() {
  // The static runs sodium_init once, even when several threads arrive together. A result of 1
  // means it was started already, so only negative values are failures.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// Splits into lines (LF or CRLF); a final line feed ends the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. Empty text gives no lines,
  // while a blank line counts as one and so upsets the exact line counts the callers require.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

}  // namespace

std::string base64_decode_strict(std::string_view text, bool* ok) {
  *ok = false;
  if (!init_sodium()) return {};
  // Room for the largest possible result: 100 characters get 78 bytes, enough for the 74 that a
  // signature line decodes to.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  // No characters are set to be ignored, so a space or line break stops the decoding. That can
  // still count as success, with end left at the stopping place, so end is compared with the end
  // of the text.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return {};
  out.resize(len);
  *ok = true;
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  std::string file(text);
  // Text that does not start with the comment line is taken as the Base64 form of the whole file.
  // The decoded copy stays in file because the lines below are views into it.
  if (file.rfind(kUntrusted, 0) != 0) {
    bool ok = false;
    file = base64_decode_strict(text, &ok);
    if (!ok) return err("the update public key is not valid Base64");
  }
  auto lines = lines_of(file);
  if (lines.size() != 2 || lines[0].rfind(kUntrusted, 0) != 0) return err("the update public key is not a public-key file");
  bool ok = false;
  std::string raw = base64_decode_strict(lines[1], &ok);
  if (!ok || raw.size() != 42 || raw.compare(0, 2, "Ed") != 0) return err("the update public key is not an Ed25519 key");
  PublicKey key;
  // The size check above makes these offsets valid: the key id fills bytes 2 to 9 and the key
  // bytes 10 to 41.
  std::memcpy(key.key_id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

Result<std::string> verify_signature(const PublicKey& key, std::string_view signature, std::string_view data) {
  if (!init_sodium()) return err("the signature library could not start");
  auto lines = lines_of(signature);
  if (lines.size() != 4 || lines[0].rfind(kUntrusted, 0) != 0 || lines[2].rfind(kTrusted, 0) != 0)
    return err("the update signature is malformed");
  bool ok = false;
  std::string sig = base64_decode_strict(lines[1], &ok);
  // 74 is 2 letters, 8 bytes of key id and 64 of signature; the fixed offsets below depend on it.
  if (!ok || sig.size() != 74) return err("the update signature is malformed");
  std::string global = base64_decode_strict(lines[3], &ok);
  if (!ok || global.size() != 64) return err("the update signature is malformed");
  std::string_view comment = lines[2].substr(kTrusted.size());
  if (comment.size() > kMaxCommentLength) return err("the update signature is malformed");

  const bool prehashed = sig.compare(0, 2, "ED") == 0;
  if (!prehashed && sig.compare(0, 2, "Ed") != 0) return err("the update signature uses an unknown algorithm");
  // The id proves nothing by itself; it gives a clearer message before the signature check
  // decides.
  if (std::memcmp(sig.data() + 2, key.key_id.data(), 8) != 0) return err("the update was signed with another key");

  const auto* sig_bytes = reinterpret_cast<const unsigned char*>(sig.data() + 10);
  int verified;
  if (prehashed) {
    // In this form the 64-byte digest is the message that was signed, so it is passed in place of
    // the data.
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig_bytes, digest, sizeof digest, key.key.data());
  } else {
    verified = crypto_sign_verify_detached(sig_bytes, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                           key.key.data());
  }
  if (verified != 0) return err("the update signature does not match the package");

  // Joins the bare signature, without letters and key id, to the comment without its prefix. A
  // comment moved over from another signature fails here.
  std::string signed_comment(sig.data() + 10, 64);
  signed_comment.append(comment);
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global.data()),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.key.data()) != 0)
    return err("the update signature's trusted comment was altered");
  return std::string(comment);
}

std::map<std::string, std::string> trusted_fields(std::string_view comment) {
  std::map<std::string, std::string> out;
  while (!comment.empty()) {
    size_t tab = comment.find('\t');
    std::string_view field = comment.substr(0, tab);
    // Splits at the first colon, so "file:a:b" gives file the value "a:b". When a name is
    // repeated, emplace keeps the first value.
    if (size_t colon = field.find(':'); colon != std::string_view::npos)
      out.emplace(std::string(field.substr(0, colon)), std::string(field.substr(colon + 1)));
    if (tab == std::string_view::npos) break;
    comment.remove_prefix(tab + 1);
  }
  return out;
}

}  // namespace shell::services::updater
