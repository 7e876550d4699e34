/*
 * Groups hiding rules into lines of text, one for each pair of included and excluded domains, and
 * reads such lines back as style sheets. The constructor indexes the lines by domain, For turns a
 * host into line indexes, and Sheet parses one line on request. WriteSiteHiding and Sheet must
 * keep the same field order, and the "! " line that the constructor checks has to be put before
 * the writer's result.
 */
#include "filters/site_hiding.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tembrix::filters {
namespace {

// Cuts the part off the front of the caller's text. Without a separator the whole text is the part
// and nothing remains, which ends the callers' loops.
std::string_view NextPart(std::string_view& text, char separator) {
  const std::size_t end = std::min(text.find(separator), text.size());
  const std::string_view part = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return part;
}

std::string Joined(const std::vector<std::string>& domains) {
  std::string out;
  for (const std::string& domain : domains) {
    if (!out.empty()) out += ',';
    // The first character is dropped unchecked, and an empty domain would throw.
    out += std::string_view(domain).substr(1);  // without the engine's "*"
  }
  return out;
}

// Each domain and its subdomains, by the engine's pattern "*.domain"; its scheme "*" is either of
// HTTP's.
std::vector<std::string> Patterns(std::string_view domains) {
  std::vector<std::string> patterns;
  while (!domains.empty()) {
    patterns.push_back("*://*." + std::string(NextPart(domains, ',')) + "/*");
  }
  return patterns;
}

}  // namespace

std::string WriteSiteHiding(const std::vector<const EngineRule*>& hiding,
                            const std::vector<const EngineRule*>& siteExceptions) {
  std::vector<std::string> exceptedSites;
  for (const EngineRule* exception : siteExceptions) {
    exceptedSites.insert(exceptedSites.end(), exception->domains.included.begin(),
                         exception->domains.included.end());
  }
  std::map<std::pair<std::string, std::string>, std::string> sheets;
  for (const EngineRule* rule : hiding) {
    std::vector<std::string> excluded = rule->domains.excluded;
    excluded.insert(excluded.end(), exceptedSites.begin(), exceptedSites.end());
    // The key is the joined text, so "a,b" and "b,a" make two sheets.
    std::string& selectors = sheets[{Joined(rule->domains.included), Joined(excluded)}];
    // The leading tab also ends the excluded field: ".ad" on example.com without exclusions
    // becomes "example.com", two tabs, ".ad".
    selectors += '\t';
    selectors += rule->selector;
  }
  std::string out;
  for (const auto& [domains, selectors] : sheets) {
    out += domains.first + '\t' + domains.second + selectors + '\n';
  }
  return out;
}

SiteHiding::SiteHiding(std::string file, std::string_view name)
    : file_(std::make_unique<const std::string>(std::move(file))) {
  std::string_view text = *file_;
  const std::string_view header = NextPart(text, '\n');
  if (!header.starts_with("! ") || header.substr(2) != name) return;
  while (!text.empty()) {
    const std::string_view line = NextPart(text, '\n');
    std::string_view domains = line.substr(0, line.find('\t'));
    // The line is stored only below, so the current size is the index it will get.
    if (domains.empty()) everywhereBut_.push_back(lines_.size());
    while (!domains.empty()) byDomain_.emplace_back(NextPart(domains, ','), lines_.size());
    lines_.push_back(line);
  }
  std::sort(byDomain_.begin(), byDomain_.end());
}

std::vector<std::size_t> SiteHiding::For(std::string_view host) const {
  std::vector<std::size_t> found = everywhereBut_;
  while (!host.empty()) {
    // Index 0 sorts before any other for this host, so the search lands on its first entry.
    for (auto pinned =
             std::lower_bound(byDomain_.begin(), byDomain_.end(), std::pair{host, std::size_t{0}});
         pinned != byDomain_.end() && pinned->first == host; ++pinned) {
      found.push_back(pinned->second);
    }
    const std::size_t dot = host.find('.');
    host.remove_prefix(dot == std::string_view::npos ? host.size() : dot + 1);
  }
  return found;
}

SiteStyleSheet SiteHiding::Sheet(std::size_t index) const {
  std::string_view line = lines_[index];
  SiteStyleSheet sheet;
  sheet.allowed = Patterns(NextPart(line, '\t'));
  sheet.blocked = Patterns(NextPart(line, '\t'));
  while (!line.empty()) {
    // One CSS rule for each selector, so a selector that does not parse loses only itself.
    sheet.css += NextPart(line, '\t');
    sheet.css += " { display: none !important; }\n";
  }
  return sheet;
}

}  // namespace tembrix::filters
