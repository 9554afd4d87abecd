/* The reference of the benchmarks: a bare GTK window with one WebKit view showing a page from a
 * folder, on the same scheme and origin as the application (vtr://app), 1200x800 unless told.
 *   bare_webview <folder> [--automation] [--size WxH]
 * With --automation it lets WebKitWebDriver attach (WEBKIT_INSPECTOR_SERVER). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* Points at argv[1], set once in main before the first load; read_asset puts it in front of each
   requested path. */
static const char* dist_dir;
/* Shared so that the automation callback can hand back the view built in main; it is set before
   gtk_main runs any callback. */
static WebKitWebView* view;

/* Goes by the text from the last dot in the whole path, matched by case: "/app.min.js" yields
   ".js", while "/v1.2/page" yields ".2/page" and falls through to the binary type. */
static const char* content_type(const char* path) {
  const char* dot = strrchr(path, '.');
  if (!dot) return "application/octet-stream";
  if (!strcmp(dot, ".html")) return "text/html; charset=utf-8";
  if (!strcmp(dot, ".js")) return "text/javascript; charset=utf-8";
  if (!strcmp(dot, ".css")) return "text/css; charset=utf-8";
  if (!strcmp(dot, ".svg")) return "image/svg+xml";
  if (!strcmp(dot, ".png")) return "image/png";
  if (!strcmp(dot, ".json")) return "application/json";
  return "application/octet-stream";
}

/* On success the caller owns *data and must g_free it, while *served is the path argument itself,
   not a copy, so that string must live as long as *served is used. The regular-file test makes a
   directory count as a miss, which lets the caller go on to its index.html. */
static gboolean read_asset(const char* path, gchar** data, gsize* len, const char** served) {
  gchar* file = g_build_filename(dist_dir, path, NULL);
  gboolean ok = g_file_test(file, G_FILE_TEST_IS_REGULAR) && g_file_get_contents(file, data, len, NULL);
  g_free(file);
  if (ok) *served = path;
  return ok;
}

/* The same fallback order as the application: path, path.html, path/index.html, index.html. */
static void on_scheme(WebKitURISchemeRequest* req, gpointer user_data) {
  const char* path = webkit_uri_scheme_request_get_path(req);
  if (!path || !*path || !strcmp(path, "/")) path = "/index.html";
  gchar* with_html = g_strconcat(path, ".html", NULL);
  gchar* with_index = g_strconcat(path, "/index.html", NULL);
  gchar* data = NULL;
  gsize len = 0;
  const char* served = NULL;
  /* Evaluation stops at the first hit. For "/about" with only about/index.html on disk, the first
     two tries miss and served names the third, so the type comes from ".html" and not from the
     bare request path. A missing "/x.js" ends up as index.html, sent as HTML. */
  if (read_asset(path, &data, &len, &served) || read_asset(with_html, &data, &len, &served) ||
      read_asset(with_index, &data, &len, &served) || read_asset("/index.html", &data, &len, &served)) {
    /* The stream takes over data and releases it with g_free, so it must not be freed here. The
       response keeps its own reference to the stream; the two unrefs below drop only the local
       ones. */
    GInputStream* s = g_memory_input_stream_new_from_data(data, len, g_free);
    WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(s, len);
    webkit_uri_scheme_response_set_content_type(r, content_type(served));
    webkit_uri_scheme_request_finish_with_response(req, r);
    g_object_unref(r);
    g_object_unref(s);
  } else {
    /* Reached only when the folder's index.html cannot be read either. */
    GError* e = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path);
    webkit_uri_scheme_request_finish_error(req, e);
    g_error_free(e);
  }
  /* Freed only now because served may point into either string while the response is being built. */
  g_free(with_html);
  g_free(with_index);
}

/* The application's rule: where GL runs on the CPU (no GPU render node, or told to render in
 * software), pages are drawn without compositing. */
static gboolean gl_runs_in_software(void) {
  const char* s = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  /* Unset, empty and "0" all fall through to the device check; another value settles the answer at
     once. */
  if (s && *s && strcmp(s, "0")) return TRUE;
  GDir* dri = g_dir_open("/dev/dri", 0, NULL);
  if (!dri) return TRUE;
  gboolean render_node = FALSE;
  const char* name;
  while ((name = g_dir_read_name(dri))) render_node = render_node || g_str_has_prefix(name, "renderD");
  g_dir_close(dri);
  /* Only "renderD" entries count, so a directory holding just "card0" still means software
     rendering. */
  return !render_node;
}

/* Returns the window's existing view rather than a new one, so the driver controls the page that
   is on screen. */
static WebKitWebView* on_create_web_view(WebKitAutomationSession* s, gpointer user_data) { return view; }

static void on_automation_started(WebKitWebContext* ctx, WebKitAutomationSession* s, gpointer user_data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-webview");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(s, info);
  webkit_application_info_unref(info);
  g_signal_connect(s, "create-web-view", G_CALLBACK(on_create_web_view), NULL);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: %s <folder> [--automation] [--size WxH]\n", argv[0]);
    return 2;
  }
  dist_dir = argv[1];
  gboolean automation = FALSE;
  int width = 1200, height = 800;
  for (int i = 2; i < argc; i++) {
    if (!strcmp(argv[i], "--automation")) {
      automation = TRUE;
    } else if (!strcmp(argv[i], "--size") && i + 1 < argc && sscanf(argv[i + 1], "%dx%d", &width, &height) == 2 &&
               width > 0 && height > 0) {
      /* Steps over the WxH value just parsed by the condition; otherwise the next round would
         reject "1024x768" as an unknown argument. */
      i++;
    } else {
      g_printerr("%s: unknown or malformed argument %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  /* Comes after the argument check, so a usage error is reported even without a display. */
  gtk_init(&argc, &argv);

  WebKitWebContext* ctx = webkit_web_context_new();
  /* Registered on the context the view is created with, and before the load below, which already
     needs the handler. */
  webkit_web_context_register_uri_scheme(ctx, "vtr", on_scheme, NULL, NULL);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
  webkit_security_manager_register_uri_scheme_as_secure(sm, "vtr");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "vtr");
  if (automation) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), NULL);
  }

  /* Both properties can be set only at construction, hence g_object_new with the context and the
     automation flag together. */
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "is-controlled-by-automation",
                                      automation, NULL));
  if (gl_runs_in_software())
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  /* Loading is asynchronous: the scheme requests are answered once gtk_main is running. */
  webkit_web_view_load_uri(view, "vtr://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
