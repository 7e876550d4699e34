#include "filters/network_filters.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace tembrix::filters {
namespace {

// "^" in a filter: a character that cannot be part of a host or a path word, or the address's end.
constexpr std::string_view kSeparator = "[^a-zA-Z0-9_.%-]";
// "^" right after a "||" pattern's host: the engine's addresses go on with a port or a path there.
// Two characters instead of the class's six ranges, in most of the lists' rules: a tenth less of
// their compile.
constexpr std::string_view kHostEnd = "[/:]";
constexpr std::string_view kHostCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
// "||": the start of the host or of one of its parent domains, after any scheme.
constexpr std::string_view kHostStart = "^[a-z][a-z0-9.+-]*://([^/?#]*\\.)?";

bool IsAsciiText(unsigned char c) {
  return c > 0x20 && c < 0x7f;
}

// A regular expression filter, when it stays within the engine's subset: no alternatives, counted
// repetitions, character escapes such as \d, look-arounds or anchors inside.
std::optional<std::string> EngineRegex(std::string_view regex) {
  bool inClass = false;
  for (std::size_t i = 0; i < regex.size(); ++i) {
    const char c = regex[i];
    if (!IsAsciiText(static_cast<unsigned char>(c))) return std::nullopt;
    if (c == '\\') {
      const bool escapable = i + 1 < regex.size() && !g_ascii_isalnum(regex[i + 1]) &&
                             IsAsciiText(static_cast<unsigned char>(regex[i + 1]));
      if (!escapable) return std::nullopt;
      ++i;
    } else if (inClass) {
      inClass = c != ']';
    } else if (c == '[') {
      inClass = true;
    } else if (c == '|' || c == '{' || c == '}' || (c == '(' && regex.substr(i + 1, 1) == "?") ||
               (c == '^' && i != 0) || (c == '$' && i + 1 != regex.size())) {
      return std::nullopt;
    }
  }
  if (inClass || regex.empty()) return std::nullopt;
  return std::string(regex);
}

// The host that a "||" pattern pins its addresses to, when a separator, port or path ends it
// (without one, "||ads.example" also matches "ads.example.net").
std::string AnchorHost(std::string_view pattern) {
  const std::size_t end = pattern.find_first_not_of(kHostCharacters);
  if (end == 0 || end == std::string_view::npos || pattern.front() == '.') return {};
  if (std::string_view("^/:").find(pattern[end]) == std::string_view::npos) return {};
  g_autofree gchar* host = g_ascii_strdown(pattern.data(), static_cast<gssize>(end));
  return host;
}

// The engine's url-filters, regular expressions, for a filter's address pattern: one, or two when
// the pattern ends in a separator that may also be the address's end (the engine has no
// alternatives, and a group that ends the address costs its compiler several times the time of
// the whole list); none when they cannot express it. After a host the address always goes on
// with its port or path.
std::vector<std::string> UrlFilters(std::string_view pattern) {
  if (pattern.size() > 2 && pattern.starts_with('/') && pattern.ends_with('/')) {
    std::optional<std::string> regex = EngineRegex(pattern.substr(1, pattern.size() - 2));
    return regex ? std::vector{*regex} : std::vector<std::string>{};
  }
  std::string filter;
  const bool host = pattern.starts_with("||");
  if (host) {
    filter = kHostStart;
    pattern.remove_prefix(2);
  } else if (pattern.starts_with('|')) {
    filter = "^";
    pattern.remove_prefix(1);
  }
  const bool anchoredEnd = pattern.ends_with('|');
  if (anchoredEnd) pattern.remove_suffix(1);
  // A pattern matches anywhere in the address, so stars at its free ends add nothing.
  if (filter.empty()) {
    while (pattern.starts_with('*')) pattern.remove_prefix(1);
  }
  if (!anchoredEnd) {
    while (pattern.ends_with('*')) pattern.remove_suffix(1);
  }
  const std::size_t hostEnd = host ? pattern.find_first_not_of(kHostCharacters) : 0;
  const bool endsInSeparator = pattern.ends_with('^') && !anchoredEnd &&
                               !(host && pattern.find('/') == std::string_view::npos);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (!IsAsciiText(static_cast<unsigned char>(c))) return {};
    if (c == '*') {
      filter += ".*";
    } else if (c == '^') {
      filter += host && i == hostEnd && i > 0 ? kHostEnd : kSeparator;
    } else {
      if (std::string_view(".+?$()[]{}\\|").find(c) != std::string_view::npos) filter += '\\';
      filter += c;
    }
  }
  if (anchoredEnd) filter += '$';
  if (filter.empty()) return {".*"};
  if (!endsInSeparator) return {filter};
  std::string atTheEnd = filter.substr(0, filter.size() - kSeparator.size()) + "$";
  return {filter, atTheEnd};
}

