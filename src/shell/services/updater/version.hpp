#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre.release][+build]) and their precedence order.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::services::updater {

struct Version {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; empty: a release
  std::string text;              // as parsed, build metadata included
};

// None for anything that is not a semantic version (no leading "v", no leading zeros,
// numbers below 2^53, at most 128 characters).
std::optional<Version> parse_version(std::string_view text);

// Precedence: build metadata is ignored; a pre-release sorts below its release; numeric
// identifiers compare as numbers and below alphanumeric ones.
std::strong_ordering compare(const Version& a, const Version& b);
inline bool newer_than(const Version& a, const Version& b) { return compare(a, b) > 0; }

}  // namespace shell::services::updater
