#include "browser/content_filters.h"

#include <dlfcn.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "browser/site_hiding_sheets.h"
#include "browser/view_state.h"
#include "filters/filter_lists.h"

namespace tembrix::browser {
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

// The compiler (filter_compiler.cpp) and the pages' part (page_extension.cpp) beside this module.
std::string BesideThisModule(const char* name) {
  Dl_info module{};
  if (!dladdr(reinterpret_cast<void*>(&ListFiles), &module) || !module.dli_fname) return {};
  g_autofree gchar* directory = g_path_get_dirname(module.dli_fname);
  g_autofree gchar* path = g_build_filename(directory, name, nullptr);
  return path;
}

// Everything about the program's filters. Made once and never destroyed: the engine's and the
// compiler's answers may still arrive while the program ends.
struct Filters {
  // Whether a view's first page waits: while the first list (new windows, common ad hosts) is on
  // its way, or a stored list is being loaded or the sites' hiding read (milliseconds).
  bool firstPagesWait = false;
  bool firstListIn = false;
  std::size_t loading = 0;
  std::vector<std::string> files;
  std::string name;  // the lists' stored name
  std::string storeDirectory;
  WebKitUserContentFilterStore* store = nullptr;
  std::set<std::string> asked;  // identifiers loaded or being loaded
  std::vector<WebKitUserContentFilter*> ready;
  std::vector<WebKitUserStyleSheet*> siteHiding;  // the sites' sheets made so far
  // The site hiding's file is being read, or was read whole; asked for again meanwhile.
  bool siteHidingRead = false, siteHidingAskedAgain = false;
  // Views whose first page waits for the first list (a reference each), and every view, for the
  // lists still to come.
  std::vector<WebKitWebView*> waiting;
  std::vector<GWeakRef*> views;
  bool compiling = false;
};

Filters& Shared() {
  static auto* filters = new Filters;
  return *filters;
}

void Apply(WebKitWebView* view, WebKitUserContentFilter* filter) {
  webkit_user_content_manager_add_filter(webkit_web_view_get_user_content_manager(view), filter);
}

void Apply(WebKitWebView* view, const std::vector<WebKitUserStyleSheet*>& sheets) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  for (WebKitUserStyleSheet* sheet : sheets) webkit_user_content_manager_add_style_sheet(manager, sheet);
}

// The views' first pages go ahead: with the first list, or without it when it cannot come.
void StopWaiting() {
  Shared().firstPagesWait = false;
  for (WebKitWebView* view : std::exchange(Shared().waiting, {})) {
    ViewState::Of(view).arrived();
    g_object_unref(view);
  }
}

