/*
 * Turns the text of the update feed into an offer for this platform, or into nothing when its
 * version is not newer than the running one. read_feed compares versions first, so the other
 * members of a feed that offers nothing new are not examined. After that the first missing or
 * malformed required member ends the reading with an error, and a returned offer has passed every
 * check. The signature is tested here only for its type and length.
 */
#include "shell/services/updater/feed.hpp"

namespace shell::services::updater {
namespace {

constexpr size_t kMaxSignature = 4096;
constexpr size_t kMaxUrl = 4096;

bool is_http_url(const std::string& url) {
  return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

// The last path segment, without query or fragment; empty when there is none.
std::string file_name_of(const std::string& url) {
  // Needs a url containing "//", which read_feed ensures by calling is_http_url first. After the
  // scheme, host/a/b.tgz?x=1 is cut to host/a/b.tgz, then /a/b.tgz, then b.tgz.
  std::string path = url.substr(url.find("//") + 2);
  path = path.substr(0, path.find_first_of("?#"));
  size_t slash = path.find('/');
  // Without this, a url with no path would give its host as the file name.
  if (slash == std::string::npos) return {};
  path = path.substr(slash);
  return path.substr(path.rfind('/') + 1);
}

const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace

const char* platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

Result<std::optional<FeedOffer>> read_feed(std::string_view body, const Version& running) {
  // With exceptions switched off, malformed text gives a discarded value, tested next.
  Json feed = Json::parse(body, nullptr, false);
  if (feed.is_discarded() || !feed.is_object()) return err("the update feed is not a JSON object");
  const Json* version = member(feed, "version");
  if (!version || !version->is_string()) return err("the update feed has no version");
  auto parsed = parse_version(version->get<std::string>());
  if (!parsed) return err("the update feed's version is not a semantic version");
  if (!newer_than(*parsed, running)) return std::optional<FeedOffer>{};

  FeedOffer offer;
  offer.version = std::move(*parsed);
  // Both members are optional: absent or null leaves the text empty, while another type fails the
  // feed.
  for (auto [key, out] : {std::pair{"notes", &offer.notes}, std::pair{"date", &offer.date}}) {
    const Json* v = member(feed, key);
    if (v && !v->is_null() && !v->is_string()) return err(std::string("the update feed's ") + key + " is not text");
    if (v && v->is_string()) *out = v->get<std::string>();
  }
  const Json* platforms = member(feed, "platforms");
  if (!platforms || !platforms->is_object()) return err("the update feed has no platforms");
  const Json* mine = member(*platforms, platform_key());
  if (!mine || !mine->is_object()) return err(std::string("the update feed has no package for ") + platform_key());
  const Json* url = member(*mine, "url");
  const Json* signature = member(*mine, "signature");
  if (!url || !url->is_string() || !signature || !signature->is_string())
    return err("the update feed's package lacks its url or signature");
  offer.url = url->get<std::string>();
  offer.signature = signature->get<std::string>();
  if (!is_http_url(offer.url) || offer.url.size() > kMaxUrl) return err("the update feed's package url is not an HTTP address");
  offer.file_name = file_name_of(offer.url);
  // The two dot names stand for directories and cannot name a package file.
  if (offer.file_name.empty() || offer.file_name == "." || offer.file_name == "..")
    return err("the update feed's package url names no file");
  if (offer.signature.size() > kMaxSignature) return err("the update signature is malformed");
  // Moved last, since the member pointers above point into feed.
  offer.raw = std::move(feed);
  return std::optional<FeedOffer>{std::move(offer)};
}

}  // namespace shell::services::updater
