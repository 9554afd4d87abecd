/*
 * Turns native values into the text a page's script reads, and page text back into JSON.
 * bridge_user_script writes a window's settings, with the key from make_page_keys, into the
 * compiled-in script. Events pass through event_message and then event_batches, which joins the
 * finished texts without parsing them again. Results of calls go out through reply_value or
 * reply_error, and arguments come in through read_arguments. Nothing here keeps state between
 * calls.
 */
#include "shell/gtk/page_script.hpp"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace shell::gtk {

namespace {
std::string random_hex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  size_t got = 0;
  while (got < bytes) {
    // A call may fill less than asked, so got marks where the next one continues.
    ssize_t n = getrandom(buf.data() + got, bytes - got, 0);
    if (n <= 0) {
      std::fprintf(stderr, "[shell] no random bytes for the page key\n");
      std::abort();
    }
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : buf) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}
}  // namespace

PageKeys make_page_keys() { return PageKeys{random_hex(16)}; }

// Keeps the text on one line; invalid UTF-8 becomes U+FFFD instead of making dump throw.
std::string js_literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

// page_script.js, compiled in (page_script_source.cpp is generated at build time).
extern const char kBridgeScriptSource[];

std::string bridge_user_script(const std::string& label, const PageKeys& keys,
                               const std::vector<std::string>& origins, bool transparent) {
  static constexpr std::string_view kPlaceholder = "VTR_BRIDGE_CONFIG";
  const Json config = {{"label", label},
                       {"origins", origins},
                       {"key", keys.invoke_key},
                       {"transparent", transparent},
                       {"dragAttribute", kDragRegionAttribute}};
  std::string source = kBridgeScriptSource;
  // The last occurrence is the call's argument; the first is the comment naming it.
  const size_t at = source.rfind(kPlaceholder);
  if (at == std::string::npos) {
    std::fprintf(stderr, "[shell] the bridge's page script has no place for its settings\n");
    std::abort();
  }
  source.replace(at, kPlaceholder.size(), js_literal(config));
  return source;
}

std::string event_message(const std::string& event, const Json& payload) {
  return Json::array({event, payload}).dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::vector<std::string> event_batches(const std::vector<const std::string*>& messages) {
  std::vector<std::string> batches;
  std::string batch;
  auto flush = [&] {
    if (batch.empty()) return;
    batch += ']';
    batches.push_back(std::move(batch));
    // A moved-from string has unspecified contents, and an empty batch is what tells the loop to
    // open a new array.
    batch.clear();
  };
  for (const std::string* m : messages) {
    // The 1 is the comma. With two messages of 600000 bytes, the second would bring the batch to
    // 1200002, over 1048576, so the first is flushed alone.
    if (!batch.empty() && batch.size() + 1 + m->size() > kMaxDeliveryBytes) flush();
    batch += batch.empty() ? '[' : ',';
    batch += *m;
  }
  flush();
  return batches;
}

std::string reply_value(const Json& value) { return "{\"ok\":" + js_literal(value) + "}"; }

std::string reply_error(const std::string& text) { return js_literal(Json{{"error", text}}); }

Result<Json> read_arguments(const std::string& text) {
  // Checked before parsing: deeper values would exhaust the stack of whoever walks them.
  int depth = 0;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped character too, so an escaped quote does not end the string and brackets
      // after it stay uncounted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxArgumentDepth)
        return err("they are nested more than " + std::to_string(kMaxArgumentDepth) + " levels deep");
    } else if (c == ']' || c == '}') {
      // Surplus closers can take this below zero; the parser rejects such text.
      --depth;
    }
  }
  try {
    return Json::parse(text);
  } catch (const Json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at ...: <reason>"
    std::string what = e.what();
    if (auto dash = what.rfind(" - "); dash != std::string::npos) what.erase(0, dash + 3);
    return err(what);
  }
}

}  // namespace shell::gtk