template <typename Filter>
void AddToEveryView(const Filter& filter) {
  std::erase_if(Shared().views, [&filter](GWeakRef* weak) {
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
void StopWaitingWhenIn() {
  if (Shared().firstListIn && Shared().loading == 0) StopWaiting();
}

bool IsFirstList(const std::string& identifier) {
  const std::optional<ListPlace> place = ListPlaceOf(identifier, Shared().name);
  return place && place->list == 1;
}

void Compile();

// A stored list that cannot be loaded (a newer engine's, or a damaged file) is made again.
void Loaded(GObject* store, GAsyncResult* result, gpointer identifier) {
  g_autofree auto* name = static_cast<gchar*>(identifier);
  GError* error = nullptr;
  WebKitUserContentFilter* filter = webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  Filters& filters = Shared();
  --filters.loading;
  if (filter) {
    filters.ready.push_back(filter);
    AddToEveryView(filter);
    filters.firstListIn |= IsFirstList(name);
  } else {
    g_error_free(error);
    filters.asked.erase(name);
    webkit_user_content_filter_store_remove(filters.store, name, nullptr, nullptr, nullptr);
    Compile();
  }
  StopWaitingWhenIn();
}

void Load(const std::string& identifier) {
  Filters& filters = Shared();
  if (!filters.asked.insert(identifier).second) return;
  ++filters.loading;
  webkit_user_content_filter_store_load(filters.store, identifier.c_str(), nullptr, Loaded,
                                        g_strdup(identifier.c_str()));
}

void ReadSiteHiding();

// The sites' sheets that a frame at `address` needs, to every view, before the frame's document
// is made.
void AddSiteHidingFor(const char* address) {
  Filters& filters = Shared();
  const std::vector<WebKitUserStyleSheet*> sheets = NewSiteHidingSheetsFor(address);
  filters.siteHiding.insert(filters.siteHiding.end(), sheets.begin(), sheets.end());
  AddToEveryView(sheets);
}

gboolean AddSiteHidingForNavigation(WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    AddSiteHidingFor(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  }
  return FALSE;  // decided as it would be without the filters
}

void SiteHidingRead(bool any) {
  Filters& filters = Shared();
  --filters.loading;
  if (!any) {  // not written yet, or another lists'
    filters.siteHidingRead = false;
    if (std::exchange(filters.siteHidingAskedAgain, false)) ReadSiteHiding();
  } else {
    // For the pages already shown, if any; the sheets for every site but some in any case.
    std::vector<std::string> shown;
    for (GWeakRef* weak : filters.views) {
      if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(weak))) {
        if (const char* address = webkit_web_view_get_uri(view)) shown.emplace_back(address);
        g_object_unref(view);
      }
    }
    AddSiteHidingFor(nullptr);
    for (const std::string& address : shown) AddSiteHidingFor(address.c_str());
  }
  StopWaitingWhenIn();
}

// The sites' hiding, from its file; nothing comes of a file that is another lists' (the compiler
// writes this lists' later, and says so).
void ReadSiteHiding() {
  Filters& filters = Shared();
  if (filters.siteHidingRead) {
    filters.siteHidingAskedAgain = true;
    return;
  }
  filters.siteHidingRead = true;
  ++filters.loading;
  g_autofree gchar* path =
      g_build_filename(filters.storeDirectory.c_str(), kSiteHidingFile, nullptr);
  ReadSiteHidingSheets(path, filters.name, SiteHidingRead);
}

// The compiler's lines, "stored IDENTIFIER" (or the name of a file it wrote), one at a time until
// it ends.
void ReadLine(GDataInputStream* lines);

void LineRead(GObject* stream, GAsyncResult* result, gpointer) {
  auto* lines = G_DATA_INPUT_STREAM(stream);
  g_autofree gchar* line = g_data_input_stream_read_line_finish(lines, result, nullptr, nullptr);
  if (!line) {
    g_object_unref(lines);
    Filters& filters = Shared();
    filters.compiling = false;
    // Compiling took hundreds of megabytes in the compiler; here, loading the lists a little.
    malloc_trim(0);
    StopWaiting();  // in case the compiler failed before the first list: it has said why
    return;
  }
  if (g_str_has_prefix(line, "stored ")) {
    const std::string stored = line + strlen("stored ");
    if (stored == kSiteHidingFile) {
      ReadSiteHiding();
    } else if (stored != kAddressBlocksFile) {  // the pages' processes read that one
      Load(stored);
    }
  }
  ReadLine(lines);
}

void ReadLine(GDataInputStream* lines) {
  g_data_input_stream_read_line_async(lines, G_PRIORITY_DEFAULT, nullptr, LineRead, nullptr);
}

// The compiler ends with the program (it is killed then): what it has stored stays.
void EndWithTheProgram(gpointer) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void Compile() {
  Filters& filters = Shared();
  if (filters.compiling) return;
  std::vector<const char*> arguments;
  const std::string compiler = BesideThisModule("tembrix-filter-compiler");
  arguments.push_back(compiler.c_str());
  arguments.push_back(filters.storeDirectory.c_str());
  for (const std::string& file : filters.files) arguments.push_back(file.c_str());
  arguments.push_back(nullptr);
  g_autoptr(GSubprocessLauncher) launcher =
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  g_subprocess_launcher_set_child_setup(launcher, EndWithTheProgram, nullptr, nullptr);
  GError* error = nullptr;
  g_autoptr(GSubprocess) process = g_subprocess_launcher_spawnv(launcher, arguments.data(), &error);
  if (!process) {
    g_printerr("tembrix: 无法编译广告过滤规则（%s），网页不过滤广告。\n", error->message);
    g_error_free(error);
    return StopWaiting();
  }
  filters.compiling = true;
  ReadLine(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process)));
}

