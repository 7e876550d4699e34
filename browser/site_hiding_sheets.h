#pragma once
// The hiding pinned to sites (filters/site_hiding.h) as the engine's user style sheets. The file
// is read on a worker, which owns what it reads. A site's sheets are made when a frame first goes
// to it: all of them, thousands, would cost the program and every page's process megabytes, and
// each new document a look at every one of them, for sites that a viewer of videos never visits.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "filters/site_hiding.h"

namespace tembrix::browser {

class SiteHidingSheets {
 public:
  // Reads the file at `path` when it holds the lists `name`'s, in place of what was read before,
  // and then tells `done` whether there were any sheets. The object must outlive the reading: it
  // is the filters' store's, which lives for the run.
  void read(const std::string& path, const std::string& name, std::function<void(bool any)> done);

  // The sheets that a frame at `address` needs and that were not made before, made now. Those
  // for every site but some come with the first address asked for, or with none (nullptr).
  std::vector<WebKitUserStyleSheet*> newSheetsFor(const char* address);

 private:
  filters::SiteHiding hiding_;
  std::vector<bool> made_;  // for each of hiding_'s sheets
};

}  // namespace tembrix::browser
