#include "ui/filter_rules.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

namespace tembrix {
namespace {

using nlohmann::json;

// A filter's domain list: where it applies, or everywhere but where it does not. The engine
// matches "*host" on the host and its subdomains, as the lists mean a domain.
struct Domains {
  std::vector<std::string> included, excluded;
};

// The host as the engine compares it: lower-case ASCII, an international name in its ASCII
// form. Entities ("example.*") and regular expressions are not hosts.
std::optional<std::string> EngineHost(std::string_view text) {
  const std::string name(text);
  if (name.empty() || !g_utf8_validate(name.c_str(), -1, nullptr)) return std::nullopt;
  g_autofree gchar* ascii = g_hostname_to_ascii(name.c_str());
  if (!ascii) return std::nullopt;
  g_autofree gchar* lower = g_ascii_strdown(ascii, -1);
  const std::string_view host = lower;
  const bool isHost = std::ranges::all_of(
      host, [](char c) { return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_'; });
  return isHost ? std::optional<std::string>(host) : std::nullopt;
}

std::optional<Domains> ParseDomains(std::string_view text, char separator) {
  Domains domains;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(separator), text.size());
    std::string_view item = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const bool excluded = item.starts_with('~');
    if (excluded) item.remove_prefix(1);
    const std::optional<std::string> host = EngineHost(item);
    if (!host) return std::nullopt;
    (excluded ? domains.excluded : domains.included).push_back("*" + *host);
  }
  // The engine takes either list in one rule, not both.
  if (!domains.included.empty() && !domains.excluded.empty()) return std::nullopt;
  return domains;
}

void AddDomains(json& trigger, const Domains& domains) {
  if (!domains.included.empty()) trigger["if-domain"] = domains.included;
  if (!domains.excluded.empty()) trigger["unless-domain"] = domains.excluded;
}

json Rule(json trigger, std::string_view action) {
  return {{"trigger", std::move(trigger)}, {"action", {{"type", action}}}};
}

// "^" in a filter: a character that cannot be part of a host or a path word, or the address's end.
constexpr std::string_view kSeparator = "[^a-zA-Z0-9_.%-]";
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
  const bool endsInSeparator = pattern.ends_with('^') && !anchoredEnd &&
                               !(host && pattern.find('/') == std::string_view::npos);
  for (const char c : pattern) {
    if (!IsAsciiText(static_cast<unsigned char>(c))) return {};
    if (c == '*') {
      filter += ".*";
    } else if (c == '^') {
      filter += kSeparator;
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

// A sub-frame's page is a "document" loaded in a child frame.
void AddTypes(json& trigger, std::vector<std::string_view> types, bool childFrame) {
  trigger["resource-type"] = types;
  if (childFrame) trigger["load-context"] = {"child-frame"};
}

struct Hiding {
  std::string selector;
  Domains domains;
};

// Selectors that only a content script can apply: they match by text, style or position, or
// change the page instead of hiding.
bool IsProcedural(std::string_view selector) {
  constexpr std::array<std::string_view, 22> kOperators{
      ":has-text(",     ":-abp-",         ":contains(",      ":matches-css",
      ":matches-attr(", ":matches-path(", ":matches-media(", ":min-text-length(",
      ":nth-ancestor(", ":upward(",       ":remove(",        ":remove-attr(",
      ":remove-class(", ":style(",        ":watch-attr(",    ":xpath(",
      ":others(",       ":if(",           ":if-not(",        ":matches-prop(",
      ":shadow(",       ":spath("};
  return selector.starts_with("+js(") || selector.starts_with('^') ||
         std::ranges::any_of(kOperators, [selector](std::string_view op) {
           return selector.find(op) != std::string_view::npos;
         });
}

// Whether a domain of the form "*host" is the other one or one of its subdomains.
bool IsWithin(std::string_view domain, std::string_view parent) {
  domain.remove_prefix(1);
  parent.remove_prefix(1);
  return domain == parent || (domain.size() > parent.size() && domain.ends_with(parent) &&
                              domain[domain.size() - parent.size() - 1] == '.');
}

class Converter {
 public:
  void Add(std::string_view line) {
    while (!line.empty() && g_ascii_isspace(line.back())) line.remove_suffix(1);
    while (!line.empty() && g_ascii_isspace(line.front())) line.remove_prefix(1);
    if (line.empty() || line.starts_with('!') || line.starts_with('[')) return;
    const bool done = IsHidingFilter(line) ? AddHiding(line) : AddNetwork(line);
    ++(done ? converted_ : skipped_);
  }

  ContentRules Finish(std::size_t rulesPerList) {
    for (const Hiding& hiding : hidings_) {
      std::optional<json> rule = HidingRule(hiding);
      if (!rule) {
        --converted_, ++skipped_;
      } else if (!rule->is_null()) {
        ordinary_.push_back(std::move(*rule));
      }
    }
    return {.lists = Split(rulesPerList), .converted = converted_, .skipped = skipped_};
  }

 private:
  // "domains##selector" and its kin, told from a network filter by what may stand before the
  // marker.
  static std::size_t HidingMarker(std::string_view line) {
    const std::size_t at = line.find('#');
    if (at == std::string_view::npos ||
        line.substr(0, at).find_first_of("/|@\"$") != std::string_view::npos) {
      return std::string_view::npos;
    }
    return at;
  }

  static bool IsHidingFilter(std::string_view line) {
    const std::size_t at = HidingMarker(line);
    if (at == std::string_view::npos) return false;
    for (std::string_view marker : {"##", "#@#", "#?#", "#@?#", "#$#", "#@$#", "#%#", "#@%#"}) {
      if (line.substr(at).starts_with(marker)) return true;
    }
    return false;
  }

  bool AddHiding(std::string_view line) {
    const std::size_t at = HidingMarker(line);
    const std::string_view rest = line.substr(at);
    const bool exception = rest.starts_with("#@#");
    if (!exception && !rest.starts_with("##")) return false;  // scriptlets, extended CSS
    const std::string_view selector = rest.substr(exception ? 3 : 2);
    std::optional<Domains> domains = ParseDomains(line.substr(0, at), ',');
    const bool text =
        g_utf8_validate(selector.data(), static_cast<gssize>(selector.size()), nullptr);
    if (selector.empty() || !text || IsProcedural(selector) || !domains) return false;
    if (exception) {
      if (!domains->excluded.empty()) return false;
      auto& where = hidingExceptions_[std::string(selector)];
      if (domains->included.empty()) where.generic = true;
      where.domains.insert(where.domains.end(), domains->included.begin(), domains->included.end());
    } else {
      hidings_.push_back({std::string(selector), std::move(*domains)});
    }
    return true;
  }

  // The hiding rule with its selector's exceptions applied: null when they leave it nowhere to
  // apply, nothing when one cuts a hole that the engine's domain lists cannot show.
  std::optional<json> HidingRule(Hiding hiding) const {
    const auto exception = hidingExceptions_.find(hiding.selector);
    if (exception != hidingExceptions_.end()) {
      if (exception->second.generic) return json();
      for (const std::string& excepted : exception->second.domains) {
        if (hiding.domains.included.empty()) {
          hiding.domains.excluded.push_back(excepted);
          continue;
        }
        const bool insideOne = std::ranges::any_of(hiding.domains.included, [&](auto& domain) {
          return excepted != domain && IsWithin(excepted, domain);
        });
        if (insideOne) return std::nullopt;
        std::erase_if(hiding.domains.included,
                      [&](auto& domain) { return IsWithin(domain, excepted); });
        if (hiding.domains.included.empty()) return json();
      }
    }
    json trigger = {{"url-filter", ".*"}};
    AddDomains(trigger, hiding.domains);
    json rule = Rule(std::move(trigger), "css-display-none");
    rule["action"]["selector"] = hiding.selector;
    return rule;
  }

  bool AddNetwork(std::string_view line) {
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
    if (!options) return false;
    const bool pagesOnly = options->types.size() == 1 && options->types.contains(kPage);
    if (exception && pagesOnly && options->pages && !options->subFrames) {
      return AddSiteException(pattern, *options);
    }
    const std::vector<std::string_view> types = EngineTypes(*options);
    const std::vector<std::string> filters = UrlFilters(pattern);
    if (types.empty() || filters.empty()) return false;
    for (const std::string& filter : filters) AddNetworkRule(filter, types, *options, exception);
    return true;
  }

  void AddNetworkRule(const std::string& filter, const std::vector<std::string_view>& types,
                      const NetworkOptions& options, bool exception) {
    json trigger = {{"url-filter", filter}};
    if (options.matchCase) trigger["url-filter-is-case-sensitive"] = true;
    if (options.loadType) trigger["load-type"] = {*options.loadType};
    AddDomains(trigger, options.domains);
    const bool pagesOnly = types.size() == 1 && types[0] == kPage;
    if (!exception) {
      AddTypes(trigger, types, pagesOnly && !options.pages);
      (options.important ? important_ : ordinary_).push_back(Rule(trigger, "block"));
      return;
    }
    // An exception lets loads through, but not the page itself: that would lift its hiding
    // rules too, which only a "$document" exception does. Its sub-frames' pages are let through.
    std::vector<std::string_view> loads = types;
    const bool pages = std::erase(loads, kPage) > 0;
    if (!loads.empty()) {
      json ofLoads = trigger;
      AddTypes(ofLoads, loads, false);
      exceptions_.push_back(Rule(std::move(ofLoads), "ignore-previous-rules"));
    }
    if (pages) {
      AddTypes(trigger, {"document"}, true);
      exceptions_.push_back(Rule(std::move(trigger), "ignore-previous-rules"));
    }
  }

  // "@@||host^$document": nothing is blocked or hidden on the host's pages.
  bool AddSiteException(std::string_view pattern, const NetworkOptions& options) {
    if (!pattern.starts_with("||") || options.loadType || !options.domains.included.empty() ||
        !options.domains.excluded.empty()) {
      return false;
    }
    pattern.remove_prefix(2);
    if (pattern.ends_with('^') || pattern.ends_with('/')) pattern.remove_suffix(1);
    const std::optional<std::string> host = EngineHost(pattern);
    if (!host || host->find_first_of("^|:") != std::string::npos) return false;
    json trigger = {{"url-filter", ".*"}, {"if-domain", {"*" + *host}}};
    exceptions_.push_back(Rule(std::move(trigger), "ignore-previous-rules"));
    return true;
  }

  // Lists of at most `rulesPerList` rules (when the exceptions alone fit): each a share of the
  // ordinary rules, then every exception, then a share of the "$important" rules, which no
  // exception lifts.
  std::vector<std::string> Split(std::size_t rulesPerList) const {
    const std::size_t blocking = ordinary_.size() + important_.size();
    const std::size_t share =
        rulesPerList > exceptions_.size() ? rulesPerList - exceptions_.size() : 1;
    std::vector<std::string> lists;
    for (std::size_t from = 0; from < blocking || (from == 0 && !exceptions_.empty());
         from += share) {
      const std::size_t to = std::min(from + share, blocking);
      json list = json::array();
      for (std::size_t i = from; i < std::min(to, ordinary_.size()); ++i) {
        list.push_back(ordinary_[i]);
      }
      for (const json& rule : exceptions_) list.push_back(rule);
      for (std::size_t i = std::max(from, ordinary_.size()); i < to; ++i) {
        list.push_back(important_[i - ordinary_.size()]);
      }
      lists.push_back(list.dump());
    }
    return lists;
  }

  struct HidingException {
    bool generic = false;
    std::vector<std::string> domains;
  };
  std::vector<Hiding> hidings_;
  std::map<std::string, HidingException, std::less<>> hidingExceptions_;
  std::vector<json> ordinary_, exceptions_, important_;
  std::size_t converted_ = 0, skipped_ = 0;
};

}  // namespace

ContentRules ConvertFilterLists(const std::vector<std::string_view>& lists,
                                std::size_t rulesPerList) {
  Converter converter;
  for (std::string_view list : lists) {
    while (!list.empty()) {
      const std::size_t end = std::min(list.find('\n'), list.size());
      converter.Add(list.substr(0, end));
      list.remove_prefix(std::min(end + 1, list.size()));
    }
  }
  return converter.Finish(rulesPerList);
}

}  // namespace tembrix
