// The WebKit view of a browser box, set up as the program's definitions ask (text size step,
// pages from the cache first, no dialogs of the browser's own) and what a user of a video site
// expects (ads and pop-unders blocked, pop-ups from clicks in the same box, full screen, sound at
// once, players that start, recovery from a crashed or hung page).

#include "ui/gtk/browser_view.h"

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "ui/gtk/accessibility_bus.h"
#include "ui/gtk/content_filters.h"
#include "ui/gtk/memory_watch.h"

namespace tembrix::gtk {
namespace {

std::string UserDirectory(const char* base) {
  return std::string(base) + "/tembrix/browser";
}

// How often the engine measures a web process for freeing its caches near the ceiling. Each
// measurement walks the whole process's memory map (4 to 8 ms of CPU for a page's process),
// which a quiet page pays too, so it is rare; the ceiling itself is kept from the UI process,
// within about a second of its passing (memory_watch.h), the engine's own end at it being only
// the last resort.
constexpr double kMemoryPollSeconds = 30.0;

// The web processes' ceiling (none when switched off). Near it the engine frees what it can (its
// caches, a garbage collection); well below it, nothing changes.
WebKitMemoryPressureSettings* WebProcessMemorySettings(std::optional<unsigned> limit) {
  if (!limit) return nullptr;
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, *limit);
  // Each threshold must stay above the one below it, so the highest is set first.
  webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.9);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.8);
  webkit_memory_pressure_settings_set_poll_interval(settings, kMemoryPollSeconds);
  return settings;
}

// The network process serves every page: it frees its caches above 512 MiB and is never ended.
void LimitNetworkProcessMemory() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, 512);
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  webkit_memory_pressure_settings_free(settings);
}

// The program's one web context, made by the module's makeContext before any view: a
// persistent cache and cookie store, so sites open from the disk cache first and logins survive
// restarts; pages run in WebKit's sandbox, under a memory ceiling.
WebKitWebContext* sharedContext = nullptr;
unsigned memoryLimitMiB = 0;  // its pages' memory ceiling, 0 for none

WebKitWebContext* MakeSharedContext(std::optional<unsigned> limitMiB) {
  LeaveOutAnUnreachableAccessibilityBus();
  LimitNetworkProcessMemory();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", UserDirectory(g_get_user_data_dir()).c_str(), "base-cache-directory",
      UserDirectory(g_get_user_cache_dir()).c_str(), nullptr);
  WebKitMemoryPressureSettings* memory = WebProcessMemorySettings(limitMiB);
  auto* made = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                               data, "memory-pressure-settings", memory, nullptr));
  if (memory) webkit_memory_pressure_settings_free(memory);
  g_object_unref(data);
  webkit_web_context_set_sandbox_enabled(made, TRUE);
  const std::string cookies = UserDirectory(g_get_user_data_dir()) + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(made),
                                               cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return made;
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

// Whether a page that failed for a reason (a key of the view's data: its reloads for it) may be
// loaded again: at most `perMinute` times in a minute, so a page that fails every time stays
// down rather than load again and again.
struct Reloads {
  gint64 since = 0;  // the first reload of the minute (monotonic)
  int count = 0;
};

bool MayLoadAgain(WebKitWebView* view, const char* reason, int perMinute) {
  auto* reloads = static_cast<Reloads*>(g_object_get_data(G_OBJECT(view), reason));
  if (!reloads) {
    reloads = new Reloads;
    g_object_set_data_full(G_OBJECT(view), reason, reloads,
                           [](gpointer data) { delete static_cast<Reloads*>(data); });
  }
  const gint64 now = g_get_monotonic_time();
  if (reloads->count == 0 || now - reloads->since >= 60 * G_USEC_PER_SEC) *reloads = {now, 0};
  return reloads->count++ < perMinute;
}

// A page whose process passed the memory ceiling is loaded again in a fresh process; a page that
// leaks that fast stays down, with a note in its place, rather than take the machine's memory
// again and again.
constexpr char kMemoryReloads[] = "tembrix-memory-reloads";

// In place of a page that stays down: why, under the page's own address, so that 刷新 loads it
// again.
void ShowMemoryLimitPage(WebKitWebView* view) {
  g_autofree gchar* html = g_strdup_printf(
      "<!doctype html><meta charset=utf-8><title>内存超出上限</title>"
      "<p style='font: 16px sans-serif; margin: 2em'>此网页所用内存超出上限（%u MiB），"
      "一分钟内已是第二次，已停止。按“刷新”可重新载入。</p>",
      memoryLimitMiB);
  const char* address = webkit_web_view_get_uri(view);
  webkit_web_view_load_alternate_html(view, html, address ? address : "about:blank", nullptr);
}

