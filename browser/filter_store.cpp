#include "browser/filter_store.h"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>

#include <memory>
#include <utility>

#include "browser/compiler_lines.h"
#include "browser/view_state.h"
#include "filters/filter_lists.h"
#include "host/report.h"

namespace tembrix::browser {
namespace {

void Apply(WebKitWebView* view, WebKitUserContentFilter* filter) {
  webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view), filter);
}

void Apply(WebKitWebView* view, const std::vector<WebKitUserStyleSheet*>& sheets) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  for (WebKitUserStyleSheet* sheet : sheets)
    webkit_user_content_manager_add_style_sheet(manager, sheet);
}

// Reading and naming the lists (a few megabytes) is kept off the main thread. The worker owns
// what it reads: the program may end while it runs.
void NameInThread(GTask* task, gpointer, gpointer files, GCancellable*) {
  std::vector<std::string> texts;
  for (const std::string& file : *static_cast<std::vector<std::string>*>(files)) {
    gchar* text = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(file.c_str(), &text, &length, &error)) {
      return g_task_return_error(task, error);
    }
    texts.emplace_back(text, length);
    g_free(text);
  }
  const std::string name = CompiledListsName({texts.begin(), texts.end()});
  g_task_return_pointer(task, g_strdup(name.c_str()), g_free);
}

// A stored list on its way from the engine's store.
struct Loading {
  FilterStore* store;
  std::string identifier;
};

// The compiler ends with the program (it is killed then): what it has stored stays.
void EndWithTheProgram(gpointer) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

}  // namespace

FilterStore::FilterStore(std::vector<std::string> files, std::string directory,
                         std::string compiler)
    : files_(std::move(files)), directory_(std::move(directory)), compiler_(std::move(compiler)) {
  GTask* task = g_task_new(nullptr, nullptr, Named, this);
  g_task_set_task_data(task, new std::vector<std::string>(files_),
                       [](gpointer read) { delete static_cast<std::vector<std::string>*>(read); });
  g_task_run_in_thread(task, NameInThread);
  g_object_unref(task);
}

bool FilterStore::filterView(WebKitWebView* view) {
  for (WebKitUserContentFilter* filter : ready_) Apply(view, filter);
  Apply(view, siteSheets_);
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, view);
  views_.push_back(weak);
  g_signal_connect(view, "decide-policy", G_CALLBACK(AddSiteHidingForNavigation), this);
  if (!firstPagesWait_) return false;
  waiting_.push_back(WEBKIT_WEB_VIEW(g_object_ref(view)));
  return true;
}

void FilterStore::Named(GObject*, GAsyncResult* result, gpointer self) {
  auto& filters = *static_cast<FilterStore*>(self);
  GError* error = nullptr;
  auto* name = static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result), &error));
  if (!name) {
    ReportLine("无法读取广告过滤列表（%s），网页不过滤广告。", error->message);
    g_error_free(error);
    return filters.stopWaiting();
  }
  filters.name_ = name;
  g_free(name);
  filters.store_ = webkit_user_content_filter_store_new(filters.directory_.c_str());
  webkit_user_content_filter_store_fetch_identifiers(filters.store_, nullptr, StoredFound, self);
}

// Loads the lists stored under the lists' name, and has the compiler make those that are not.
void FilterStore::StoredFound(GObject* store, GAsyncResult* result, gpointer self) {
  auto& filters = *static_cast<FilterStore*>(self);
  filters.readSiteHiding();
  g_auto(GStrv) stored = webkit_user_content_filter_store_fetch_identifiers_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result);
  std::size_t found = 0, whole = 0;
  for (char** identifier = stored; identifier && *identifier; ++identifier) {
    const std::optional<ListPlace> place = ListPlaceOf(*identifier, filters.name_);
    if (!place) continue;
    ++found;
    whole = place->lists;
    filters.load(*identifier);
  }
  if (found == 0 || found != whole) filters.compile();
}

void FilterStore::load(const std::string& identifier) {
  if (!asked_.insert(identifier).second) return;
  ++loading_;
  webkit_user_content_filter_store_load(store_, identifier.c_str(), nullptr, Loaded,
                                        new Loading{this, identifier});
}

void FilterStore::Loaded(GObject* store, GAsyncResult* result, gpointer loading) {
  const std::unique_ptr<Loading> loaded(static_cast<Loading*>(loading));
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (error) g_error_free(error);
  loaded->store->loaded(loaded->identifier, filter);
}

// A stored list that cannot be loaded (a newer engine's, or a damaged file) is made again.
void FilterStore::loaded(const std::string& identifier, WebKitUserContentFilter* filter) {
  --loading_;
  if (filter) {
    ready_.push_back(filter);
    addToEveryView(filter);
    const std::optional<ListPlace> place = ListPlaceOf(identifier, name_);
    firstListIn_ |= place && place->list == 1;
  } else {
    asked_.erase(identifier);
    webkit_user_content_filter_store_remove(store_, identifier.c_str(), nullptr, nullptr, nullptr);
    compile();
  }
  stopWaitingWhenIn();
}