// Loads the lists stored under the lists' name, and has the compiler make those that are not.
void StoredFound(GObject* store, GAsyncResult* result, gpointer) {
  ReadSiteHiding();
  g_auto(GStrv) stored = webkit_user_content_filter_store_fetch_identifiers_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result);
  std::size_t found = 0, whole = 0;
  for (char** identifier = stored; identifier && *identifier; ++identifier) {
    const std::optional<ListPlace> place = ListPlaceOf(*identifier, Shared().name);
    if (!place) continue;
    ++found;
    whole = place->lists;
    Load(*identifier);
  }
  if (found == 0 || found != whole) Compile();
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

void ListsNamed(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  auto* name = static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result), &error));
  if (!name) {
    g_printerr("tembrix: 无法读取广告过滤列表（%s），网页不过滤广告。\n", error->message);
    g_error_free(error);
    return StopWaiting();
  }
  Filters& filters = Shared();
  filters.name = name;
  g_free(name);
  filters.store = webkit_user_content_filter_store_new(filters.storeDirectory.c_str());
  webkit_user_content_filter_store_fetch_identifiers(filters.store, nullptr, StoredFound, nullptr);
}

}  // namespace

void PrepareContentFilters(WebKitWebContext* context) {
  const char* setting = g_getenv("TEMBRIX_CONTENT_FILTER");
  if (setting && g_ascii_strcasecmp(setting, "off") == 0) return;
  Filters& filters = Shared();
  filters.files = ListFiles();
  if (filters.files.empty()) {
    g_printerr("tembrix: 找不到广告过滤列表（EasyList），网页不过滤广告。\n");
    return;
  }
  g_autofree gchar* directory =
      g_build_filename(g_get_user_cache_dir(), "tembrix", "content-filters", nullptr);
  filters.storeDirectory = directory;
  // The pages' processes read the address blocks there, in their sandbox, which mounts the folder
  // itself where it is (a link to it would lead nowhere there).
  g_mkdir_with_parents(directory, 0700);
  g_autofree char* folder = realpath(directory, nullptr);
  if (!folder) folder = g_strdup(directory);
  g_autofree gchar* addressBlocks = g_build_filename(folder, kAddressBlocksFile, nullptr);
  webkit_web_context_set_web_extensions_directory(context,
                                                  BesideThisModule("page-extension").c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_new_string(addressBlocks));
  webkit_web_context_add_path_to_sandbox(context, folder, TRUE);
  filters.firstPagesWait = true;
  GTask* task = g_task_new(nullptr, nullptr, ListsNamed, nullptr);
  g_task_set_task_data(task, new std::vector<std::string>(filters.files), [](gpointer files) {
    delete static_cast<std::vector<std::string>*>(files);
  });
  g_task_run_in_thread(task, NameInThread);
  g_object_unref(task);
}

bool FilterView(WebKitWebView* view) {
  Filters& filters = Shared();
  for (WebKitUserContentFilter* filter : filters.ready) Apply(view, filter);
  Apply(view, filters.siteHiding);
  if (filters.storeDirectory.empty()) return false;  // not filtered
  auto* weak = new GWeakRef;
  g_weak_ref_init(weak, view);
  filters.views.push_back(weak);
  g_signal_connect(view, "decide-policy", G_CALLBACK(AddSiteHidingForNavigation), nullptr);
  if (!filters.firstPagesWait) return false;
  filters.waiting.push_back(WEBKIT_WEB_VIEW(g_object_ref(view)));
  return true;
}

}  // namespace tembrix::browser
