#pragma once
// Hiding pinned to sites ("example.com##.ad", nine in ten of the hiding filters' domains) kept
// out of the engine's compiler, whose time grows with every domain: the pages get it as the
// engine's user style sheets instead, one for each set of domains, which the engine applies to a
// frame whose address is on them. Generic hiding stays with the engine's rules, which share one
// parsed sheet among all pages.
//
// The file: a first line "! NAME" (the lists' stored name), then one sheet a line: its domains,
// the domains excepted from them, and its selectors, separated by tabs (domains by commas).

#include <string>
#include <string_view>
#include <vector>

#include "filters/engine_rule.h"

namespace tembrix::filters {

// The file's text after its first line, for hiding rules that carry domains; pages of the sites
// that `siteExceptions` name ("$document" exceptions) get none of it.
std::string WriteSiteHiding(const std::vector<const EngineRule*>& hiding,
                            const std::vector<const EngineRule*>& siteExceptions);

struct SiteStyleSheet {
  std::string css;
  std::vector<std::string> allowed, blocked;  // the engine's address patterns
};

// A file's sheets; nothing when its first line does not name the lists `name`.
std::vector<SiteStyleSheet> ReadSiteHiding(std::string_view file, std::string_view name);

}  // namespace tembrix::filters
