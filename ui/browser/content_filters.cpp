#include "ui/browser/content_filters.h"

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/filter_rules.h"

namespace tembrix::gtk {
namespace {

// Where the lists are found, in this order: the packages' own, which Debian's updates keep
// current, then the copy that the build took from its machine's package.
constexpr const char* kListDirectories[] = {
    "/usr/share/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/"
    "uBlock0@raymondhill.net/assets/thirdparties/easylist",
    "/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist",
    TEMBRIX_FILTER_LIST_COPY_DIR,
};
constexpr const char* kListFiles[] = {"easylist.txt", "easyprivacy.txt"};

std::vector<std::string> ListFiles() {
  std::vector<std::string> files;
  if (const char* named = g_getenv("TEMBRIX_FILTER_LISTS")) {
    g_auto(GStrv) paths = g_strsplit(named, ":", -1);
    for (char** path = paths; *path; ++path) {
      if (**path) files.emplace_back(*path);
    }
    return files;
  }
  for (const char* directory : kListDirectories) {
    for (const char* name : kListFiles) {
      g_autofree gchar* path = g_build_filename(directory, name, nullptr);
      if (g_file_test(path, G_FILE_TEST_IS_REGULAR)) files.emplace_back(path);
    }
    if (!files.empty()) break;
  }
  return files;
}

// The lists as read, and the name their compiled filters go by: the lists' content and the
// conversion's revision, so that a change to either compiles them again.
struct Lists {
  std::vector<std::string> texts;
  std::string name;
};

std::unique_ptr<Lists> ReadLists(const std::vector<std::string>& files, GError** error) {
  auto lists = std::make_unique<Lists>();
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  const std::string revision = std::to_string(kFilterRulesRevision);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(revision.data()), revision.size());
  for (const std::string& file : files) {
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &text, &length, error)) {
      g_checksum_free(checksum);
      return nullptr;
    }
    g_checksum_update(checksum, reinterpret_cast<const guchar*>("\n\f"), 2);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(text), length);
    lists->texts.emplace_back(text, length);
    g_free(text);
  }
  lists->name = std::string("lists-") + std::string(g_checksum_get_string(checksum), 16);
  g_checksum_free(checksum);
  return lists;
}

// Everything about the program's filters; made once, on the main thread, and kept.
struct Filters {
  enum class Stage { kNone, kLooking, kCompiling, kReady } stage = Stage::kNone;
  WebKitUserContentFilterStore* store = nullptr;
  std::unique_ptr<Lists> lists;
  std::vector<WebKitUserContentFilter*> ready;
  std::size_t awaited = 0;    // filters still loading or compiling
  GError* failure = nullptr;  // the first of them that failed
  // Views whose first page waits for the filters (a reference each), and views that have gone on
  // without them while they compile.
  std::vector<std::pair<WebKitWebView*, void (*)(WebKitWebView*)>> waiting;
  std::vector<std::unique_ptr<GWeakRef, void (*)(GWeakRef*)>> later;
  std::size_t converted = 0, skipped = 0;  // the last conversion's filters
  gint64 compileStart = 0;
};

Filters& Shared() {
  static Filters filters;
  return filters;
}

void Apply(WebKitWebView* view) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  for (WebKitUserContentFilter* filter : Shared().ready) {
    webkit_user_content_manager_add_filter(manager, filter);
  }
}

void Remember(WebKitWebView* view) {
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, view);
  Shared().later.emplace_back(weak, [](GWeakRef* gone) {
    g_weak_ref_clear(gone);
    delete gone;
  });
}

// Pages stop waiting: compiling takes seconds, and happens only when the lists have changed.
// They load unfiltered meanwhile, and with the filters from the next load on.
void StopWaiting() {
  for (auto [view, ready] : std::exchange(Shared().waiting, {})) {
    Remember(view);
    ready(view);
    g_object_unref(view);
  }
}

