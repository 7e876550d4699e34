#include "browser/content_filters.h"

#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "browser/module_files.h"
#include "filters/filter_lists.h"
#include "host/report.h"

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

}  // namespace

std::unique_ptr<FilterStore> PrepareContentFilters(WebKitWebContext* context) {
  const char* setting = g_getenv("TEMBRIX_CONTENT_FILTER");
  if (setting && g_ascii_strcasecmp(setting, "off") == 0) return nullptr;
  std::vector<std::string> files = ListFiles();
  if (files.empty()) {
    ReportLine("找不到广告过滤列表（EasyList），网页不过滤广告。");
    return nullptr;
  }
  g_autofree gchar* directory =
      g_build_filename(g_get_user_cache_dir(), "tembrix", "content-filters", nullptr);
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
  return std::make_unique<FilterStore>(std::move(files), directory,
                                       BesideThisModule("tembrix-filter-compiler"));
}

}  // namespace tembrix::browser