// The lists' request types and the engine's. Plugins are gone from the engine, so an "object"
// filter has nothing to block there.
struct RequestType {
  std::string_view option, engine;
};
constexpr std::string_view kPage = "document";
constexpr std::array<RequestType, 17> kRequestTypes{{
    {"script", "script"},
    {"image", "image"},
    {"stylesheet", "style-sheet"},
    {"css", "style-sheet"},
    {"font", "font"},
    {"media", "media"},
    {"xmlhttprequest", "fetch"},
    {"xhr", "fetch"},
    {"websocket", "websocket"},
    {"ping", "ping"},
    {"other", "other"},
    {"subdocument", "document"},
    {"frame", "document"},
    {"document", "document"},
    {"doc", "document"},
    {"popup", "popup"},
    {"object", ""},
}};
// What a filter without types blocks: every load, the page's own too (as uBlock Origin's strict
// blocking does), but not a new window, which only "$popup" filters block.
constexpr std::array<std::string_view, 10> kEveryLoad{"script", "image",   "style-sheet", "font",
                                                      "media",  "fetch",   "websocket",   "other",
                                                      "ping",   "document"};

struct NetworkOptions {
  std::set<std::string_view> types, notTypes;
  bool subFrames = false;  // "document" came from "$subdocument" (a frame's page)
  bool pages = false;      // "document" came from "$document" (the page itself)
  std::optional<std::string_view> loadType;
  bool matchCase = false;
  bool important = false;
  Domains domains;
};

std::optional<NetworkOptions> ParseOptions(std::string_view text) {
  NetworkOptions options;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(','), text.size());
    std::string_view option = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const bool negated = option.starts_with('~');
    if (negated) option.remove_prefix(1);
    const auto type = std::ranges::find(kRequestTypes, option, &RequestType::option);
    if (type != kRequestTypes.end()) {
      (negated ? options.notTypes : options.types).insert(type->engine);
      if (!negated && type->engine == kPage) {
        (option == "subdocument" || option == "frame" ? options.subFrames : options.pages) = true;
      }
    } else if (option == "third-party" || option == "3p") {
      options.loadType = negated ? "first-party" : "third-party";
    } else if ((option == "first-party" || option == "1p") && !negated) {
      options.loadType = "first-party";
    } else if (option == "match-case" && !negated) {
      options.matchCase = true;
    } else if (option == "important" && !negated) {
      options.important = true;
    } else if (option.starts_with("domain=") && !negated) {
      std::optional<Domains> domains = ParseDomains(option.substr(7), '|');
      if (!domains) return std::nullopt;
      options.domains = std::move(*domains);
    } else {
      return std::nullopt;  // $redirect, $csp, $removeparam, $generichide and the like
    }
  }
  return options;
}

// The engine's types for the options, or nothing when none is left that it loads.
std::vector<std::string_view> EngineTypes(const NetworkOptions& options) {
  std::vector<std::string_view> types;
  if (!options.types.empty()) {
    types.assign(options.types.begin(), options.types.end());
  } else {
    for (std::string_view type : kEveryLoad) {
      if (!options.notTypes.contains(type)) types.push_back(type);
    }
  }
  std::erase(types, "");
  return types;
}

