/*
 * Stands in front of the C library's setenv, unsetenv, putenv and clearenv, and notes calls made
 * while the process has several threads. Each wrapper first has Keep add a line to the shared
 * text, then passes the call on unchanged. ChangesBesideOtherThreads gives back the text gathered
 * so far.
 */
#include "environment_watch.h"

#include <dirent.h>
#include <dlfcn.h>

#include <mutex>

namespace tembrix::testing {
namespace {

std::mutex kept;
// Built on first use, so a call during static initialization finds a live string.
std::string& Changes() {
  static std::string changes;
  return changes;
}

int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  // Keep takes -1 as no other threads and records nothing.
  if (!tasks) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

// The variable's name alone: putenv's entry carries its value too.
void Keep(const char* call, const char* name) {
  if (ThreadCount() <= 1) return;
  // "A=1" gives "A"; without '=', find returns npos and the whole name stays.
  const std::string variable = name ? std::string(name).substr(0, std::string(name).find('=')) : "";
  const std::lock_guard lock(kept);
  Changes() += std::string(call) + " " + variable + "\n";
}

template <typename Function>
Function* Original(const char* symbol) {
  // RTLD_NEXT skips this file's own definition, which would otherwise call itself without end.
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

std::string ChangesBesideOtherThreads() {
  const std::lock_guard lock(kept);
  return Changes();
}

}  // namespace tembrix::testing

using tembrix::testing::Keep;
using tembrix::testing::Original;

extern "C" int setenv(const char* name, const char* value, int overwrite) {
  Keep("setenv", name);
  static auto* original = Original<int(const char*, const char*, int)>("setenv");
  return original(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) {
  Keep("unsetenv", name);
  static auto* original = Original<int(const char*)>("unsetenv");
  return original(name);
}

extern "C" int putenv(char* entry) {
  Keep("putenv", entry);
  static auto* original = Original<int(char*)>("putenv");
  return original(entry);
}

extern "C" int clearenv() {
  Keep("clearenv", nullptr);
  static auto* original = Original<int()>("clearenv");
  return original();
}
