// The WebKit view of a browser box, set up as the program's definitions ask (text size step,
// pages from the cache first, no dialogs of the browser's own) and as a user of a video site
// expects: ads and pop-unders blocked (content_filters.h), pop-ups from clicks in the same box,
// full screen, players that start (media.h), a browser's keys, find bar and downloads
// (browser_habits.h, find_bar.h, downloads.h), and the state that the view keeps
// (view_state.h): recovery from pages that cannot go on, hangs watched for, the screen kept on.
//
// The box holds the view in a frame, an overlay whose one child is the view, with the find bar
// and the notice of downloads over the page; the module's operations take that frame.

#include "browser/web_view.h"

#include <webkit2/webkit2.h>

#include "browser/browser_habits.h"
#include "browser/downloads.h"
#include "browser/media.h"
#include "browser/view_state.h"
#include "browser/web_context.h"

namespace tembrix::browser {
namespace {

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
    ViewState::Of(view).navigations().programLoads();
    webkit_web_view_load_request(view, webkit_navigation_action_get_request(action));
  }
  return nullptr;
}

WebKitWebView* ViewIn(GtkWidget* frame) {
  return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(frame)));
}

// A blank page as an empty document, which the view's history does not keep: the program's own
// blank pages (the one that starts the web process, an empty address) are no pages the user went
// to, and Back on the first page the user asked for has nothing to go back to.
void ShowBlankPage(WebKitWebView* view) {
  webkit_web_view_load_html(view, "", nullptr);
}

}  // namespace

GtkWidget* MakeView(const BrowserSettings& policy, const EngineChoices& engine) {
  WebKitWebContext* context = TheWebContext();
  // The cache model is the context's: the box made last sets it.
  webkit_web_context_set_cache_model(context, policy.cacheFirst
                                                  ? WEBKIT_CACHE_MODEL_WEB_BROWSER
                                                  : WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "website-policies",
                                   MediaPlaybackPolicies(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_zoom_text_only(settings, TRUE);
  webkit_settings_set_default_charset(settings, policy.defaultEncoding.c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_fullscreen(settings, TRUE);
  if (!engine.acceleratedCompositing) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_web_view_set_zoom_level(view, policy.textZoom);
  ConfigureMediaPlayback(view, engine);

  if (policy.silent) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(AnswerDialogSilently), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(DenyPermission), nullptr);
    g_signal_connect(view, "authenticate", G_CALLBACK(CancelAuthentication), nullptr);
  }
  g_signal_connect(view, "create", G_CALLBACK(OpenPopUpInPlace), nullptr);
  TeachBrowserHabits(view);
  SaveDownloadsOf(view);

  GtkWidget* frame = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(frame), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  ViewState& state = ViewState::Attach(view, GTK_OVERLAY(frame), policy.textZoom);
  if (FilterStore* filters = ContentFilters(); filters && filters->filterView(view)) state.await();
  return frame;
}

void WarmUp(GtkWidget* frame) {
  ViewState::Of(ViewIn(frame)).warmingUp();
  ShowBlankPage(ViewIn(frame));
}

void WhenReady(GtkWidget* frame, void (*ready)(void* data), void* data) {
  ViewState::Of(ViewIn(frame)).whenReady(ready, data);
}

void Load(GtkWidget* frame, const char* address) {
  WebKitWebView* view = ViewIn(frame);
  if (g_strcmp0(address, "about:blank") == 0) return ShowBlankPage(view);
  ViewState::Of(view).navigations().programLoads();
  webkit_web_view_load_uri(view, address);
}

void Reload(GtkWidget* frame) {
  webkit_web_view_reload(ViewIn(frame));
}

}  // namespace tembrix::browser
