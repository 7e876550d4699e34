#pragma once
// Ads, pop-unders and trackers blocked in every view with the filter lists that Debian's
// ad-blocker packages carry (EasyList, EasyPrivacy), or the copy installed with the program. The
// lists become the web engine's content filters once: compiled, list by list, into the program's
// cache under identifiers made from their content, by a compiler process of the lowest priority
// (filter_compiler.cpp), so a start with unchanged lists only loads them and a start after an
// unfinished compile goes on from where it ended. A first page waits for the first, small list
// (new windows and the most common ad hosts, a fraction of a second to compile); the others are
// added to every page as they come. The blocks by address and the hiding pinned to sites, most
// of the lists, are not compiled: the pages' processes look each load up in a file
// (page_extension.cpp), and the hiding comes as style sheets.
// TEMBRIX_CONTENT_FILTER=off leaves pages unfiltered; TEMBRIX_FILTER_LISTS names other lists.

#include <webkit2/webkit2.h>

#include <memory>

#include "browser/filter_store.h"

namespace tembrix::browser {

// Finds the lists and readies their filters for the context's views, off the main thread and out
// of the process; nothing when pages are not filtered (turned off, or no lists found).
std::unique_ptr<FilterStore> PrepareContentFilters(WebKitWebContext* context);

}  // namespace tembrix::browser
