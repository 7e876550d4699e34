// A page whose web process has stopped answering is loaded again in a fresh process. The media
// engine can deadlock a page's main thread when a player seeks while the decoders for its streams
// are still being set up, often before the page has finished loading; such a page never runs
// another line, so nothing inside it can get it going. While a page loads, and for a minute after
// its videos last started, sought or waited for data (the program's script in the page says so),
// the box asks the page for a trivial answer every second; five seconds without an answer means
// the process is hung. Otherwise it asks nothing, so a quiet page costs no CPU. The race may be
// lost again in the fresh process, so a page gets three of them before it has loaded; one that
// hangs every time stays down.

#include "browser/page_scripts.h"
#include "browser/recovery.h"

namespace tembrix::browser {
namespace {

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

}  // namespace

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

void WatchMediaActivity(WebKitWebView* view) {
  if (Watchdog* watchdog = WatchdogOf(view)) watchdog->mediaActive();
}

}  // namespace tembrix::browser