// Ends the preparation, with the filters or without them: every view gets them.
void Finish() {
  Filters& filters = Shared();
  filters.stage = Filters::Stage::kReady;
  filters.lists.reset();
  for (auto [view, ready] : std::exchange(filters.waiting, {})) {
    Apply(view);
    ready(view);
    g_object_unref(view);
  }
  for (auto& weak : std::exchange(filters.later, {})) {
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(weak.get()))) {
      Apply(view);
      g_object_unref(view);
    }
  }
}

// Lets go of the filters gathered so far, when one of their set has failed.
void DropReady() {
  for (WebKitUserContentFilter* filter : std::exchange(Shared().ready, {})) {
    webkit_user_content_filter_unref(filter);
  }
}

void GiveUp(const char* what, GError* error) {
  g_printerr("tembrix: %s（%s），网页不过滤广告。\n", what, error->message);
  g_error_free(error);
  DropReady();
  Finish();
}

// Counts a filter in, or its failure; true once the last awaited one is in.
bool Collect(WebKitUserContentFilter* filter, GError* error) {
  Filters& filters = Shared();
  if (filter) {
    filters.ready.push_back(filter);
  } else if (!filters.failure) {
    filters.failure = error;
  } else {
    g_error_free(error);
  }
  return --filters.awaited == 0;
}

void Compiled(GObject* store, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (!Collect(filter, error)) return;
  Filters& filters = Shared();
  if (GError* failure = std::exchange(filters.failure, nullptr)) {
    return GiveUp("无法编译广告过滤规则", failure);
  }
  // Compiling took hundreds of megabytes for a while: they go back to the system.
  malloc_trim(0);
  // Once per change of the lists: what became of them, for whoever looks into blocking.
  g_printerr(
      "tembrix: 广告过滤列表已编译：%zu 条过滤规则，%zu 条无法转换而略过，%zu 组规则，用时 %.1f "
      "秒。\n",
      filters.converted, filters.skipped, filters.ready.size(),
      static_cast<double>(g_get_monotonic_time() - filters.compileStart) / G_USEC_PER_SEC);
  Finish();
}

// Converting takes long enough on a large list to be kept off the main thread; the engine then
// compiles off it too.
void Convert(GTask* task, gpointer, gpointer lists, GCancellable*) {
  std::vector<std::string_view> texts;
  for (const std::string& text : static_cast<Lists*>(lists)->texts) texts.emplace_back(text);
  g_task_return_pointer(task, new ContentRules(ConvertFilterLists(texts)),
                        [](gpointer rules) { delete static_cast<ContentRules*>(rules); });
}

