// Loaded into each web process: answers the UI process's messages to a page.
//   "shell:collect-garbage" (b all)  the page's script engine runs a full collection now; with
//                                    `all` the process releases memory as under critical pressure
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

using Collect = void (*)(JSContextRef);
using Handler = void* (*)();
using Release = void (*)(void* handler, bool critical, bool synchronous);

// The engine's synchronous full collection where its library exports it; else the public call,
// which only counts the heap as abandoned and so brings the next full collection forward.
const Collect full_collection = [] {
  void* sync = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
  return sync ? reinterpret_cast<Collect>(sync) : &JSGarbageCollect;
}();

// What the process does under critical memory pressure, synchronously: it empties the engine's
// caches, drops all compiled code, runs a full collection and returns free allocator and C heap
// pages to the system. The code is compiled anew as it runs, slower for a while.
const auto handler = reinterpret_cast<Handler>(dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler9singletonEv"));
const auto release = reinterpret_cast<Release>(
    dlsym(RTLD_DEFAULT, "_ZN3WTF21MemoryPressureHandler13releaseMemoryENS_8CriticalENS_11SynchronousE"));

void collect(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) full_collection(context);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), "shell:collect-garbage") != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  const bool all = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(parameters);
  if (all && handler && release)
    release(handler(), true, true);
  else
    collect(page);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  if (!handler || !release)
    g_warning("vantiro web extension: the engine exports no memory release; pages only run full collections");
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
