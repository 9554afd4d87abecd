#pragma once
// Ed25519 signatures in the minisign format, checked with libsodium.
//
// Public-key file: "untrusted comment: …" line, then Base64 of "Ed" + 8-byte key id + 32-byte key.
// Signature file: "untrusted comment: …", Base64 of "ED" (BLAKE2b-512 of the file signed) or
// "Ed" (the file itself signed) + key id + 64-byte signature, "trusted comment: …", and Base64
// of the 64-byte signature over the first signature followed by the trusted comment's text.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell::services::updater {

struct PublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

// `text` is the key file itself, or its Base64 form (the configuration holds that).
Result<PublicKey> parse_public_key(std::string_view text);

// Verifies `signature` (the signature file's text) over `data` with `key`; answers the
// trusted comment. Errors are plain sentences for the page.
Result<std::string> verify_signature(const PublicKey& key, std::string_view signature, std::string_view data);

// "k1:v1\tk2:v2" -> {k1: v1, k2: v2}; fields without a colon are skipped.
std::map<std::string, std::string> trusted_fields(std::string_view comment);

std::string base64_decode_strict(std::string_view text, bool* ok);

}  // namespace shell::services::updater
