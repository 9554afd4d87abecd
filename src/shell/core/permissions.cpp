// Matching of the grant table and the opener's allow list.
#include <algorithm>

#include "shell/context.hpp"

namespace shell {
namespace {

// `pattern` with '*' matching any run of characters (none included); all else literal.
bool glob_match(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool Permissions::granted(const std::string& command, const std::string& window_label) const {
  for (const Grant& g : grants) {
    if (g.command != command) continue;
    return std::find(g.windows.begin(), g.windows.end(), window_label) != g.windows.end();
  }
  return false;
}

bool Permissions::opener_allows(const std::string& url) const {
  return std::any_of(opener_allow.begin(), opener_allow.end(),
                     [&](const UrlPattern& p) { return glob_match(p.url, url); });
}

}  // namespace shell
