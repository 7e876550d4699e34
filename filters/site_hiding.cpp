#include "filters/site_hiding.h"

#include <algorithm>
#include <map>
#include <utility>

namespace tembrix::filters {
namespace {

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
    out += std::string_view(domain).substr(1);  // without the engine's "*"
  }
  return out;
}

// A domain and its subdomains, by the engine's pattern "*.domain"; its scheme "*" is either of
// HTTP's.
std::vector<std::string> Patterns(std::string_view domains) {
  std::vector<std::string> patterns;
  while (!domains.empty()) {
    const std::string_view domain = NextPart(domains, ',');
    patterns.push_back("*://*." + std::string(domain) + "/*");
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
    std::string& selectors = sheets[{Joined(rule->domains.included), Joined(excluded)}];
    selectors += '\t';
    selectors += rule->selector;
  }
  std::string out;
  for (const auto& [domains, selectors] : sheets) {
    out += domains.first + '\t' + domains.second + selectors + '\n';
  }
  return out;
}

std::vector<SiteStyleSheet> ReadSiteHiding(std::string_view file, std::string_view name) {
  std::vector<SiteStyleSheet> sheets;
  const std::string_view header = NextPart(file, '\n');
  if (!header.starts_with("! ") || header.substr(2) != name) return sheets;
  while (!file.empty()) {
    std::string_view line = NextPart(file, '\n');
    SiteStyleSheet& sheet = sheets.emplace_back();
    sheet.allowed = Patterns(NextPart(line, '\t'));
    sheet.blocked = Patterns(NextPart(line, '\t'));
    while (!line.empty()) {
      sheet.css += NextPart(line, '\t');
      sheet.css += " { display: none !important; }\n";
    }
  }
  return sheets;
}

}  // namespace tembrix::filters
