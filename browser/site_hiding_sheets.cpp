/*
 * Reads site hiding rules on a worker thread and turns them into WebKit style sheets as addresses
 * need them. A GTask carries the request out and brings the result back to the main context of the
 * thread that asked. There hiding_ and made_ are replaced together, since one sheet number indexes
 * both.
 */
#include "browser/site_hiding_sheets.h"

#include <memory>

#include "filters/engine_rule.h"

namespace tembrix::browser {
namespace {

struct File {
  std::string path, name;
  std::function<void(filters::SiteHiding read)> done;
};

void ReadInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto& file = *static_cast<File*>(data);
  g_autofree gchar* text = nullptr;
  gsize length = 0;
  auto* hiding = new filters::SiteHiding;
  // A failed read still returns a default-made object, never null, because ReadDone dereferences
  // the result unchecked.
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
  file.done(std::move(*hiding));
}

WebKitUserStyleSheet* MakeStyleSheet(const filters::SiteStyleSheet& sheet) {
  const auto patterns = [](const std::vector<std::string>& from) {
    std::vector<const char*> list;
    for (const std::string& pattern : from) list.push_back(pattern.c_str());
    list.push_back(nullptr);
    return list;
  };
  // The temporary pointer lists last until this call returns; their strings belong to `sheet`.
  return webkit_user_style_sheet_new(sheet.css.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_STYLE_LEVEL_USER, patterns(sheet.allowed).data(),
                                     patterns(sheet.blocked).data());
}

}  // namespace

void SiteHidingSheets::read(const std::string& path, const std::string& name,
                            std::function<void(bool any)> done) {
  auto take = [this, done = std::move(done)](filters::SiteHiding read) {
    const std::size_t sheets = read.size();
    // A reading without sheets leaves the earlier rules and their marks in place.
    if (sheets > 0) {
      hiding_ = std::move(read);
      made_.assign(sheets, false);
    }
    done(sheets > 0);
  };
  GTask* task = g_task_new(nullptr, nullptr, ReadDone, nullptr);
  g_task_set_task_data(task, new File{path, name, std::move(take)},
                       [](gpointer file) { delete static_cast<File*>(file); });
  g_task_run_in_thread(task, ReadInThread);
  // The running task holds its own reference, so the File lives until ReadDone has used it.
  g_object_unref(task);
}

std::vector<WebKitUserStyleSheet*> SiteHidingSheets::newSheetsFor(const char* address) {
  std::vector<WebKitUserStyleSheet*> made;
  for (const std::size_t sheet : hiding_.For(filters::HostOf(address))) {
    // If sheets 2 and 5 match and 2 is marked, only 5 is made and returned.
    if (made_[sheet]) continue;
    made_[sheet] = true;
    made.push_back(MakeStyleSheet(hiding_.Sheet(sheet)));
  }
  return made;
}

}  // namespace tembrix::browser
