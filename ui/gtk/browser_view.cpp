// The WebKit view of a browser box, set up as the program's definitions ask (text size step,
// pages from the cache first, no dialogs of the browser's own) and what a user of a video site
// expects (pop-ups from clicks in the same box, full screen, recovery from a crashed page).

#include "ui/gtk/browser_view.h"

#include <webkit2/webkit2.h>

#include <string>

namespace tembrix::gtk {
namespace {

std::string UserDirectory(const char* base) {
  return std::string(base) + "/tembrix/browser";
}

// One web context for the program: a persistent cache and cookie store, so sites open from the
// disk cache first and logins survive restarts; pages run in WebKit's sandbox.
WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", UserDirectory(g_get_user_data_dir()).c_str(), "base-cache-directory",
        UserDirectory(g_get_user_cache_dir()).c_str(), nullptr);
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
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

// Set on a view from the reload after a crash until a page has loaded.
constexpr char kReloaded[] = "tembrix-reloaded";

// A crashed page is loaded again once; a page that crashes again right away stays down.
void RecoverFromCrash(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (g_object_get_data(G_OBJECT(view), kReloaded)) return;
  g_object_set_data(G_OBJECT(view), kReloaded, GINT_TO_POINTER(TRUE));
  webkit_web_view_reload(view);
}

void ForgetCrash(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) g_object_set_data(G_OBJECT(view), kReloaded, nullptr);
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

GtkWidget* MakeView(const BrowserSettings& policy, bool acceleratedCompositing) {
  WebKitWebContext* context = SharedContext();
  // The cache model is the context's: the box made last sets it.
  webkit_web_context_set_cache_model(context, policy.cacheFirst
                                                  ? WEBKIT_CACHE_MODEL_WEB_BROWSER
                                                  : WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_zoom_text_only(settings, TRUE);
  webkit_settings_set_default_charset(settings, policy.defaultEncoding.c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  if (!acceleratedCompositing) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_web_view_set_zoom_level(view, policy.textZoom);

  if (policy.silent) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(AnswerDialogSilently), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(DenyPermission), nullptr);
    g_signal_connect(view, "authenticate", G_CALLBACK(CancelAuthentication), nullptr);
  }
  g_signal_connect(view, "create", G_CALLBACK(OpenPopUpInPlace), nullptr);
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
