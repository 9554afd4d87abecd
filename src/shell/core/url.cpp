/*
 * Tells page addresses apart by their scheme and origin, scanning the text without a full URL
 * parse. Resolving and origin extraction share one scheme test, and the own-page check compares a
 * lowercased origin for exact equality, so a longer host that merely starts with ours does not
 * match.
 */
#include "shell/core/url.hpp"

#include <algorithm>
#include <cctype>

#include "shell/shell.hpp"

namespace shell::core {

namespace {
bool has_scheme(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  // Every character before the first colon must fit: "about:blank" passes, "widget/a:b" fails on
  // the slash.
  return std::all_of(url.begin(), url.begin() + static_cast<long>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}
}  // namespace

std::string resolve_page_url(std::string_view url, std::string_view origin) {
  if (has_scheme(url)) return std::string(url);
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return std::string(origin) + "/" + std::string(url);
}

std::string origin_of(std::string_view uri) {
  auto sep = uri.find("://");
  // The colon is kept in the substring because has_scheme() looks for it.
  if (sep == std::string_view::npos || !has_scheme(uri.substr(0, sep + 1))) return {};
  auto end = uri.find_first_of("/?#", sep + 3);
  std::string origin(uri.substr(0, end));
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin;
}

bool is_own_page(std::string_view uri, bool dev_server) {
  const std::string origin = origin_of(uri);
  if (origin.empty()) return false;
  if (origin == kPageOrigin) return true;
  return dev_server && origin == kDevServerOrigin;
}

}  // namespace shell::core