void RecoverFromMemoryLimit(WebKitWebView* view) {
  static int reloads = 0;
  if (!MayLoadAgain(view, kMemoryReloads, 1)) {
    g_printerr("tembrix: 网页一分钟内再次超出内存上限，不再重新载入。\n");
    ShowMemoryLimitPage(view);
    return;
  }
  g_printerr("tembrix: 网页超出内存上限，已在新进程中重新载入（第 %d 次）。\n", ++reloads);
  webkit_web_view_reload(view);
}

// A crashed page is loaded again once; a page that crashes again right away stays down.
void RecoverFromCrash(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || WebProcessEndedForMemory()) {
    return RecoverFromMemoryLimit(view);
  }
  if (g_object_get_data(G_OBJECT(view), kReloaded)) return;
  g_object_set_data(G_OBJECT(view), kReloaded, GINT_TO_POINTER(TRUE));
  webkit_web_view_reload(view);
}

void ForgetCrash(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) g_object_set_data(G_OBJECT(view), kReloaded, nullptr);
}

// The world of the program's own scripts in a page, out of the page's reach.
constexpr char kProgramWorld[] = "tembrix-media";

// A page whose web process has stopped answering is loaded again in a fresh process. The media
// engine can deadlock a page's main thread when a player seeks while the decoders for its
// streams are still being set up, often before the page has finished loading; such a page never
// runs another line, so nothing inside it can get it going. While a page loads, and for a minute
// after its videos last started, sought or waited for data (the program's script in the page
// says so), the box asks the page for a trivial answer every second; five seconds without an
// answer means the process is hung. Otherwise it asks nothing, so a quiet page costs no CPU. The
// race may be lost again in the fresh process, so a page gets three of them before it has loaded;
// one that hangs every time stays down.
constexpr char kWatchdog[] = "tembrix-watchdog";
constexpr gint64 kHungAfter = 5 * G_USEC_PER_SEC;
constexpr int kHungReloads = 3;
constexpr gint64 kMediaWatch = 60 * G_USEC_PER_SEC;

// Owned by its view (object data): going, it stops asking and cancels the question in flight.
class Watchdog {
 public:
  explicit Watchdog(WebKitWebView* view) : view_(view) {}
  ~Watchdog() {
    if (timer_) g_source_remove(timer_);
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  void loadStarted() {
    loading_ = true;
    watch();
  }
  void loadFinished() {
    loading_ = false;
    reloads_ = 0;
  }
  void mediaActive() {
    mediaUntil_ = g_get_monotonic_time() + kMediaWatch;
    watch();
  }
  void answered() { askedAt_ = 0; }

 private:
  static gboolean AskPage(gpointer self);
  void watch() {
    if (!timer_) timer_ = g_timeout_add_seconds(1, AskPage, this);
  }
  void reloadHungPage() {
    if (reloads_ == kHungReloads) return;
    ++reloads_;
    webkit_web_view_terminate_web_process(view_);
    webkit_web_view_reload(view_);
  }

  WebKitWebView* view_;
  guint timer_ = 0;  // runs only while watching, or while a question is unanswered
  GCancellable* cancellable_ = g_cancellable_new();
  bool loading_ = false;
  gint64 mediaUntil_ = 0;  // monotonic
  gint64 askedAt_ = 0;     // when the unanswered question was asked (monotonic), or 0
  int reloads_ = 0;        // since a page last finished loading
};

Watchdog* WatchdogOf(gpointer view) {
  return static_cast<Watchdog*>(g_object_get_data(G_OBJECT(view), kWatchdog));
}

void WatchLoads(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  Watchdog* watchdog = WatchdogOf(view);
  if (!watchdog) return;
  if (event == WEBKIT_LOAD_STARTED) watchdog->loadStarted();
  if (event == WEBKIT_LOAD_FINISHED) watchdog->loadFinished();
}

// Any answer, an error too, comes from a process that still runs.
void PageAnswered(GObject* view, GAsyncResult* result, gpointer) {
  if (JSCValue* value =
          webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr)) {
    g_object_unref(value);
  }
  if (Watchdog* watchdog = WatchdogOf(view)) watchdog->answered();
}

gboolean Watchdog::AskPage(gpointer self) {
  auto* watchdog = static_cast<Watchdog*>(self);
  const gint64 now = g_get_monotonic_time();
  if (watchdog->askedAt_ != 0) {
    if (now - watchdog->askedAt_ >= kHungAfter) {
      watchdog->askedAt_ = 0;
      watchdog->reloadHungPage();
    }
    return G_SOURCE_CONTINUE;
  }
  if (!watchdog->loading_ && now >= watchdog->mediaUntil_) {
    watchdog->timer_ = 0;
    return G_SOURCE_REMOVE;
  }
  watchdog->askedAt_ = now;
  webkit_web_view_evaluate_javascript(watchdog->view_, "0", -1, kProgramWorld, nullptr,
                                      watchdog->cancellable_, PageAnswered, nullptr);
  return G_SOURCE_CONTINUE;
}

