#include "browser/site_hiding_sheets.h"

#include <memory>

#include "filters/engine_rule.h"
#include "filters/site_hiding.h"

namespace tembrix::browser {
namespace {

struct Read {
  filters::SiteHiding hiding;
  std::vector<bool> made;
};

Read& Sheets() {
  static auto* read = new Read;  // sheets may still be asked for while the program ends
  return *read;
}

struct File {
  std::string path, name;
  void (*done)(bool any);
};

void ReadInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto& file = *static_cast<File*>(data);
  g_autofree gchar* text = nullptr;
  gsize length = 0;
  auto* hiding = new filters::SiteHiding;
  if (g_file_get_contents(file.path.c_str(), &text, &length, nullptr)) {
    *hiding = filters::SiteHiding({text, length}, file.name);
  }
  g_task_return_pointer(task, hiding,
                        [](gpointer read) { delete static_cast<filters::SiteHiding*>(read); });
}

void ReadDone(GObject*, GAsyncResult* result, gpointer) {
  const auto& file = *static_cast<File*>(g_task_get_task_data(G_TASK(result)));
  const std::unique_ptr<filters::SiteHiding> hiding(
      static_cast<filters::SiteHiding*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
  const std::size_t sheets = hiding->size();
  if (sheets > 0) Sheets() = {std::move(*hiding), std::vector<bool>(sheets)};
  file.done(sheets > 0);
}

WebKitUserStyleSheet* MakeStyleSheet(const filters::SiteStyleSheet& sheet) {
  const auto patterns = [](const std::vector<std::string>& from) {
    std::vector<const char*> list;
    for (const std::string& pattern : from) list.push_back(pattern.c_str());
    list.push_back(nullptr);
    return list;
  };
  return webkit_user_style_sheet_new(sheet.css.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_STYLE_LEVEL_USER, patterns(sheet.allowed).data(),
                                     patterns(sheet.blocked).data());
}

}  // namespace

void ReadSiteHidingSheets(const std::string& path, const std::string& name,
                          void (*done)(bool any)) {
  GTask* task = g_task_new(nullptr, nullptr, ReadDone, nullptr);
  g_task_set_task_data(task, new File{path, name, done},
                       [](gpointer file) { delete static_cast<File*>(file); });
  g_task_run_in_thread(task, ReadInThread);
  g_object_unref(task);
}

std::vector<WebKitUserStyleSheet*> NewSiteHidingSheetsFor(const char* address) {
  Read& read = Sheets();
  std::vector<WebKitUserStyleSheet*> made;
  for (const std::size_t sheet : read.hiding.For(filters::HostOf(address))) {
    if (read.made[sheet]) continue;
    read.made[sheet] = true;
    made.push_back(MakeStyleSheet(read.hiding.Sheet(sheet)));
  }
  return made;
}

}  // namespace tembrix::browser