// "@@||host^$document": nothing is blocked or hidden on the host's pages.
std::optional<NetworkRules> SiteException(std::string_view pattern, const NetworkOptions& options) {
  if (!pattern.starts_with("||") || options.loadType || !options.domains.included.empty() ||
      !options.domains.excluded.empty()) {
    return std::nullopt;
  }
  pattern.remove_prefix(2);
  if (pattern.ends_with('^') || pattern.ends_with('/')) pattern.remove_suffix(1);
  const std::optional<std::string> host = EngineHost(pattern);
  if (!host || host->find_first_of("^|:") != std::string::npos) return std::nullopt;
  NetworkRules made;
  made.exception = true;
  EngineRule& rule = made.rules.emplace_back();
  rule.action = EngineRule::Action::kIgnorePreviousRules;
  rule.domains.included = {"*" + *host};
  return made;
}

}  // namespace

std::optional<NetworkRules> ConvertNetworkFilter(std::string_view line) {
  const bool exception = line.starts_with("@@");
  if (exception) line.remove_prefix(2);
  std::string_view pattern = line;
  std::string_view optionText;
  // Options follow the last "$", except inside a regular expression filter.
  const std::size_t regexEnd = line.starts_with('/') ? line.rfind('/') : std::string_view::npos;
  const std::size_t dollar = line.rfind('$');
  if (dollar != std::string_view::npos &&
      (regexEnd == std::string_view::npos || regexEnd == 0 || dollar > regexEnd)) {
    pattern = line.substr(0, dollar);
    optionText = line.substr(dollar + 1);
  }
  std::optional<NetworkOptions> options = ParseOptions(optionText);
  if (!options) return std::nullopt;
  const bool pagesOnly = options->types.size() == 1 && options->types.contains(kPage);
  if (exception && pagesOnly && options->pages && !options->subFrames) {
    return SiteException(pattern, *options);
  }
  const std::vector<std::string_view> types = EngineTypes(*options);
  const std::vector<std::string> filters = UrlFilters(pattern);
  if (types.empty() || filters.empty()) return std::nullopt;

  EngineRule base;
  base.action = exception ? EngineRule::Action::kIgnorePreviousRules : EngineRule::Action::kBlock;
  base.caseSensitive = options->matchCase;
  base.loadType = options->loadType;
  base.domains = options->domains;
  if (pattern.starts_with("||")) base.anchorHost = AnchorHost(pattern.substr(2));
  base.byAddress = !exception && !options->important && !options->matchCase &&
                   options->types.empty() && options->notTypes.empty() &&
                   options->domains.included.empty() && options->domains.excluded.empty();
  base.wholeHost = base.byAddress && !base.anchorHost.empty() &&
                   pattern.size() == base.anchorHost.size() + 3 && pattern.ends_with('^');
  NetworkRules made;
  made.exception = exception;
  made.important = options->important && !exception;
  for (const std::string& filter : filters) {
    EngineRule rule = base;
    rule.urlFilter = filter;
    if (!exception) {
      rule.resourceTypes = types;
      rule.childFrame = types.size() == 1 && types[0] == kPage && !options->pages;
      made.rules.push_back(std::move(rule));
      continue;
    }
    // An exception lets loads through, but not the page itself: that would lift its hiding
    // rules too, which only a "$document" exception does. Its sub-frames' pages are let through.
    std::vector<std::string_view> loads = types;
    const bool pages = std::erase(loads, kPage) > 0;
    if (!loads.empty()) {
      EngineRule ofLoads = rule;
      ofLoads.resourceTypes = loads;
      made.rules.push_back(std::move(ofLoads));
    }
    if (pages) {
      rule.resourceTypes = {kPage};
      rule.childFrame = true;
      made.rules.push_back(std::move(rule));
    }
  }
  return made;
}

}  // namespace tembrix::filters
