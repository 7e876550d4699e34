// The skin engine. A skin file is a resource bundle (made by glib-compile-resources) holding
// the style sheet /org/tembrix/skin/skin.css and the images it names by resource:// addresses.

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>

#include "attach.h"
#include "bundle_check.h"
#include "host_path.h"

namespace skin_engine {
namespace {

constexpr char kStyleSheet[] = "/org/tembrix/skin/skin.css";
constexpr goffset kLargestSkinFile = 16 * 1024 * 1024;
// Above the program's own styles (APPLICATION), below the colours the program gives single
// widgets, which must stay in force.
constexpr guint kSkinPriority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 50;

struct Skin {
  GResource* resource = nullptr;
  GtkCssProvider* provider = nullptr;
};

Skin skinInForce;

GBytes* ReadSkinFile(const char* windowsPath) {
  const std::string hostPath = HostPathFor(windowsPath);
  GStatBuf status;
  if (g_stat(hostPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size > kLargestSkinFile) {
    return nullptr;
  }
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(hostPath.c_str(), &contents, &length, nullptr)) return nullptr;
  return g_bytes_new_take(contents, length);
}

GResource* OpenBundle(GBytes* bytes) {
  if (!IsSoundBundle(bytes)) return nullptr;
  GResource* resource = g_resource_new_from_data(bytes, nullptr);
  if (resource == nullptr) return nullptr;
  if (!g_resource_get_info(resource, kStyleSheet, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr,
                           nullptr)) {
    g_resource_unref(resource);
    return nullptr;
  }
  return resource;
}

// Any complaint, a deprecation too, turns the style sheet down: a skin of ours parses cleanly, and
// GTK would repeat some complaints as warnings whenever the sheet is used.
void NoteParsingError(GtkCssProvider*, GtkCssSection*, GError*, gpointer failed) {
  *static_cast<bool*>(failed) = true;
}

GtkCssProvider* LoadStyleSheet(GResource* resource) {
  GBytes* css =
      g_resource_lookup_data(resource, kStyleSheet, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (css == nullptr) return nullptr;
  GtkCssProvider* provider = gtk_css_provider_new();
  bool failed = false;
  const gulong handler =
      g_signal_connect(provider, "parsing-error", G_CALLBACK(NoteParsingError), &failed);
  gsize length = 0;
  const auto* text = static_cast<const gchar*>(g_bytes_get_data(css, &length));
  gtk_css_provider_load_from_data(provider, text, static_cast<gssize>(length), nullptr);
  g_signal_handler_disconnect(provider, handler);
  g_bytes_unref(css);
  if (failed) {
    g_object_unref(provider);
    return nullptr;
  }
  return provider;
}

void Detach(GdkScreen* screen) {
  if (skinInForce.provider == nullptr) return;
  gtk_style_context_remove_provider_for_screen(screen, GTK_STYLE_PROVIDER(skinInForce.provider));
  g_object_unref(skinInForce.provider);
  g_resources_unregister(skinInForce.resource);
  g_resource_unref(skinInForce.resource);
  skinInForce = {};
}

// The images of the style sheet are looked up by resource:// address when a widget is drawn,
// so the bundle stays registered for as long as its style sheet is in force.
void Attach(GdkScreen* screen, GResource* resource, GtkCssProvider* provider) {
  Detach(screen);
  g_resources_register(resource);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider), kSkinPriority);
  skinInForce = {resource, provider};
}

AttachResult AttachSkin(const char* skinPath, const char* password) {
  if (skinPath == nullptr || *skinPath == '\0') return kNoSkinPath;
  if (password != nullptr && *password != '\0') return kPasswordNotSupported;
  GdkScreen* screen = gdk_screen_get_default();
  if (screen == nullptr) return kNoDisplay;

  GBytes* bytes = ReadSkinFile(skinPath);
  if (bytes == nullptr) return kUnreadable;
  GResource* resource = OpenBundle(bytes);
  g_bytes_unref(bytes);
  if (resource == nullptr) return kNotASkin;
  GtkCssProvider* provider = LoadStyleSheet(resource);
  if (provider == nullptr) {
    g_resource_unref(resource);
    return kBadStyle;
  }
  Attach(screen, resource, provider);
  return kAttached;
}

}  // namespace
}  // namespace skin_engine

extern "C" __attribute__((visibility("default"))) int SkinH_AttachEx(const char* skinPath,
                                                                     const char* password) {
  return skin_engine::AttachSkin(skinPath, password);
}
