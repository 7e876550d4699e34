/*
 * Wraps GLib's temporary directories and synchronous process calls; the box functions drive
 * xdotool through the same command runner, so each call blocks until its command ends.
 */
#include "support.h"

#include <glib.h>

namespace tembrix::testing {

std::string MakeTemporaryDirectory(const char* pattern) {
  g_autofree gchar* made = g_dir_make_tmp(pattern, nullptr);
  return made ? made : "";
}

std::string CommandOutput(const std::vector<std::string>& words) {
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  g_autofree gchar* output = nullptr;
  // The exit status is not asked for: a failing command still gives its output, one that cannot
  // start gives an empty string.
  g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
               nullptr, &output, nullptr, nullptr, nullptr);
  return output ? output : "";
}

std::string FatalBoxWindow() {
  const std::string ids = CommandOutput({"xdotool", "search", "--name", "^运行时错误$"});
  // Keeps the first id of several.
  return ids.substr(0, ids.find('\n'));
}

void PressKeyInFatalBox(const std::string& window, const char* key) {
  CommandOutput({"xdotool", "windowfocus", "--sync", window});
  CommandOutput({"xdotool", "key", "--window", window, key});
}

}  // namespace tembrix::testing
