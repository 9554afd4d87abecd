// Loaded into each web process: answers the UI process's messages to a page.
//   "shell:collect-garbage"  the page's script engine runs a full collection now
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>

namespace {

using Collect = void (*)(JSContextRef);

// The engine's synchronous full collection where its library exports it; else the public call,
// which only counts the heap as abandoned and so brings the next full collection forward.
Collect full_collection() {
  static const Collect collect = [] {
    void* sync = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
    return sync ? reinterpret_cast<Collect>(sync) : &JSGarbageCollect;
  }();
  return collect;
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (std::strcmp(webkit_user_message_get_name(message), "shell:collect-garbage") != 0) return FALSE;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) full_collection()(context);
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
