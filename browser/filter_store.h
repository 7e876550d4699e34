#pragma once
// The program's ad filters, for every view of its web context (content_filters.h says where the
// lists come from). Stored lists are loaded from the engine's store; the compiler
// (filter_compiler.cpp) is started for those missing, and each list it stores is added to every
// view as it comes. A view's first page waits for the first list (new windows and the most common
// ad hosts), or for the stored lists and the sites' hiding being loaded (milliseconds).
//
// The store lives as long as the web context that owns it, which is the run: the engine's and
// the compiler's answers may still arrive while the program ends.

#include <webkit2/webkit2.h>

#include <set>
#include <string>
#include <vector>

#include "browser/site_hiding_sheets.h"

namespace tembrix::browser {

class FilterStore {
 public:
  // Reads and names the lists' `files` (off the main thread), then loads those stored in
  // `directory` and has `compiler` make the others.
  FilterStore(std::vector<std::string> files, std::string directory, std::string compiler);
  FilterStore(const FilterStore&) = delete;
  FilterStore& operator=(const FilterStore&) = delete;

  // Gives the view the filters there are, and those to come as they come. True when the view's
  // first page is to wait for the first list, which is on its way: the view's state is told when
  // it has come (view_state.h).
  bool filterView(WebKitWebView* view);

 private:
  static void Named(GObject*, GAsyncResult* result, gpointer self);
  static void StoredFound(GObject* store, GAsyncResult* result, gpointer self);
  static void Loaded(GObject* store, GAsyncResult* result, gpointer loading);
  static void LineRead(GObject* stream, GAsyncResult* result, gpointer self);
  static gboolean AddSiteHidingForNavigation(WebKitWebView*, WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer self);
  void load(const std::string& identifier);
  void loaded(const std::string& identifier, WebKitUserContentFilter* filter);
  void compile();
  void readLine(GDataInputStream* lines);
  void compilerEnded();
  void readSiteHiding();
  void siteHidingRead(bool any);
  void addSiteHidingFor(const char* address);
  template <typename Filter>
  void addToEveryView(const Filter& filter);
  void stopWaitingWhenIn();
  void stopWaiting();

  // The lists, as found, and where they are kept.
  const std::vector<std::string> files_;
  const std::string directory_;
  const std::string compiler_;
  std::string name_;  // the lists' stored name, once they are read

  // The engine's store and what has come of it, a reference each.
  WebKitUserContentFilterStore* store_ = nullptr;
  std::set<std::string> asked_;  // identifiers loaded or being loaded
  std::vector<WebKitUserContentFilter*> ready_;
  SiteHidingSheets siteHiding_;
  std::vector<WebKitUserStyleSheet*> siteSheets_;  // the sites' sheets made so far

  // The views: those whose first page waits for the first list (a reference each), and every
  // view (weakly), for the lists still to come.
  std::vector<WebKitWebView*> waiting_;
  std::vector<GWeakRef*> views_;

  // How far it has got. The first pages wait while the first list is on its way, or a stored list
  // is being loaded or the sites' hiding read.
  bool firstPagesWait_ = true;
  bool firstListIn_ = false;
  std::size_t loading_ = 0;
  bool compiling_ = false;
  // The sites' hiding is being read, or was read whole; asked for again meanwhile.
  bool siteHidingRead_ = false, siteHidingAskedAgain_ = false;
};

}  // namespace tembrix::browser