void Converted(GObject*, GAsyncResult* result, gpointer) {
  std::unique_ptr<ContentRules> rules(
      static_cast<ContentRules*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  Filters& filters = Shared();
  filters.converted = rules->converted;
  filters.skipped = rules->skipped;
  filters.awaited = rules->lists.size();
  if (filters.awaited == 0) return Finish();
  for (std::size_t i = 0; i < rules->lists.size(); ++i) {
    const std::string identifier = filters.lists->name + "-" + std::to_string(i + 1) + "-of-" +
                                   std::to_string(rules->lists.size());
    GBytes* source = g_bytes_new(rules->lists[i].data(), rules->lists[i].size());
    webkit_user_content_filter_store_save(filters.store, identifier.c_str(), source, nullptr,
                                          Compiled, nullptr);
    g_bytes_unref(source);
  }
}

void ConvertAndCompile() {
  Filters& filters = Shared();
  filters.stage = Filters::Stage::kCompiling;
  filters.compileStart = g_get_monotonic_time();
  StopWaiting();
  GTask* task = g_task_new(nullptr, nullptr, Converted, nullptr);
  g_task_set_task_data(task, filters.lists.get(), nullptr);
  g_task_run_in_thread(task, Convert);
  g_object_unref(task);
}

// A stored filter that cannot be loaded (a newer engine's, or a damaged file) is made again.
void Loaded(GObject* store, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (!Collect(filter, error)) return;
  GError* failure = std::exchange(Shared().failure, nullptr);
  if (!failure) return Finish();
  g_error_free(failure);
  DropReady();
  ConvertAndCompile();
}

// Loads the filters stored for these lists if all of them are there, else makes them; the
// filters of lists that have changed since are removed.
void StoredFound(GObject* store, GAsyncResult* result, gpointer) {
  Filters& filters = Shared();
  g_auto(GStrv) stored = webkit_user_content_filter_store_fetch_identifiers_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result);
  const std::string ours = filters.lists->name + "-";
  std::vector<std::string> found;
  for (char** identifier = stored; identifier && *identifier; ++identifier) {
    if (g_str_has_prefix(*identifier, ours.c_str())) {
      found.emplace_back(*identifier);
    } else {
      webkit_user_content_filter_store_remove(filters.store, *identifier, nullptr, nullptr,
                                              nullptr);
    }
  }
  const std::string whole = "-of-" + std::to_string(found.size());
  const bool complete = !found.empty() && std::ranges::all_of(found, [&](const std::string& id) {
    return id.ends_with(whole);
  });
  if (!complete) return ConvertAndCompile();
  filters.awaited = found.size();
  for (const std::string& identifier : found) {
    webkit_user_content_filter_store_load(filters.store, identifier.c_str(), nullptr, Loaded,
                                          nullptr);
  }
}

void ReadInThread(GTask* task, gpointer, gpointer files, GCancellable*) {
  GError* error = nullptr;
  std::unique_ptr<Lists> lists = ReadLists(*static_cast<std::vector<std::string>*>(files), &error);
  if (!lists) return g_task_return_error(task, error);
  g_task_return_pointer(task, lists.release(),
                        [](gpointer read) { delete static_cast<Lists*>(read); });
}

void ListsRead(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  auto* lists = static_cast<Lists*>(g_task_propagate_pointer(G_TASK(result), &error));
  if (!lists) return GiveUp("无法读取广告过滤列表", error);
  Filters& filters = Shared();
  filters.lists.reset(lists);
  g_autofree gchar* directory =
      g_build_filename(g_get_user_cache_dir(), "tembrix", "content-filters", nullptr);
  filters.store = webkit_user_content_filter_store_new(directory);
  webkit_user_content_filter_store_fetch_identifiers(filters.store, nullptr, StoredFound, nullptr);
}

}  // namespace

void PrepareContentFilters() {
  const char* setting = g_getenv("TEMBRIX_CONTENT_FILTER");
  if (setting && g_ascii_strcasecmp(setting, "off") == 0) return;
  auto files = std::make_unique<std::vector<std::string>>(ListFiles());
  if (files->empty()) {
    g_printerr("tembrix: 找不到广告过滤列表（EasyList），网页不过滤广告。\n");
    return;
  }
  Shared().stage = Filters::Stage::kLooking;
  GTask* task = g_task_new(nullptr, nullptr, ListsRead, nullptr);
  g_task_set_task_data(task, files.release(),
                       [](gpointer read) { delete static_cast<std::vector<std::string>*>(read); });
  g_task_run_in_thread(task, ReadInThread);
  g_object_unref(task);
}

void FilterView(WebKitWebView* view, void (*ready)(WebKitWebView* view)) {
  Filters& filters = Shared();
  switch (filters.stage) {
    case Filters::Stage::kLooking:
      filters.waiting.emplace_back(WEBKIT_WEB_VIEW(g_object_ref(view)), ready);
      return;
    case Filters::Stage::kCompiling:
      Remember(view);
      break;
    case Filters::Stage::kNone:
    case Filters::Stage::kReady:
      Apply(view);
      break;
  }
  ready(view);
}

}  // namespace tembrix::gtk
