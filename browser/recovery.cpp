// Crashes, the memory ceiling and failed starts: the recoveries that an event of the page sets
// off. Hangs, which nothing reports, are watched for in hang_watchdog.cpp.

#include "browser/recovery.h"

#include "browser/memory_watch.h"
#include "browser/web_context.h"

namespace tembrix::browser {
namespace {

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

// A page that leaks that fast stays down, rather than take the machine's memory again and again.
constexpr char kMemoryReloads[] = "tembrix-memory-reloads";

// In place of a page that stays down: why, under the page's own address, so that 刷新 loads it
// again.
void ShowMemoryLimitPage(WebKitWebView* view) {
  g_autofree gchar* html = g_strdup_printf(
      "<!doctype html><meta charset=utf-8><title>内存超出上限</title>"
      "<p style='font: 16px sans-serif; margin: 2em'>此网页所用内存超出上限（%u MiB），"
      "一分钟内已是第二次，已停止。按“刷新”可重新载入。</p>",
      MemoryLimitMiB());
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

constexpr char kFailedStartReloads[] = "tembrix-failed-start-reloads";

}  // namespace

void RecoverFromCrashes(WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(RecoverFromCrash), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(ForgetCrash), nullptr);
}

void ReloadFailedStart(WebKitWebView* view) {
  static int reloads = 0;
  if (!MayLoadAgain(view, kFailedStartReloads, 3)) return;
  g_printerr("tembrix: 网页视频未能开始播放，已重新载入（第 %d 次）。\n", ++reloads);
  webkit_web_view_reload(view);
}

}  // namespace tembrix::browser
