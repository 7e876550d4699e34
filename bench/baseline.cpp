// The benchmark's baseline: a bare gtkmm window holding a WebKitGTK view, with the web context
// options the program uses (persistent cache and cookie store, browser cache model, sandbox) and
// nothing else, WebKit's defaults for the rest (compositing among them). It opens centred at the
// main window's size and loads the address given as its one argument (a blank page without one).

#include <gtkmm.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

std::string BrowserDirectory(const char* base) { return std::string(base) + "/tembrix-baseline"; }

WebKitWebView* MakeView() {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", BrowserDirectory(g_get_user_data_dir()).c_str(),
      "base-cache-directory", BrowserDirectory(g_get_user_cache_dir()).c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  const std::string cookies = BrowserDirectory(g_get_user_data_dir()) + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                               cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_unref(context);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_zoom_text_only(settings, TRUE);
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_enable_mediasource(settings, TRUE);
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  const std::string address = argc > 1 ? argv[1] : "about:blank";
  Gtk::Main kit;
  Gtk::Window window;
  window.set_title("Tembrix baseline");
  window.set_default_size(1035, 728);
  window.set_position(Gtk::WIN_POS_CENTER);
  WebKitWebView* view = MakeView();
  window.add(*Gtk::manage(Glib::wrap(GTK_WIDGET(view))));
  webkit_web_view_load_uri(view, address.c_str());
  window.show_all();
  Gtk::Main::run(window);
  return 0;
}
