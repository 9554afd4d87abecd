// Loaded into each web process. It carries the page bridge between the page script and the UI
// process, and answers the UI process's messages to a page (see messages.hpp).
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <initializer_list>

#include "shell/gtk/web_process/messages.hpp"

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

// The global the page script takes (and deletes) before any other script of the document runs.
constexpr char kNativeGlobal[] = "__vtrNative";
constexpr char kListenerKey[] = "vantiro-bridge-listener";
constexpr char kUnanswered[] = "the shell did not answer";

void collect(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(page);
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) full_collection(context);
}

void call_with_text(JSCValue* function, const char* text) {
  if (JSCValue* result = jsc_value_function_call(function, G_TYPE_STRING, text, G_TYPE_NONE)) g_object_unref(result);
}

// One call of the page waiting for its answer.
struct PendingCall {
  JSCValue* resolve;
  JSCValue* reject;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<PendingCall*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  const char* text = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)
                         ? g_variant_get_string(parameters, nullptr)
                         : nullptr;
  if (reply && text && std::strcmp(webkit_user_message_get_name(reply), shell::gtk::page_messages::kReply) == 0)
    call_with_text(call->resolve, text);
  else
    call_with_text(call->reject, text ? text : kUnanswered);
  if (reply) g_object_unref(reply);
  g_clear_error(&error);
  g_object_unref(call->resolve);
  g_object_unref(call->reject);
  delete call;
}

// post(text, resolve, reject): sends the text to the UI process; its answer settles the call.
void native_post(JSCValue* text, JSCValue* resolve, JSCValue* reject, gpointer page_ref) {
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(static_cast<GWeakRef*>(page_ref)));
  char* utf8 = jsc_value_is_string(text) ? jsc_value_to_string(text) : nullptr;
  if (!page || !utf8 || !g_utf8_validate(utf8, -1, nullptr)) {
    call_with_text(reject, !page ? kUnanswered : "the message is not text");
    g_free(utf8);
    if (page) g_object_unref(page);
    return;
  }
  auto* call = new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(shell::gtk::page_messages::kInvoke, g_variant_new_take_string(utf8)),
                                       nullptr, on_reply, call);
  g_object_unref(page);
}

// listen(fn): fn(batch) receives each delivery of events to this document.
void native_listen(JSCValue* listener, gpointer page_ref) {
  auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(static_cast<GWeakRef*>(page_ref)));
  if (!page) return;
  if (jsc_value_is_function(listener))
    g_object_set_data_full(G_OBJECT(page), kListenerKey, g_object_ref(listener), g_object_unref);
  g_object_unref(page);
}

GWeakRef* new_page_ref(WebKitWebPage* page) {
  auto* ref = g_new0(GWeakRef, 1);
  g_weak_ref_init(ref, page);
  return ref;
}

void free_page_ref(gpointer ref) {
  g_weak_ref_clear(static_cast<GWeakRef*>(ref));
  g_free(ref);
}

// Each new document of a main frame gets the bridge's native end; subframes get nothing.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data(G_OBJECT(page), kListenerKey, nullptr);  // the last document's listener
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* native = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* post = jsc_value_new_function(context, "post", G_CALLBACK(native_post), new_page_ref(page), free_page_ref,
                                          G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* listen = jsc_value_new_function(context, "listen", G_CALLBACK(native_listen), new_page_ref(page),
                                            free_page_ref, G_TYPE_NONE, 1, JSC_TYPE_VALUE);
  jsc_value_object_set_property(native, "post", post);
  jsc_value_object_set_property(native, "listen", listen);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kNativeGlobal, JSC_VALUE_PROPERTY_CONFIGURABLE, native);
  g_object_unref(global);
  g_object_unref(listen);
  g_object_unref(post);
  g_object_unref(native);
  g_object_unref(context);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (std::strcmp(name, shell::gtk::page_messages::kDeliver) == 0) {
    auto* listener = static_cast<JSCValue*>(g_object_get_data(G_OBJECT(page), kListenerKey));
    if (listener && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
      call_with_text(listener, g_variant_get_string(parameters, nullptr));
    return TRUE;
  }
  if (std::strcmp(name, shell::gtk::page_messages::kCollectGarbage) != 0) return FALSE;
  const bool all = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(parameters);
  if (all && handler && release)
    release(handler(), true, true);
  else
    collect(page);
  return TRUE;
}

// The pages are interface code that runs all day and mostly waits. The optimizing tiers below
// the top one run it fast enough, and the top tier's compiler and its code take MiBs. Code is
// compiled later than the engine's defaults: what runs once at start or once a second while
// idle stays in the lower tiers, while the transcript's hot paths still get there within a few
// chunks. A heap of a few MiB is marked and compiled for by two threads as fast as by eight.
void tune_script_engine() {
  struct IntOption {
    const char* name;
    int value;
  };
  struct UintOption {
    const char* name;
    unsigned value;
  };
  bool all = jsc_options_set_boolean(JSC_OPTIONS_USE_FTL, FALSE);
  for (const IntOption& o : {IntOption{"thresholdForJITAfterWarmUp", 2000}, IntOption{"thresholdForJITSoon", 500},
                             IntOption{"thresholdForOptimizeAfterWarmUp", 10000},
                             IntOption{"thresholdForOptimizeAfterLongWarmUp", 10000},
                             IntOption{"thresholdForOptimizeSoon", 10000}})
    all = jsc_options_set_int(o.name, o.value) && all;
  for (const UintOption& o : {UintOption{"numberOfGCMarkers", 2}, UintOption{"numberOfDFGCompilerThreads", 1},
                              UintOption{"numberOfBaselineCompilerThreads", 1}})
    all = jsc_options_set_uint(o.name, o.value) && all;
  if (!all) g_warning("vantiro web extension: some of the script engine's settings were refused");
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  if (!handler || !release)
    g_warning("vantiro web extension: the engine exports no memory release; pages only run full collections");
  tune_script_engine();
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
