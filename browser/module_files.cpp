/*
 * Asks the dynamic loader which shared object holds this very function, then joins the given name
 * to its folder without checking that the file exists.
 */
#include "browser/module_files.h"

#include <dlfcn.h>
#include <glib.h>

namespace tembrix::browser {

std::string BesideThisModule(const char* name) {
  Dl_info module{};
  if (!dladdr(reinterpret_cast<void*>(&BesideThisModule), &module) || !module.dli_fname) return {};
  g_autofree gchar* directory = g_path_get_dirname(module.dli_fname);
  g_autofree gchar* path = g_build_filename(directory, name, nullptr);
  return path;
}

}  // namespace tembrix::browser