void WatchForHangs(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kWatchdog, new Watchdog(view),
                         [](gpointer watchdog) { delete static_cast<Watchdog*>(watchdog); });
  g_signal_connect(view, "load-changed", G_CALLBACK(WatchLoads), nullptr);
  // A view that goes stops being watched at once, not when its last reference goes.
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer) {
                     g_object_set_data(G_OBJECT(gone), kWatchdog, nullptr);
                   }),
                   nullptr);
}

// The user opens a video site to watch it: its pages may start playing with sound at once.
// One set of policies, shared by every view.
WebKitWebsitePolicies* MediaPlaybackPolicies() {
  static WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  return policies;
}

// Players on Media Source often seek over the small gap before a stream's first frame, or
// flush and seek when they change quality. The engine sometimes never finishes such a seek
// while it is still waiting for its first frame: the video stays black at "metadata only" with
// the data it needs buffered at or just after its time. Seeking again, a millisecond into that
// data, gets it going. The script runs in the program's own world, in every frame (players
// sit in iframes).
constexpr char kUnstickSeeks[] = R"js(
(() => {
  const stuckSince = new WeakMap();
  // Where playing can go on: the current time when it is buffered with half a second ahead, or
  // the start of data buffered within a second ahead of it; else null.
  const playableFrom = (video) => {
    const t = video.currentTime;
    for (let i = 0; i < video.buffered.length; i++) {
      const start = video.buffered.start(i), end = video.buffered.end(i);
      if (start <= t && end - t > 0.5) return t;
      if (start > t && start - t < 1 && end - start > 0.5) return start;
    }
    return null;
  };
  // The check runs from a media event of any video (metadata, play, seek, wait) until no video
  // has looked stuck for three seconds, so a settled page costs nothing. The same events tell the
  // box to watch the page for hangs (at most every ten seconds).
  let timer = 0, suspectAt = 0, toldAt = -Infinity;
  const check = () => {
    const now = performance.now();
    for (const video of document.getElementsByTagName('video')) {
      const waiting = !video.paused && video.readyState < HTMLMediaElement.HAVE_CURRENT_DATA;
      if (waiting) suspectAt = now;
      const from = playableFrom(video);
      const stuck = waiting && from !== null;
      const seen = stuckSince.get(video);
      if (!stuck) {
        stuckSince.delete(video);
      } else if (!seen || seen.time !== video.currentTime) {
        stuckSince.set(video, {time: video.currentTime, at: now});
      } else if (now - seen.at >= 1000) {
        stuckSince.delete(video);
        video.currentTime = from + 0.001;
      }
    }
    if (now - suspectAt > 3000) {
      clearInterval(timer);
      timer = 0;
    }
  };
  const wake = () => {
    suspectAt = performance.now();
    if (!timer) timer = setInterval(check, 250);
    if (suspectAt - toldAt > 10000) {
      toldAt = suspectAt;
      webkit.messageHandlers.tembrixMedia.postMessage('active');
    }
  };
  // Media events do not bubble; listening while they go down to the video catches them all.
  for (const type of ['loadedmetadata', 'play', 'seeking', 'waiting']) {
    document.addEventListener(type, wake, true);
  }
})();
)js";

// A Media Source video can fail before its first frame when the media engine loses a race while
// it sets up its decoders: a stream's first data meets a decoder not yet linked, and the video
// ends with media error 4 (source not supported), which nothing inside the page undoes. The
// script tells the box, which loads the page again, as for a hung page: the race may be lost
// again, so up to three times a minute.
constexpr char kReportFailedStarts[] = R"js(
(() => {
  const started = new WeakSet();
  document.addEventListener('loadeddata', (event) => started.add(event.target), true);
  document.addEventListener('error', (event) => {
    const video = event.target;
    if (video instanceof HTMLVideoElement && !started.has(video) && video.src.startsWith('blob:') &&
        video.error?.code === MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED) {
      webkit.messageHandlers.tembrixMedia.postMessage('failed start');
    }
  }, true);
})();
)js";
constexpr char kFailedStartReloads[] = "tembrix-failed-start-reloads";

void ReloadFailedStart(WebKitWebView* view) {
  static int reloads = 0;
  if (!MayLoadAgain(view, kFailedStartReloads, 3)) return;
  g_printerr("tembrix: 网页视频未能开始播放，已重新载入（第 %d 次）。\n", ++reloads);
  webkit_web_view_reload(view);
}

// What the program's scripts in a page tell its box: "active" (videos started, sought or
// waited) or "failed start".
constexpr char kMediaMessages[] = "tembrixMedia";

void HearMediaMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer view) {
  g_autofree gchar* what = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
  if (g_strcmp0(what, "failed start") == 0) {
    ReloadFailedStart(WEBKIT_WEB_VIEW(view));
  } else if (Watchdog* watchdog = WatchdogOf(view)) {
    watchdog->mediaActive();
  }
}

// Players pick a codec by asking MediaSource.isTypeSupported or, as dash.js and shaka-player
// do, navigator.mediaCapabilities.decodingInfo. The engine's second answer ignores the codecs
// that the program offers only with a hardware decoder, so a player would pick a codec the first
// answer refuses. In the page's own world, before its scripts, decodingInfo is made to agree.
constexpr char kOneAnswerForCodecs[] = R"js(
(() => {
  if (!window.MediaCapabilities || !window.MediaSource) return;
  const decodingInfo = MediaCapabilities.prototype.decodingInfo;
  const plays = (type, contentType) => type === 'media-source'
      ? MediaSource.isTypeSupported(contentType)
      : document.createElement('video').canPlayType(contentType) !== '';
  MediaCapabilities.prototype.decodingInfo = function (configuration) {
    return decodingInfo.call(this, configuration).then((info) => {
      const tracks = [configuration.video, configuration.audio].filter(Boolean);
      const refused = configuration.type !== 'webrtc' &&
          !tracks.every((track) => plays(configuration.type, track.contentType));
      return refused ? {...info, supported: false, smooth: false, powerEfficient: false} : info;
    });
  };
})();
)js";

// In every frame (players sit in iframes); in the page's own world when no world is named.
void AddScript(WebKitWebView* view, const char* source, WebKitUserScriptInjectionTime when,
               const char* world) {
  constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, kFrames, when, world, nullptr, nullptr)
            : webkit_user_script_new(source, kFrames, when, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  webkit_user_script_unref(script);
}

void ConfigureMediaPlayback(WebKitWebView* view) {
  AddScript(view, kUnstickSeeks, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kProgramWorld);
  AddScript(view, kReportFailedStarts, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kProgramWorld);
  AddScript(view, kOneAnswerForCodecs, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr);
  WebKitUserContentManager* scripts = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_in_world(scripts, kMediaMessages,
                                                                       kProgramWorld);
  g_autofree gchar* signal = g_strconcat("script-message-received::", kMediaMessages, nullptr);
  g_signal_connect_object(scripts, signal, G_CALLBACK(HearMediaMessage), view, G_CONNECT_DEFAULT);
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

void WarmUp(GtkWidget* view) {
  Await(view);
  g_object_set_data(G_OBJECT(view), kWarmingUp, GINT_TO_POINTER(TRUE));
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
}

void WarmedUp(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED && g_object_steal_data(G_OBJECT(view), kWarmingUp)) {
    Arrived(view);
  }
}

void Load(GtkWidget* view, const char* address) {
  if (Awaited(view) > 0) {
    g_object_set_data_full(G_OBJECT(view), kWaitingAddress, g_strdup(address), g_free);
    return;
  }
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
}

GtkWidget* MakeView(const BrowserSettings& policy, const EngineChoices& engine) {
  WebKitWebContext* context = sharedContext;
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
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  if (!engine.acceleratedCompositing) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_media_content_types_requiring_hardware_support(
      settings, engine.mediaRequiringHardware.c_str());
  webkit_web_view_set_zoom_level(view, policy.textZoom);
  ConfigureMediaPlayback(view);

  if (policy.silent) {
    g_signal_connect(view, "script-dialog", G_CALLBACK(AnswerDialogSilently), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(DenyPermission), nullptr);
    g_signal_connect(view, "authenticate", G_CALLBACK(CancelAuthentication), nullptr);
  }
  g_signal_connect(view, "create", G_CALLBACK(OpenPopUpInPlace), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(RecoverFromCrash), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(ForgetCrash), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(WarmedUp), nullptr);
  WatchForHangs(view);
  WatchViewMemory(view);
  Await(view);
  FilterView(view, Arrived);
  return GTK_WIDGET(view);
}

void Reload(GtkWidget* view) {
  webkit_web_view_reload(WEBKIT_WEB_VIEW(view));
}

void MakeContext(std::optional<unsigned> limitMiB) {
  if (sharedContext) return;
  memoryLimitMiB = limitMiB.value_or(0);
  sharedContext = MakeSharedContext(limitMiB);
  if (limitMiB) WatchWebProcessMemory(*limitMiB);
  PrepareContentFilters();
}

constexpr BrowserViewModule kModule{MakeContext, MakeView, WarmUp, Load, Reload};

}  // namespace
}  // namespace tembrix::gtk

extern "C" __attribute__((visibility("default"))) const tembrix::gtk::BrowserViewModule*
tembrix_browser_view_module() {
  return &tembrix::gtk::kModule;
}
