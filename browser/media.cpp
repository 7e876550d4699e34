#include "browser/media.h"

#include "browser/page_scripts.h"
#include "browser/view_state.h"

namespace tembrix::browser {
namespace {

// What the program's scripts in a page tell its view: "active" (videos started, sought or waited)
// or "failed start".
constexpr char kMediaMessages[] = "tembrixMedia";

void HearMediaMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer view) {
  g_autofree gchar* what = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
  if (g_strcmp0(what, "failed start") == 0) {
    ReloadFailedStart(WEBKIT_WEB_VIEW(view));
  } else {
    WatchMediaActivity(WEBKIT_WEB_VIEW(view));
  }
}

}  // namespace

WebKitWebsitePolicies* MediaPlaybackPolicies() {
  static WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  return policies;
}

void ConfigureMediaPlayback(WebKitWebView* view, const EngineChoices& engine) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  webkit_settings_set_media_content_types_requiring_hardware_support(
      settings, engine.mediaRequiringHardware.c_str());
  // A page left is not kept alive for going back: the engine opens a D-Bus connection for the
  // media controls of each page that holds a video, and one kept for going back is never closed,
  // even once it leaves that cache, so an evening of videos would pile up descriptors in the web
  // process and the sandbox's D-Bus proxy, besides the kept pages' memory. Going back loads the
  // page again, from the disk cache where it can.
  webkit_settings_set_enable_page_cache(settings, FALSE);

  AddPageScript(view, "unstick_seeks.js", kProgramWorld);
  AddPageScript(view, "report_failed_starts.js", kProgramWorld);
  AddPageScript(view, "fail_tracks_without_source.js", kProgramWorld);
  AddPageScript(view, "one_answer_for_codecs.js", nullptr);
  AddPageScript(view, "open_ended_repeated_init_segments.js", nullptr);
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_in_world(scripts, kMediaMessages,
                                                                       kProgramWorld);
  g_autofree gchar* signal = g_strconcat("script-message-received::", kMediaMessages, nullptr);
  g_signal_connect_object(scripts, signal, G_CALLBACK(HearMediaMessage), view, G_CONNECT_DEFAULT);
}

}  // namespace tembrix::browser
