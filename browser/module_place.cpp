/*
 * Walks the folders the loader reports for the running program and keeps the first path that is a
 * regular file. The search runs once, on the first call, and later calls return the same string.
 */
#include "browser/module_place.h"

#include <dlfcn.h>
#include <glib.h>
#include <link.h>

#include <cstddef>
#include <vector>

#include "browser/module.h"

namespace tembrix::browser {
namespace {

// The program's own search list, as the loader reports it: the library path, the program's run
// path, the system's folders.
std::vector<std::string> ProgramSearchPath() {
  void* program = dlopen(nullptr, RTLD_LAZY);
  Dl_serinfo size{};
  if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0) return {};
  // The loader's answer varies in length, so its size is asked for first. One element more covers
  // the division's remainder: with 16-byte elements, 100 bytes give 6 + 1, or 112 bytes.
  std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* list = reinterpret_cast<Dl_serinfo*>(storage.data());
  *list = size;
  if (dlinfo(program, RTLD_DI_SERINFO, list) != 0) return {};
  std::vector<std::string> folders;
  for (unsigned i = 0; i < list->dls_cnt; ++i) folders.emplace_back(list->dls_serpath[i].dls_name);
  return folders;
}

}  // namespace

const std::string& ModulePath() {
  static const std::string path = [] {
    for (const std::string& folder : ProgramSearchPath()) {
      g_autofree gchar* candidate =
          g_build_filename(folder.c_str(), TEMBRIX_BROWSER_MODULE_FILE, nullptr);
      if (g_file_test(candidate, G_FILE_TEST_IS_REGULAR)) return std::string(candidate);
    }
    return std::string(TEMBRIX_BROWSER_MODULE_FILE);
  }();
  return path;
}

}  // namespace tembrix::browser
