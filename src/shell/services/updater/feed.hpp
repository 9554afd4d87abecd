#pragma once
// The update feed: one JSON document naming the newest version and, per platform, its package.
//
//   {"version": "0.9.0", "notes": "…", "date": "2026-12-16T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://…/vantiro-0.9.0-linux-x86_64.tar.gz",
//                                   "signature": "<the package's signature file, as text>"}}}
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"
#include "shell/shell.hpp"
#include "shell/services/updater/version.hpp"

namespace shell::services::updater {

// This build's platform key ("linux-x86_64").
const char* platform_key();

struct FeedOffer {
  Version version;
  std::string notes;  // may be empty
  std::string date;   // may be empty
  std::string url;
  std::string signature;
  std::string file_name;  // the last segment of the url's path
  Json raw;
};

// None when the feed's version is not above `running`; an error for a feed that is not JSON,
// lacks a member, has a member of the wrong type or names no package for this platform.
Result<std::optional<FeedOffer>> read_feed(std::string_view body, const Version& running);

}  // namespace shell::services::updater
