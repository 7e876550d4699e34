#include "browser/engine_environment.h"

#include <glib.h>
#include <stdlib.h>

#include <string>

#include "browser/accessibility_bus.h"
#include "browser/module_place.h"

namespace tembrix::browser {
namespace {

// Whether the machine has a GPU that OpenGL can draw with: a render node of the kernel's. Without
// one, Mesa's software renderer is all there is.
bool HasGpuRenderNode() {
  g_autoptr(GDir) devices = g_dir_open("/dev/dri", 0, nullptr);
  while (const char* name = devices ? g_dir_read_name(devices) : nullptr) {
    if (g_str_has_prefix(name, "renderD")) return true;
  }
  return false;
}

// `entry` added to the environment's list `name` (whose entries `separator` parts), once.
void AddToList(const char* name, const std::string& entry, const char* separator) {
  const char* list = g_getenv(name);
  if (!list || !*list) {
    g_setenv(name, entry.c_str(), TRUE);
    return;
  }
  g_auto(GStrv) entries = g_strsplit(list, separator, -1);
  if (g_strv_contains(entries, entry.c_str())) return;
  g_setenv(name, (entry + separator + list).c_str(), TRUE);
}

// The program's GStreamer plugin (media_plugin.cpp), in its folder beside the module under the
// tracer's name, as its build names them, named for the pages' processes beside any plugins and
// tracers of the user's own.
void NameTheMediaPlugin() {
  const std::string& module = ModulePath();
  if (!g_path_is_absolute(module.c_str())) return;
  g_autofree gchar* folder = g_path_get_dirname(module.c_str());
  g_autofree gchar* plugins = g_build_filename(folder, "media-plugin", nullptr);
  AddToList("GST_PLUGIN_PATH", plugins, G_SEARCHPATH_SEPARATOR_S);
  AddToList("GST_TRACERS", "tembrixmedia", ";");
}

}  // namespace

// Where OpenGL is software, pages are painted on the CPU and only composited with OpenGL, which
// the page's process reads from WEBKIT_SKIA_ENABLE_CPU_RENDERING (a setting of the user's own
// stays). Painted through the software renderer, by threads with OpenGL contexts of their own
// beside the compositor's, a page's process took about 80 MiB more over a session of videos, and
// now and then crashed in the renderer (ARCHITECTURE.md).
//
// Allocations of 128 KiB and more are mapped of their own and given back when freed. glibc's
// default raises that threshold to the largest block freed so far, after which a page's video
// buffers and tiles came from the heaps of its dozens of threads and stayed there freed: the page's
// process held several times the memory it used (ARCHITECTURE.md).
void PrepareEngineEnvironment() {
  if (!HasGpuRenderNode()) setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
  setenv("MALLOC_MMAP_THRESHOLD_", "131072", 0);
  NameTheMediaPlugin();
  LeaveOutAnUnreachableAccessibilityBus();
}

}  // namespace tembrix::browser
