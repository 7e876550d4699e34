// tembrix-filter-compiler STORE LIST...
//
// Compiles ad-blocking filter lists into the web engine's content filters in the folder STORE,
// one of the converted lists at a time, first to last, skipping those already stored there; on
// standard output a line "stored IDENTIFIER" as soon as each is stored (and at once for those
// found stored; compiler_lines.h). The browser module runs it in a process of its own: its
// seconds of CPU after the first list go to the lowest priority, the program's windows and videos
// never wait for it, and the program can end at any moment: what is stored stays, and the next
// run goes on from there.
// Filters of other lists are removed from the store; one compiler at a time works on a store.
// Before the lists, the files of what the engine does not compile (address_blocks.h,
// site_hiding.h), a line "stored FILE" each.

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "browser/compiler_lines.h"
#include "filters/filter_lists.h"
#include "host/report.h"

namespace {

// Past the first list, which a first page waits for, the compile must never take CPU from the
// program or its videos.
void LowestPriority() {
  setpriority(PRIO_PROCESS, 0, 19);
  const sched_param parameters{};
  sched_setscheduler(0, SCHED_IDLE, &parameters);
}

// Waits while another compiler works on the store; the lock goes with this process.
bool LockStore(const std::string& store) {
  g_mkdir_with_parents(store.c_str(), 0700);
  const std::string path = store + "/compiling.lock";
  const int lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return lock >= 0 && flock(lock, LOCK_EX) == 0;
}

rusage Usage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

double CpuSeconds() {
  const rusage usage = Usage();
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The store's calls answer on the main loop; each is waited for in turn.
struct Call {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GAsyncResult* result = nullptr;
  ~Call() {
    if (result) g_object_unref(result);
    g_main_loop_unref(loop);
  }
  static void Answered(GObject*, GAsyncResult* result, gpointer self) {
    auto* call = static_cast<Call*>(self);
    call->result = G_ASYNC_RESULT(g_object_ref(result));
    g_main_loop_quit(call->loop);
  }
  GAsyncResult* Wait() {
    g_main_loop_run(loop);
    return result;
  }
};

std::set<std::string> StoredIdentifiers(WebKitUserContentFilterStore* store) {
  Call call;
  webkit_user_content_filter_store_fetch_identifiers(store, nullptr, Call::Answered, &call);
  g_auto(GStrv) stored =
      webkit_user_content_filter_store_fetch_identifiers_finish(store, call.Wait());
  std::set<std::string> identifiers;
  for (char** identifier = stored; identifier && *identifier; ++identifier) {
    identifiers.emplace(*identifier);
  }
  return identifiers;
}

void Remove(WebKitUserContentFilterStore* store, const std::string& identifier) {
  Call call;
  webkit_user_content_filter_store_remove(store, identifier.c_str(), nullptr, Call::Answered,
                                          &call);
  webkit_user_content_filter_store_remove_finish(store, call.Wait(), nullptr);
}

bool Compile(WebKitUserContentFilterStore* store, const std::string& identifier,
             const std::string& rules) {
  Call call;
  g_autoptr(GBytes) source = g_bytes_new_static(rules.data(), rules.size());
  webkit_user_content_filter_store_save(store, identifier.c_str(), source, nullptr, Call::Answered,
                                        &call);
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(store, call.Wait(), &error);
  if (!filter) {
    tembrix::ReportLine("无法编译广告过滤规则（%s），网页不过滤广告。", error->message);
    g_error_free(error);
    return false;
  }
  webkit_user_content_filter_unref(filter);
  return true;
}

// The lists' files that the engine does not compile (address_blocks.h, site_hiding.h), written
// unless they are this lists' already; a file replaces the one before it at once and whole.
bool StartsWith(const char* path, const std::string& line) {
  std::string start(line.size(), '\0');
  std::FILE* file = std::fopen(path, "rb");
  const bool same =
      file && std::fread(start.data(), 1, start.size(), file) == start.size() && start == line;
  if (file) std::fclose(file);
  return same;
}

bool WriteUncompiled(const std::string& store, const char* file, const std::string& name,
                     const std::string& text) {
  g_autofree gchar* path = g_build_filename(store.c_str(), file, nullptr);
  const std::string header = "! " + name + "\n";
  if (StartsWith(path, header)) return true;
  GError* error = nullptr;
  const std::string contents = header + text;
  if (!g_file_set_contents(path, contents.data(), static_cast<gssize>(contents.size()), &error)) {
    tembrix::ReportLine("无法保存广告过滤规则（%s），网页不过滤广告。", error->message);
    g_error_free(error);
    return false;
  }
  return true;
}

void Announce(const std::string& stored) {
  std::fputs(tembrix::browser::StoredLine(stored).c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    g_printerr("usage: %s STORE LIST...\n", argv[0]);
    return 2;
  }
  std::setlocale(LC_ALL, "");
  // Whoever reads the lines may end first; that must not end this with a broken pipe.
  signal(SIGPIPE, SIG_IGN);
  const gint64 start = g_get_monotonic_time();
  const double cpuAtStart = CpuSeconds();
  if (!LockStore(argv[1])) {
    tembrix::ReportLine("无法使用广告过滤规则的存储位置 %s，网页不过滤广告。", argv[1]);
    return 1;
  }
  std::vector<std::string> texts;
  for (int i = 2; i < argc; ++i) {
    gchar* text = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(argv[i], &text, &length, &error)) {
      tembrix::ReportLine("无法读取广告过滤列表（%s），网页不过滤广告。", error->message);
      g_error_free(error);
      return 1;
    }
    texts.emplace_back(text, length);
    g_free(text);
  }
  const std::vector<std::string_view> lists(texts.begin(), texts.end());
  const std::string name = tembrix::CompiledListsName(lists);

  g_autoptr(WebKitUserContentFilterStore) store = webkit_user_content_filter_store_new(argv[1]);
  std::set<std::string> stored = StoredIdentifiers(store);
  for (const std::string& identifier : stored) {
    if (!tembrix::ListPlaceOf(identifier, name)) Remove(store, identifier);
  }
  const tembrix::ContentRules rules = tembrix::ConvertFilterLists(lists);
  texts.clear();
  for (const auto& [file, text] : {std::pair{tembrix::kAddressBlocksFile, &rules.addressBlocks},
                                   std::pair{tembrix::kSiteHidingFile, &rules.siteHiding}}) {
    if (!WriteUncompiled(argv[1], file, name, *text)) return 1;
    Announce(file);
  }
  std::size_t compiled = 0;
  for (std::size_t i = 0; i < rules.lists.size(); ++i) {
    const std::string identifier =
        tembrix::ListIdentifier(name, {.list = i + 1, .lists = rules.lists.size()});
    if (!stored.contains(identifier)) {
      if (!Compile(store, identifier, rules.lists[i])) return 1;
      ++compiled;
    }
    Announce(identifier);
    if (i == 0) LowestPriority();
  }
  // Once per change of the lists: what became of them, for whoever looks into blocking.
  if (compiled > 0) {
    tembrix::ReportLine(
        "广告过滤列表已编译：%zu 条过滤规则，%zu 条无法转换而略过，%zu 组规则（本次编译 "
        "%zu 组），用时 %.1f 秒（CPU %.1f 秒，内存峰值 %ld MiB）。",
        rules.converted, rules.skipped, rules.lists.size(), compiled,
        static_cast<double>(g_get_monotonic_time() - start) / G_USEC_PER_SEC,
        CpuSeconds() - cpuAtStart, Usage().ru_maxrss / 1024);
  }
  return 0;
}
