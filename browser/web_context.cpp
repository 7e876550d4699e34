#include "browser/web_context.h"

#include <memory>
#include <string>

#include "browser/content_filters.h"
#include "browser/downloads.h"
#include "browser/memory_watch.h"

namespace tembrix::browser {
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

// The program's one context, made once for the run and what it owns.
struct Context {
  WebKitWebContext* web;
  std::unique_ptr<FilterStore> filters;
};
const Context* context = nullptr;

WebKitWebContext* MakeWebContext(std::optional<unsigned> limitMiB) {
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
  HandleDownloads(made);
  const std::string cookies = UserDirectory(g_get_user_data_dir()) + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(made),
                                               cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return made;
}

}  // namespace

void MakeContext(std::optional<unsigned> limitMiB) {
  if (context) return;
  WebKitWebContext* made = MakeWebContext(limitMiB);
  if (limitMiB) WatchWebProcessMemory(*limitMiB);
  context = new Context{made, PrepareContentFilters(made)};
}

WebKitWebContext* TheWebContext() {
  return context->web;
}

FilterStore* ContentFilters() {
  return context->filters.get();
}

}  // namespace tembrix::browser
