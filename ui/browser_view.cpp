// The WebKit view of a browser box, set up as the program's definitions ask (text size step,
// pages from the cache first, no dialogs of the browser's own) and what a user of a video site
// expects (pop-ups from clicks in the same box, full screen, recovery from a crashed page).

#include "ui/browser_view.h"

#include <epoxy/gl.h>
#include <webkit2/webkit2.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "ui/compositing.h"

namespace tembrix::gtk {
namespace {

// Text-only zoom for the five size steps, "最小" to "最大"; step 2 is the page's own size.
constexpr std::array<double, 5> kTextZoom{0.75, 0.875, 1.0, 1.25, 1.5};

std::string UserDirectory(const char* base) {
  return std::string(base) + "/tembrix/browser";
}

// The renderer of an OpenGL context on the display, as GL_RENDERER names it; nothing when the
// display offers no OpenGL.
std::optional<std::string> DisplayGlRenderer() {
  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_TOPLEVEL;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.width = attributes.height = 1;
  GdkWindow* window = gdk_window_new(nullptr, &attributes, 0);
  GdkGLContext* context = gdk_window_create_gl_context(window, nullptr);
  std::optional<std::string> renderer;
  if (context && gdk_gl_context_realize(context, nullptr)) {
    gdk_gl_context_make_current(context);
    if (const GLubyte* name = glGetString(GL_RENDERER)) {
      renderer = reinterpret_cast<const char*>(name);
    }
    gdk_gl_context_clear_current();
  }
  if (context) g_object_unref(context);
  gdk_window_destroy(window);
  return renderer;
}

// Decided once for the run: the display does not change its GL under a running program.
bool AcceleratedCompositing() {
  static const bool accelerated =
      UseAcceleratedCompositing(std::getenv("TEMBRIX_COMPOSITING"), DisplayGlRenderer);
  return accelerated;
}

// One web context for the program: a persistent cache and cookie store, so sites open from the
// disk cache first and logins survive restarts; pages run in WebKit's sandbox.
WebKitWebContext* SharedContext(bool offline) {
  static WebKitWebContext* context = [offline] {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", UserDirectory(g_get_user_data_dir()).c_str(), "base-cache-directory",
        UserDirectory(g_get_user_cache_dir()).c_str(), nullptr);
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_cache_model(
        made, offline ? WEBKIT_CACHE_MODEL_WEB_BROWSER : WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_sandbox_enabled(made, TRUE);
    const std::string cookies = UserDirectory(g_get_user_data_dir()) + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(made),
                                                 cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return made;
  }();
  return context;
}

// Silent: every page dialog is answered as if dismissed, without being shown. A page that asks
// before it is left is left: the user asked to go elsewhere.
gboolean AnswerDialogSilently(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
    default:
      break;  // an alert needs no answer; a prompt left unanswered is cancelled
  }
  return TRUE;
}

gboolean DenyPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

gboolean CancelAuthentication(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
  webkit_authentication_request_cancel(request);
  return TRUE;
}

// A page cannot open windows by itself; a window that the user's click opens is shown here.
GtkWidget* OpenPopUpInPlace(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  if (webkit_navigation_action_is_user_gesture(action)) {
    webkit_web_view_load_request(view, webkit_navigation_action_get_request(action));
  }
  return nullptr;
}

// A crashed page is loaded again once; a page that crashes again right away stays down.
void RecoverFromCrash(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* reloaded = static_cast<bool*>(g_object_get_data(G_OBJECT(view), "tembrix-reloaded"));
  if (*reloaded) return;
  *reloaded = true;
  webkit_web_view_reload(view);
}

void ForgetCrash(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) {
    *static_cast<bool*>(g_object_get_data(G_OBJECT(view), "tembrix-reloaded")) = false;
  }
}

// A blank page starts the web process ahead of the first address. An address given while that
// page is still loading waits until it is done: a load started on top of it can be overtaken by
// it, leaving the box blank.
constexpr char kWaitingAddress[] = "tembrix-waiting-address";

void WarmUp(GtkWidget* view) {
  g_object_set_data_full(G_OBJECT(view), kWaitingAddress, g_strdup(""), g_free);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
}

void Load(GtkWidget* view, const char* address) {
  if (g_object_get_data(G_OBJECT(view), kWaitingAddress)) {
    g_object_set_data_full(G_OBJECT(view), kWaitingAddress, g_strdup(address), g_free);
    return;
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
}

void LoadWaitingAddress(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* waiting = static_cast<gchar*>(g_object_steal_data(G_OBJECT(view), kWaitingAddress));
  if (waiting && *waiting) webkit_web_view_load_uri(view, waiting);
  g_free(waiting);
}

GtkWidget* MakeView(const BrowserViewSettings& box) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(box.offline), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_zoom_text_only(settings, TRUE);
  // A page that names no encoding is read in the program's code page, as its users' systems
  // read it.
  webkit_settings_set_default_charset(settings, "GBK");
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  if (!AcceleratedCompositing()) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_web_view_set_zoom_level(view, kTextZoom.at(box.fontSize));

  if (box.silent) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(AnswerDialogSilently), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(DenyPermission), nullptr);
    g_signal_connect(view, "authenticate", G_CALLBACK(CancelAuthentication), nullptr);
  }
  g_signal_connect(view, "create", G_CALLBACK(OpenPopUpInPlace), nullptr);
  g_object_set_data_full(G_OBJECT(view), "tembrix-reloaded", new bool(false),
                         [](gpointer flag) { delete static_cast<bool*>(flag); });
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(RecoverFromCrash), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(ForgetCrash), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(LoadWaitingAddress), nullptr);
  return GTK_WIDGET(view);
}

void Reload(GtkWidget* view) {
  webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
}

constexpr BrowserViewModule kModule{MakeView, WarmUp, Load, Reload};

}  // namespace
}  // namespace tembrix::gtk

extern "C" __attribute__((visibility("default"))) const tembrix::gtk::BrowserViewModule*
tembrix_browser_view_module() {
  return &tembrix::gtk::kModule;
}
