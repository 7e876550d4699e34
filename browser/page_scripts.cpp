/*
 * Looks a script up by name among the built-in resources and hands it to the view's content
 * manager. It reaches only documents that start afterwards, so add it before loading the page that
 * needs it.
 */
#include "browser/page_scripts.h"

namespace tembrix::browser {

std::string PageScriptSource(const char* name) {
  const std::string path = std::string("/org/tembrix/browser/scripts/") + name;
  GBytes* built = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  // The module is built with every script it names; one missing is a fault of the build.
  if (!built) g_error("the page script %s is not built in", name);
  gsize size = 0;
  const auto* source = static_cast<const char*>(g_bytes_get_data(built, &size));
  // Copied, so that the text outlives the resource bytes released below.
  std::string text(source, size);
  g_bytes_unref(built);
  return text;
}

void AddPageScript(WebKitWebView* view, const char* name, const char* world) {
  const std::string source = PageScriptSource(name);
  constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
  constexpr auto kStart = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  // The trailing nulls are the allow and block lists: without them the script runs at every
  // address.
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), kFrames, kStart, world, nullptr,
                                               nullptr)
            : webkit_user_script_new(source.c_str(), kFrames, kStart, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  // The content manager holds its own reference, so this one is dropped.
  webkit_user_script_unref(script);
}

}  // namespace tembrix::browser
