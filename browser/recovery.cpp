// Crashes, the memory ceiling and failed starts: the recoveries that an event of the page sets
// off. Hangs, which nothing reports, are watched for in hang_watchdog.h.

#include "browser/recovery.h"

#include "browser/memory_watch.h"
#include "host/report.h"

namespace tembrix::browser {
namespace {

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

}  // namespace

void Recovery::recoverFromMemoryLimit() {
  static int reloads = 0;
  if (!memoryReloads_.take(g_get_monotonic_time())) {
    ReportLine("网页一分钟内再次超出内存上限，不再重新载入。");
    ShowMemoryLimitPage(view_);
    return;
  }
  ReportLine("网页超出内存上限，已在新进程中重新载入（第 %d 次）。", ++reloads);
  webkit_web_view_reload(view_);
}

void Recovery::processEnded(WebKitWebProcessTerminationReason reason) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT || WebProcessEndedForMemory()) {
    return recoverFromMemoryLimit();
  }
  if (reloadedAfterCrash_) return;
  reloadedAfterCrash_ = true;
  webkit_web_view_reload(view_);
}

void Recovery::failedStart() {
  static int reloads = 0;
  if (!failedStartReloads_.take(g_get_monotonic_time())) return;
  ReportLine("网页视频未能开始播放，已重新载入（第 %d 次）。", ++reloads);
  webkit_web_view_reload(view_);
}

}  // namespace tembrix::browser
