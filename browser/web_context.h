#pragma once
// The program's one web context, which every view shares: a persistent cache and cookie store, so
// sites open from the disk cache first and logins survive restarts; its pages run in WebKit's
// sandbox, under a memory ceiling, with the ad filters (content_filters.h).

#include <webkit2/webkit2.h>

#include <optional>

#include "browser/filter_store.h"

namespace tembrix::browser {

// Makes the context, once and ahead of any view, with its pages' memory ceiling (none when empty),
// and starts readying the ad filters.
void MakeContext(std::optional<unsigned> memoryLimitMiB);

// The context that MakeContext made.
WebKitWebContext* TheWebContext();

// Its ad filters; null when pages are not filtered.
FilterStore* ContentFilters();

}  // namespace tembrix::browser
