#pragma once
// Page addresses: resolving window URLs and telling our own pages from others.
#include <string>
#include <string_view>

namespace shell::core {

// "index.html", "/widget/abc" -> "<origin>/index.html", "<origin>/widget/abc";
// an address with a scheme is kept as it is.
std::string resolve_page_url(std::string_view url, std::string_view origin);

// The origin ("scheme://host[:port]") of an absolute address; empty when it has none.
std::string origin_of(std::string_view uri);

// True for addresses of our page origin (and of the development server when `dev_server`).
bool is_own_page(std::string_view uri, bool dev_server);

}  // namespace shell::core
