#pragma once
// Hiding pinned to sites ("example.com##.ad", nine in ten of the hiding filters' domains) kept
// out of the engine's compiler, whose time grows with every domain: the pages get it as the
// engine's user style sheets instead, one for each set of domains, which the engine applies to a
// frame whose address is on them. Generic hiding stays with the engine's rules, which share one
// parsed sheet among all pages.
//
// The file: a first line "! NAME" (the lists' stored name), then one sheet a line: its domains
// (none for every site but those excepted), the domains excepted from them, and its selectors,
// separated by tabs (domains by commas).

#include <cstddef>
#include <memory>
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

// A file's sheets, found by the sites they are for. Only the file's text and an index of it are
// kept: a sheet is read from its line when it is asked for.
class SiteHiding {
 public:
  SiteHiding() = default;
  // Takes the file's text; it has no sheets when its first line does not name the lists `name`.
  SiteHiding(std::string file, std::string_view name);

  std::size_t size() const { return lines_.size(); }

  // The sheets that a frame at `host` needs: those for every site but some, and those pinned to
  // the host or to a domain above it.
  std::vector<std::size_t> For(std::string_view host) const;

  SiteStyleSheet Sheet(std::size_t index) const;

 private:
  std::unique_ptr<const std::string> file_;  // where the views below lie, wherever this moves
  std::vector<std::string_view> lines_;
  std::vector<std::pair<std::string_view, std::size_t>> byDomain_;  // sorted, a line each
  std::vector<std::size_t> everywhereBut_;
};

}  // namespace tembrix::filters
