#include "shell/gtk/page_script.hpp"

#include <sys/random.h>

#include <cstdio>
#include <cstdlib>

namespace shell::gtk {

namespace {
std::string random_hex(size_t bytes) {
  std::vector<unsigned char> buf(bytes);
  size_t got = 0;
  while (got < bytes) {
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

PageKeys make_page_keys() { return PageKeys{random_hex(16), "vtr-event-" + random_hex(12)}; }

std::string js_literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string bridge_user_script(const std::string& label, const PageKeys& keys,
                               const std::vector<std::string>& origins, bool transparent) {
  Json allowed = origins;
  std::string s;
  s += "(() => {\n";
  s += "  'use strict';\n";
  s += "  const allowed = " + js_literal(allowed) + ";\n";
  s += "  if (window.top !== window || !allowed.includes(location.origin)) return;\n";
  s += "  const handlers = window.webkit && window.webkit.messageHandlers;\n";
  s += "  const handler = handlers && handlers[" + js_literal(kMessageHandler) + "];\n";
  s += "  if (!handler) return;\n";
  s += "  const key = " + js_literal(keys.invoke_key) + ";\n";
  s += "  const post = handler.postMessage.bind(handler);\n";
  s += "  const parse = JSON.parse;\n";
  s += "  const isArray = Array.isArray;\n";
  s += "  const sinks = [];\n";
  // Each delivery is an array of [event, payload], dispatched in order.
  s += "  document.addEventListener(" + js_literal(keys.event_channel) + ", (e) => {\n";
  s += "    let batch;\n";
  s += "    try { batch = parse(e.detail); } catch (_) { return; }\n";
  s += "    if (!isArray(batch)) return;\n";
  s += "    for (let i = 0; i < batch.length; i++) {\n";
  s += "      const m = batch[i];\n";
  s += "      if (!isArray(m)) continue;\n";
  s += "      const current = sinks.slice();\n";
  s += "      for (let k = 0; k < current.length; k++) {\n";
  s += "        try { current[k](m[0], m[1]); } catch (err) { console.error(err); }\n";
  s += "      }\n";
  s += "    }\n";
  s += "  });\n";
  // The drag region: a primary press on an element that carries the attribute itself starts a
  // native move drag (a double click does not maximise). Presses stopped on the way do not.
  s += "  const dragAttribute = " + js_literal(kDragRegionAttribute) + ";\n";
  s += "  document.addEventListener('mousedown', (e) => {\n";
  s += "    const t = e.target;\n";
  s += "    if (e.button !== 0 || !t || typeof t.hasAttribute !== 'function' || !t.hasAttribute(dragAttribute)) return;\n";
  s += "    e.preventDefault();\n";
  s += "    post({ key, cmd: 'plugin:window|start_dragging', args: null }).catch(() => {});\n";
  s += "  });\n";
  s += "  const transport = Object.freeze({\n";
  s += "    label: " + js_literal(label) + ",\n";
  s += std::string("    transparent: ") + (transparent ? "true" : "false") + ",\n";
  s += "    invoke(cmd, args) {\n";
  s += "      return post({ key, cmd: String(cmd), args: args === undefined ? null : args }).then(\n";
  s += "        (reply) => parse(reply),\n";
  s += "        (err) => { throw err && typeof err.message === 'string' ? err.message : String(err); });\n";
  s += "    },\n";
  s += "    onEvent(sink) { if (typeof sink === 'function') sinks.push(sink); },\n";
  s += "  });\n";
  s += "  Object.defineProperty(window, '__vtrShell', { value: transport, configurable: true });\n";
  s += "})();\n";
  return s;
}

std::string event_message(const std::string& event, const Json& payload) {
  return Json::array({event, payload}).dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::vector<std::string> event_delivery_scripts(const PageKeys& keys, const std::vector<const std::string*>& messages) {
  const std::string head = "document.dispatchEvent(new CustomEvent(" + js_literal(keys.event_channel) + ", {detail: ";
  std::vector<std::string> scripts;
  std::string batch;
  auto flush = [&] {
    if (batch.empty()) return;
    batch += ']';
    scripts.push_back(head + js_literal(batch) + "}));");
    batch.clear();
  };
  for (const std::string* m : messages) {
    if (!batch.empty() && batch.size() + 1 + m->size() > kMaxDeliveryBytes) flush();
    batch += batch.empty() ? '[' : ',';
    batch += *m;
  }
  flush();
  return scripts;
}

}  // namespace shell::gtk