void FilterStore::compile() {
  if (compiling_) return;
  std::vector<const char*> arguments;
  arguments.push_back(compiler_.c_str());
  arguments.push_back(directory_.c_str());
  for (const std::string& file : files_) arguments.push_back(file.c_str());
  arguments.push_back(nullptr);
  g_autoptr(GSubprocessLauncher) launcher =
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  g_subprocess_launcher_set_child_setup(launcher, EndWithTheProgram, nullptr, nullptr);
  GError* error = nullptr;
  g_autoptr(GSubprocess) process = g_subprocess_launcher_spawnv(launcher, arguments.data(), &error);
  if (!process) {
    ReportLine("无法编译广告过滤规则（%s），网页不过滤广告。", error->message);
    g_error_free(error);
    return stopWaiting();
  }
  compiling_ = true;
  readLine(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process)));
}

// The compiler's lines (compiler_lines.h), one at a time until it ends.
void FilterStore::readLine(GDataInputStream* lines) {
  g_data_input_stream_read_line_async(lines, G_PRIORITY_DEFAULT, nullptr, LineRead, this);
}

void FilterStore::LineRead(GObject* stream, GAsyncResult* result, gpointer self) {
  auto& filters = *static_cast<FilterStore*>(self);
  auto* lines = G_DATA_INPUT_STREAM(stream);
  g_autofree gchar* line = g_data_input_stream_read_line_finish(lines, result, nullptr, nullptr);
  if (!line) {
    g_object_unref(lines);
    return filters.compilerEnded();
  }
  if (const std::optional<std::string> stored = StoredIn(line)) {
    if (*stored == kSiteHidingFile) {
      filters.readSiteHiding();
    } else if (*stored != kAddressBlocksFile) {  // the pages' processes read that one
      filters.load(*stored);
    }
  }
  filters.readLine(lines);
}

void FilterStore::compilerEnded() {
  compiling_ = false;
  // Compiling took hundreds of megabytes in the compiler; here, loading the lists a little.
  malloc_trim(0);
  stopWaiting();  // in case the compiler failed before the first list: it has said why
}

// The sites' hiding, from its file; nothing comes of a file that is another lists' (the compiler
// writes this lists' later, and says so).
void FilterStore::readSiteHiding() {
  if (siteHidingRead_) {
    siteHidingAskedAgain_ = true;
    return;
  }
  siteHidingRead_ = true;
  ++loading_;
  g_autofree gchar* path = g_build_filename(directory_.c_str(), kSiteHidingFile, nullptr);
  siteHiding_.read(path, name_, [this](bool any) { siteHidingRead(any); });
}

void FilterStore::siteHidingRead(bool any) {
  --loading_;
  if (!any) {  // not written yet, or another lists'
    siteHidingRead_ = false;
    if (std::exchange(siteHidingAskedAgain_, false)) readSiteHiding();
  } else {
    // For the pages already shown, if any; the sheets for every site but some in any case.
    std::vector<std::string> shown;
    for (GWeakRef* weak : views_) {
      if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(weak))) {
        if (const char* address = webkit_web_view_get_uri(view)) shown.emplace_back(address);
        g_object_unref(view);
      }
    }
    addSiteHidingFor(nullptr);
    for (const std::string& address : shown) addSiteHidingFor(address.c_str());
  }
  stopWaitingWhenIn();
}

// The sites' sheets that a frame at `address` needs, to every view, before the frame's document
// is made.
void FilterStore::addSiteHidingFor(const char* address) {
  const std::vector<WebKitUserStyleSheet*> sheets = siteHiding_.newSheetsFor(address);
  siteSheets_.insert(siteSheets_.end(), sheets.begin(), sheets.end());
  addToEveryView(sheets);
}

gboolean FilterStore::AddSiteHidingForNavigation(WebKitWebView*, WebKitPolicyDecision* decision,
                                                 WebKitPolicyDecisionType type, gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    static_cast<FilterStore*>(self)->addSiteHidingFor(
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  }
  return FALSE;  // decided as it would be without the filters
}

template <typename Filter>
void FilterStore::addToEveryView(const Filter& filter) {
  std::erase_if(views_, [&filter](GWeakRef* weak) {
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(weak));
    if (!view) {
      g_weak_ref_clear(weak);
      delete weak;
      return true;
    }
    Apply(view, filter);
    g_object_unref(view);
    return false;
  });
}

// The first pages go ahead once the first list is in and nothing stored is still being loaded.
void FilterStore::stopWaitingWhenIn() {
  if (firstListIn_ && loading_ == 0) stopWaiting();
}

// The views' first pages go ahead: with the first list, or without it when it cannot come.
void FilterStore::stopWaiting() {
  firstPagesWait_ = false;
  for (WebKitWebView* view : std::exchange(waiting_, {})) {
    ViewState::Of(view).arrived();
    g_object_unref(view);
  }
}

}  // namespace tembrix::browser
