/*
 * Parses semantic versions and orders them by precedence. parse_version cuts the build and
 * pre-release parts off the end before it reads the three numbers, and gives no version for text
 * that breaks a rule. compare looks only at the parsed fields and relies on what the parser
 * refused, such as leading zeros.
 */
#include "shell/services/updater/version.hpp"

#include <algorithm>

namespace shell::services::updater {
namespace {

constexpr size_t kMaxLength = 128;
constexpr uint64_t kMaxNumber = (uint64_t{1} << 53) - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }

std::optional<uint64_t> number(std::string_view s) {
  // 16 digits reach at most 9999999999999999, which fits in 64 bits, so the sum cannot overflow
  // before it is held against kMaxNumber, 9007199254740991.
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0') || s.size() > 16) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) n = n * 10 + uint64_t(c - '0');
  if (n > kMaxNumber) return std::nullopt;
  return n;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-].
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool numeric_no_leading_zero) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty part also covers a leading, trailing or doubled dot, and an empty text as in
    // "1.0.0-".
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_ident_char)) return std::nullopt;
    if (numeric_no_leading_zero && all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  if (text.empty() || text.size() > kMaxLength) return std::nullopt;
  Version v;
  v.text = std::string(text);
  std::string_view rest = text;
  // Cut off first because it may hold hyphens: "1.2.0-rc.1+b-7" must split at the hyphen before
  // rc. The build part lives on only in text, so compare ignores it.
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    if (!identifiers(rest.substr(plus + 1), false)) return std::nullopt;
    rest = rest.substr(0, plus);
  }
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = identifiers(rest.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    auto n = number(rest.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view{};
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // true orders above false, so 1.2.0 without a pre-release part comes after 1.2.0-rc.1.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  for (size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
    const std::string& x = a.pre[i];
    const std::string& y = b.pre[i];
    bool xn = all_digits(x), yn = all_digits(y);
    std::strong_ordering c = std::strong_ordering::equal;
    // Without leading zeros the longer number is the larger, so 9 comes before 10 by length alone,
    // and numbers too long for 64 bits still compare correctly.
    if (xn && yn) c = x.size() != y.size() ? x.size() <=> y.size() : x.compare(y) <=> 0;
    else if (xn != yn) c = xn ? std::strong_ordering::less : std::strong_ordering::greater;
    else c = x.compare(y) <=> 0;
    if (c != 0) return c;
  }
  // All shared parts are equal, so the longer list wins: rc comes before rc.1.
  return a.pre.size() <=> b.pre.size();
}

}  // namespace shell::services::updater
