// The WebKit view of a browser box, set up as the program's definitions ask (text size step,
// pages from the cache first, no dialogs of the browser's own) and as a user of a video site
// expects: ads and pop-unders blocked (content_filters.h), pop-ups from clicks in the same box,
// full screen, players that start (media.h), recovery from pages that cannot go on (recovery.h).

#include "browser/web_view.h"

#include <malloc.h>
#include <webkit2/webkit2.h>

#include "browser/content_filters.h"
#include "browser/media.h"
#include "browser/memory_watch.h"
#include "browser/recovery.h"
#include "browser/screen_keeper.h"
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
    webkit_web_view_load_request(view, webkit_navigation_action_get_request(action));
  }
  return nullptr;
}

// A view's first address waits for what must come before it: the blank page that starts the web
// process ahead of it (a load started on top of that page can be overtaken by it, leaving the box
// blank), and the content filters, so that the first page has its ads blocked too. It waits for
// filters loaded from the store (milliseconds), not for a compile: that takes seconds, and comes
// only after the lists have changed.
constexpr char kAwaited[] = "tembrix-awaited";  // how many of those are still to come
constexpr char kWaitingAddress[] = "tembrix-waiting-address";
constexpr char kWarmingUp[] = "tembrix-warming-up";

int Awaited(gpointer view) {
  return GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), kAwaited));
}

void Await(gpointer view) {
  g_object_set_data(G_OBJECT(view), kAwaited, GINT_TO_POINTER(Awaited(view) + 1));
}

void Arrived(WebKitWebView* view) {
  const int left = Awaited(view) - 1;
  g_object_set_data(G_OBJECT(view), kAwaited, GINT_TO_POINTER(left));
  if (left > 0) return;
  g_autofree auto* waiting =
      static_cast<gchar*>(g_object_steal_data(G_OBJECT(view), kWaitingAddress));
  if (waiting) webkit_web_view_load_uri(view, waiting);
}

void WarmedUp(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED && g_object_steal_data(G_OBJECT(view), kWarmingUp)) {
    Arrived(view);
  }
}

// Start-up is over once the first page the user asked for has loaded: fonts, styles, the
// engine, its context and the filters are in place, and much of what getting there took is free
// again. The free pages then go back to the system rather than stay with the process for its run
// (about 3 MiB of the UI process's heap).
void TrimAfterFirstPage(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  static bool trimmed = false;
  if (event != WEBKIT_LOAD_FINISHED || trimmed || g_object_get_data(G_OBJECT(view), kWarmingUp)) {
    return;
  }
  trimmed = true;
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer) -> gboolean {
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

}  // namespace

GtkWidget* MakeView(const BrowserSettings& policy, const EngineChoices& engine) {
  WebKitWebContext* context = SharedContext();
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
  RecoverFromCrashes(view);
  // Before WarmedUp, which ends the warm-up that this one passes over.
  g_signal_connect(view, "load-changed", G_CALLBACK(TrimAfterFirstPage), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(WarmedUp), nullptr);
  WatchForHangs(view);
  KeepScreenOnWhileWatched(view);
  WatchViewMemory(view);
  Await(view);
  FilterView(view, Arrived);
  return GTK_WIDGET(view);
}

void WarmUp(GtkWidget* view) {
  Await(view);
  g_object_set_data(G_OBJECT(view), kWarmingUp, GINT_TO_POINTER(TRUE));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
}

void Load(GtkWidget* view, const char* address) {
  if (Awaited(view) > 0) {
    g_object_set_data_full(G_OBJECT(view), kWaitingAddress, g_strdup(address), g_free);
    return;
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
}

void Reload(GtkWidget* view) {
  webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
}

}  // namespace tembrix::browser
