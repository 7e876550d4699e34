#include "browser/downloads.h"

#include <glib/gstdio.h>

#include <utility>

#include "browser/box_bars.h"
#include "browser/box_texts.h"
#include "browser/download_names.h"
#include "browser/view_state.h"

namespace tembrix::browser {
namespace {

constexpr guint kNoticeSeconds = 8;
// Numbers tried after the name itself before the download counts as failed.
constexpr int kMostNumbers = 999;

// The user's Downloads folder as the desktop names it, else ~/Downloads; made when missing.
std::string DownloadsFolder() {
  const char* named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string folder = named ? named : std::string(g_get_home_dir()) + "/Downloads";
  g_mkdir_with_parents(folder.c_str(), 0755);
  return folder;
}

bool IsAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  char* disposition = nullptr;
  if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr)) {
    return false;
  }
  const bool attachment = g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                      WebKitPolicyDecisionType type, gpointer) {
  UserNavigations& navigations = ViewState::Of(view).navigations();
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    navigations.decided(webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    return FALSE;  // the engine goes on as it would
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(answer)) return FALSE;
  const char* address =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(answer));
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
  const bool shown =
      webkit_response_policy_decision_is_mime_type_supported(answer) && !IsAttachment(response);
  // An error status is the server's (or a proxy's) word that there is nothing here, never a file
  // to keep: such an answer goes the engine's way, shown when it can be, else the page stays.
  if (shown || webkit_uri_response_get_status_code(response) >= SOUP_STATUS_BAD_REQUEST) {
    navigations.take(address);  // came to a page or to nothing, not to a file
    return FALSE;
  }
  if (navigations.started(address)) {
    webkit_policy_decision_download(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// One download on its way: where it is written, the name it is to have, and the view to tell.
struct Download {
  explicit Download(WebKitWebView* from) : view(from) {
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
  Download(const Download&) = delete;
  Download& operator=(const Download&) = delete;

  WebKitWebView* view;  // null once the view is gone
  std::string folder;
  std::string temporary;
  std::string name;
  bool failed = false;

  ~Download() {
    if (view) g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
  void tell(const char* format, const std::string& what) const {
    if (!view) return;
    g_autofree gchar* text = g_strdup_printf(format, what.c_str());
    ViewState::Of(view).notice().tell(text);
  }
};

Download& SavedOf(WebKitDownload* download) {
  return *static_cast<Download*>(g_object_get_data(G_OBJECT(download), "tembrix-download"));
}

// Written under a hidden name of its own in the folder, so that the rename at the end stays on
// one file system.
gboolean DecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
  Download& saved = SavedOf(download);
  saved.folder = DownloadsFolder();
  saved.name = SafeDownloadName(suggested ? suggested : "");
  g_autofree gchar* unique = g_uuid_string_random();
  saved.temporary = saved.folder + "/.tembrix-" + unique + ".part";
  g_autofree gchar* uri = g_filename_to_uri(saved.temporary.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  return TRUE;
}

void Failed(WebKitDownload* download, GError*, gpointer) {
  Download& saved = SavedOf(download);
  saved.failed = true;
  if (!saved.temporary.empty()) g_unlink(saved.temporary.c_str());
  saved.tell(kBoxTexts.downloadFailed, saved.name);
}

// Whether all of the file came: the network's end of a transfer cut short (the server's
// connection closed before the length it had given) reaches the download as its finish.
bool Whole(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
  return webkit_download_get_received_data_length(download) >= announced;
}

// The complete file takes its name: the first of its numbered names that no file has.
void Finished(WebKitDownload* download, gpointer) {
  Download& saved = SavedOf(download);
  if (saved.failed) return;
  if (!Whole(download)) return Failed(download, nullptr, nullptr);
  g_autoptr(GFile) written = g_file_new_for_path(saved.temporary.c_str());
  for (int n = 0; n <= kMostNumbers; ++n) {
    const std::string path = saved.folder + "/" + NumberedName(saved.name, n);
    g_autoptr(GFile) named = g_file_new_for_path(path.c_str());
    g_autoptr(GError) error = nullptr;
    if (g_file_move(written, named, G_FILE_COPY_NOFOLLOW_SYMLINKS, nullptr, nullptr, nullptr,
                    &error)) {
      saved.tell(kBoxTexts.downloadSaved, path);
      return;
    }
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_EXISTS)) break;
  }
  g_unlink(saved.temporary.c_str());
  saved.tell(kBoxTexts.downloadFailed, saved.name);
}

void Started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  const char* address = webkit_uri_request_get_uri(webkit_download_get_request(download));
  if (!view || !ViewState::Of(view).navigations().take(address)) {
    webkit_download_cancel(download);
    return;
  }
  auto* saved = new Download(view);
  g_object_set_data_full(G_OBJECT(download), "tembrix-download", saved,
                         [](gpointer gone) { delete static_cast<Download*>(gone); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(DecideDestination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(Failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(Finished), nullptr);
}

}  // namespace

void UserNavigations::decided(WebKitNavigationAction* action) {
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool programs = std::exchange(programLoads_, false) &&
                        webkit_navigation_action_get_navigation_type(action) ==
                            WEBKIT_NAVIGATION_TYPE_OTHER;
  const bool redirected = webkit_navigation_action_is_redirect(action) && !address_.empty();
  if (programs || redirected || webkit_navigation_action_is_user_gesture(action)) {
    address_ = address ? address : "";
  }
}

bool UserNavigations::started(const char* address) const {
  return address && !address_.empty() && address_ == address;
}

bool UserNavigations::take(const char* address) {
  if (!started(address)) return false;
  address_.clear();
  return true;
}

void SaveDownloadsOf(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), nullptr);
}

void HandleDownloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(Started), nullptr);
}

DownloadNotice::DownloadNotice(GtkOverlay* frame)
    : bar_(MakeBoxBar(GTK_ALIGN_START, GTK_ALIGN_END)), label_(gtk_label_new("")) {
  GtkWidget* clickable = gtk_event_box_new();
  gtk_widget_set_tooltip_text(clickable, kBoxTexts.noticeTip);
  gtk_label_set_selectable(GTK_LABEL(label_), FALSE);
  gtk_label_set_ellipsize(GTK_LABEL(label_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_container_add(GTK_CONTAINER(clickable), label_);
  gtk_container_add(GTK_CONTAINER(bar_), clickable);
  gtk_widget_show(label_);
  gtk_widget_show(clickable);
  g_signal_connect_swapped(clickable, "button-press-event",
                           G_CALLBACK(+[](DownloadNotice* self) {
                             self->hide();
                             return TRUE;
                           }),
                           this);
  gtk_overlay_add_overlay(frame, bar_);
}

DownloadNotice::~DownloadNotice() {
  if (hiding_) g_source_remove(hiding_);
}

void DownloadNotice::tell(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  gtk_widget_show(bar_);
  if (hiding_) g_source_remove(hiding_);
  hiding_ = g_timeout_add_seconds(
      kNoticeSeconds,
      [](gpointer self) -> gboolean {
        auto* notice = static_cast<DownloadNotice*>(self);
        notice->hiding_ = 0;
        notice->hide();
        return G_SOURCE_REMOVE;
      },
      this);
}

void DownloadNotice::hide() {
  if (hiding_) g_source_remove(std::exchange(hiding_, 0));
  gtk_widget_hide(bar_);
}

}  // namespace tembrix::browser
