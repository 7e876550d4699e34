#pragma once
// Downloads, as browsers save them. A response that the box cannot show, or that its server
// sends as an attachment, is saved when the user started the navigation that brought it (a
// click, or an address the program was given); one that a page's script started by itself is
// refused. It goes to the user's Downloads folder (made when missing) under its own name made
// safe (download_names.h), numbered where that is taken, never over another file: it is written
// under a temporary name beside it and renamed only once complete, so a failed download leaves
// nothing under the name. The box then tells the user, without a dialog, where it was saved, in a
// notice over the page that goes after some seconds or at a click.

#include <webkit2/webkit2.h>

#include <string>

namespace tembrix::browser {

// Decides a new view's responses: shown, saved or refused.
void SaveDownloadsOf(WebKitWebView* view);

// Takes the context's downloads: each refused, or saved as above. Once, for the one context.
void HandleDownloads(WebKitWebContext* context);

// Which of a view's navigations the user started: a link followed by a click, or an address
// that the program was given for the user, followed through its redirects until its response
// comes. That response may be saved, once.
class UserNavigations {
 public:
  // The program is about to load an address for the user (its own load, or a window that a
  // click opened, shown in place).
  void programLoads() { programLoads_ = true; }
  void decided(WebKitNavigationAction* action);
  // Whether the address is that of the user's last navigation; `take` then forgets it.
  bool started(const char* address) const;
  bool take(const char* address);

 private:
  bool programLoads_ = false;
  std::string address_;
};

// The notice over the bottom left of the page.
class DownloadNotice {
 public:
  explicit DownloadNotice(GtkOverlay* frame);
  ~DownloadNotice();
  DownloadNotice(const DownloadNotice&) = delete;
  DownloadNotice& operator=(const DownloadNotice&) = delete;

  // Shows the text for some seconds.
  void tell(const std::string& text);

 private:
  void hide();

  GtkWidget* bar_;
  GtkWidget* label_;
  guint hiding_ = 0;
};

}  // namespace tembrix::browser
