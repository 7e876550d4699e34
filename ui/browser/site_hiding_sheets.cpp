/*
 * Turns a file of hiding rules into WebKit user style sheets in three steps. A worker thread reads
 * and parses it, Read takes the parsed sheets back in the task's callback, and an idle source then
 * builds them in slices. Each step hands the next a heap object that the receiver frees, so no
 * state is shared. The add callback runs once per slice, and done runs once, after the last of
 * them.
 */
#include "ui/browser/site_hiding_sheets.h"

#include <memory>
#include <utility>

#include "filters/site_hiding.h"

namespace tembrix::gtk {
namespace {

constexpr std::size_t kSheetsPerSlice = 500;

using AddSheets = void (*)(const std::vector<WebKitUserStyleSheet*>& sheets);
using Done = void (*)(bool any);

struct File {
  std::string path, name;
};

// A file that cannot be read yields an empty vector rather than a task error, so Read can
// dereference the result and reports false through done.
void ReadInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto& file = *static_cast<File*>(data);
  g_autofree gchar* text = nullptr;
  gsize length = 0;
  auto* sheets = new std::vector<filters::SiteStyleSheet>;
  if (g_file_get_contents(file.path.c_str(), &text, &length, nullptr)) {
    *sheets = filters::ReadSiteHiding({text, length}, file.name);
  }
  g_task_return_pointer(task, sheets, [](gpointer made) {
    delete static_cast<std::vector<filters::SiteStyleSheet>*>(made);
  });
}

WebKitUserStyleSheet* MakeStyleSheet(const filters::SiteStyleSheet& sheet) {
  const auto patterns = [](const std::vector<std::string>& from) {
    std::vector<const char*> list;
    for (const std::string& pattern : from) list.push_back(pattern.c_str());
    list.push_back(nullptr);
    return list;
  };
  // The pointer arrays are temporaries that last until this call returns, and their strings belong
  // to the sheet; WebKit needs each array to end in null.
  return webkit_user_style_sheet_new(sheet.css.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_STYLE_LEVEL_USER, patterns(sheet.allowed).data(),
                                     patterns(sheet.blocked).data());
}

struct SheetsToMake {
  std::vector<filters::SiteStyleSheet> sheets;
  AddSheets add;
  Done done;
  std::size_t made = 0;
};

// With 1200 sheets the calls make 500, 500 and 200, and the third removes the source; exactly 500
// take one call, with no empty slice after it.
gboolean MakeASlice(gpointer data) {
  auto& toMake = *static_cast<SheetsToMake*>(data);
  std::vector<WebKitUserStyleSheet*> slice;
  for (; toMake.made < toMake.sheets.size() && slice.size() < kSheetsPerSlice; ++toMake.made) {
    slice.push_back(MakeStyleSheet(toMake.sheets[toMake.made]));
  }
  toMake.add(slice);
  return toMake.made < toMake.sheets.size() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// Runs as the idle source's destroy notify, hence after the last slice, and frees the state the
// slices worked on.
void AllMade(gpointer data) {
  const std::unique_ptr<SheetsToMake> toMake(static_cast<SheetsToMake*>(data));
  toMake->done(true);
}

void Read(GObject*, GAsyncResult* result, gpointer data) {
  const auto [add, done] = *static_cast<std::pair<AddSheets, Done>*>(data);
  delete static_cast<std::pair<AddSheets, Done>*>(data);
  const std::unique_ptr<std::vector<filters::SiteStyleSheet>> sheets(
      static_cast<std::vector<filters::SiteStyleSheet>*>(
          g_task_propagate_pointer(G_TASK(result), nullptr)));
  if (sheets->empty()) return done(false);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, MakeASlice,
                  new SheetsToMake{std::move(*sheets), add, done}, AllMade);
}

}  // namespace

void MakeSiteHidingSheets(const std::string& path, const std::string& name, AddSheets add,
                          Done done) {
  GTask* task = g_task_new(nullptr, nullptr, Read, new std::pair(add, done));
  // The worker may run after the caller's strings are gone, so the task owns copies of them.
  g_task_set_task_data(task, new File{path, name},
                       [](gpointer file) { delete static_cast<File*>(file); });
  g_task_run_in_thread(task, ReadInThread);
  g_object_unref(task);
}

}  // namespace tembrix::gtk
