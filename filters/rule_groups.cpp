#include "filters/rule_groups.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "filters/address_blocks.h"
#include "filters/site_hiding.h"

namespace tembrix::filters {
namespace {

// Ad networks and trackers found on most sites: their rules (and those of their subdomains) come
// in the first list.
constexpr std::array<std::string_view, 40> kCommonHosts{
    "doubleclick.net",
    "googlesyndication.com",
    "googleadservices.com",
    "google-analytics.com",
    "googletagmanager.com",
    "googletagservices.com",
    "adnxs.com",
    "criteo.com",
    "criteo.net",
    "taboola.com",
    "outbrain.com",
    "amazon-adsystem.com",
    "scorecardresearch.com",
    "quantserve.com",
    "rubiconproject.com",
    "pubmatic.com",
    "openx.net",
    "casalemedia.com",
    "moatads.com",
    "adsrvr.org",
    "advertising.com",
    "yieldmo.com",
    "hotjar.com",
    "exoclick.com",
    "popads.net",
    "propellerads.com",
    "popcash.net",
    "adcash.com",
    "juicyads.com",
    "trafficjunky.net",
    "media.net",
    "smartadserver.com",
    "teads.tv",
    "33across.com",
    "sharethrough.com",
    "bidswitch.net",
    "adform.net",
    "yandex.ru",
    "mgid.com",
    "revcontent.com",
};

bool IsFirstListRule(const EngineRule& rule) {
  const bool popup = rule.resourceTypes == std::vector<std::string_view>{"popup"};
  return popup ||
         (!rule.anchorHost.empty() && std::ranges::any_of(kCommonHosts, [&](std::string_view host) {
           return IsHostWithin(rule.anchorHost, host);
         }));
}

// "@@||site^$document": nothing blocked or hidden on the site's pages.
bool IsSiteException(const EngineRule& exception) {
  return exception.resourceTypes.empty() && exception.urlFilter == ".*" &&
         !exception.domains.included.empty();
}

// Where a list's rules of one type may match: on any host, or on these hosts and their
// subdomains.
class HostReach {
 public:
  void Add(const EngineRule& rule) {
    if (rule.anchorHost.empty()) anyHost_ = true;
    if (anyHost_) return;
    std::string_view host = rule.anchorHost;
    hosts_.insert(host);
    for (;;) {
      hostsAndParents_.insert(host);
      const std::size_t dot = host.find('.');
      if (dot == std::string_view::npos) break;
      host.remove_prefix(dot + 1);
    }
  }

  // Whether an address on the exception's host (and its subdomains) may also be on one of these:
  // its host within one of them, or one of them within its host.
  bool Meets(std::string_view exceptionHost) const {
    if (anyHost_ || exceptionHost.empty()) return true;
    for (std::string_view host = exceptionHost;;) {
      if (hosts_.contains(host)) return true;
      const std::size_t dot = host.find('.');
      if (dot == std::string_view::npos) break;
      host.remove_prefix(dot + 1);
    }
    return hostsAndParents_.contains(exceptionHost);
  }

 private:
  bool anyHost_ = false;
  std::unordered_set<std::string_view> hosts_, hostsAndParents_;
};

// Which exceptions can lift a rule of a list: one that no rule of the list can match the same
// load as (another type, or another host) lifts none of them and is left out.
class Reach {
 public:
  explicit Reach(const std::vector<const EngineRule*>& rules) {
    for (const EngineRule* rule : rules) {
      hiding_ |= rule->action == EngineRule::Action::kHide;
      for (std::string_view type : rule->resourceTypes) byType_[type].Add(*rule);
    }
  }

  bool MayLift(const EngineRule& exception) const {
    // Only a site's own exception lifts hiding, as it lifts the hiding pinned to sites
    // (site_hiding.h); one that lets a frame's page load does not.
    if (hiding_ && IsSiteException(exception)) return true;
    if (exception.resourceTypes.empty()) {
      return std::ranges::any_of(
          byType_, [&](const auto& reach) { return reach.second.Meets(exception.anchorHost); });
    }
    return std::ranges::any_of(exception.resourceTypes, [&](std::string_view type) {
      const auto reach = byType_.find(type);
      return reach != byType_.end() && reach->second.Meets(exception.anchorHost);
    });
  }

 private:
  std::unordered_map<std::string_view, HostReach> byType_;
  bool hiding_ = false;
};

void WriteString(std::string& out, std::string_view text) {
  out += nlohmann::json(std::string(text)).dump();
}

template <typename Strings>
void WriteArray(std::string& out, std::string_view key, const Strings& items) {
  if (std::empty(items)) return;
  out += ",\"";
  out += key;
  out += "\":[";
  bool first = true;
  for (const auto& item : items) {
    if (!std::exchange(first, false)) out += ',';
    WriteString(out, item);
  }
  out += ']';
}

void WriteRule(std::string& out, const EngineRule& rule) {
  out += R"({"trigger":{"url-filter":)";
  WriteString(out, rule.urlFilter);
  if (rule.caseSensitive) out += R"(,"url-filter-is-case-sensitive":true)";
  WriteArray(out, "resource-type", rule.resourceTypes);
  if (rule.childFrame) out += R"(,"load-context":["child-frame"])";
  if (rule.loadType) WriteArray(out, "load-type", std::array{*rule.loadType});
  WriteArray(out, "if-domain", rule.domains.included);
  WriteArray(out, "unless-domain", rule.domains.excluded);
  out += R"(},"action":{"type":)";
  switch (rule.action) {
    case EngineRule::Action::kBlock:
      out += R"("block")";
      break;
    case EngineRule::Action::kIgnorePreviousRules:
      out += R"("ignore-previous-rules")";
      break;
    case EngineRule::Action::kHide:
      out += R"("css-display-none","selector":)";
      WriteString(out, rule.selector);
      break;
  }
  out += "}}";
}

std::string WriteList(const std::vector<const EngineRule*>& rules,
                      const std::vector<EngineRule>& exceptions) {
  std::string out = "[";
  for (const EngineRule* rule : rules) {
    if (out.size() > 1) out += ',';
    WriteRule(out, *rule);
  }
  const Reach reach(rules);
  for (const EngineRule& exception : exceptions) {
    if (!reach.MayLift(exception)) continue;
    out += ',';
    WriteRule(out, exception);
  }
  out += ']';
  return out;
}

void AddLists(std::vector<std::string>& lists, const std::vector<const EngineRule*>& rules,
              std::size_t rulesPerList, const std::vector<EngineRule>& exceptions) {
  for (std::size_t from = 0; from < rules.size(); from += rulesPerList) {
    const auto begin = rules.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end =
        rules.begin() + static_cast<std::ptrdiff_t>(std::min(from + rulesPerList, rules.size()));
    lists.push_back(WriteList({begin, end}, exceptions));
  }
}

// The blocks by address (and party) that stay out of the engine's compiler: those pinned to a
// host that no exception pinned to hosts may lift, and those on any host that a required text
// finds; with the exceptions that may lift them, all but those of new windows alone, which such
// a block does not stop.
std::string AddressBlockFile(std::vector<const EngineRule*>& blocks,
                             const std::vector<EngineRule>& exceptions) {
  HostReach pinned;
  std::vector<const EngineRule*> lifting;
  for (const EngineRule& exception : exceptions) {
    if (exception.resourceTypes == std::vector<std::string_view>{"popup"}) continue;
    lifting.push_back(&exception);
    if (!exception.anchorHost.empty()) pinned.Add(exception);
  }
  std::vector<HostBlock> onHosts;
  std::vector<const EngineRule*> onAnyHost;
  std::erase_if(blocks, [&](const EngineRule* rule) {
    if (!rule->byAddress) return false;
    if (rule->anchorHost.empty()) {
      if (!RequiredText(rule->urlFilter)) return false;
      onAnyHost.push_back(rule);
      return true;
    }
    if (pinned.Meets(rule->anchorHost)) return false;
    onHosts.push_back({rule->anchorHost, rule->loadType.value_or(""),
                       rule->wholeHost ? std::string_view() : rule->urlFilter});
    return true;
  });
  return WriteAddressBlocks(std::move(onHosts), onAnyHost, lifting);
}

}  // namespace

EngineLists GroupRules(const ConvertedRules& rules, std::size_t rulesPerList) {
  rulesPerList = std::max<std::size_t>(rulesPerList, 1);
  std::vector<const EngineRule*> blocks, hiding, siteHiding, important, siteExceptions;
  for (const EngineRule& rule : rules.blocks) {
    if (rule.action != EngineRule::Action::kHide) {
      blocks.push_back(&rule);
    } else if (rule.domains.included.empty() && rule.domains.excluded.empty()) {
      hiding.push_back(&rule);
    } else {
      siteHiding.push_back(&rule);
    }
  }
  for (const EngineRule& rule : rules.important) important.push_back(&rule);
  for (const EngineRule& rule : rules.exceptions) {
    if (IsSiteException(rule)) siteExceptions.push_back(&rule);
  }
  EngineLists made;
  made.addressBlocks = AddressBlockFile(blocks, rules.exceptions);
  made.siteHiding = WriteSiteHiding(siteHiding, siteExceptions);
  std::vector<const EngineRule*> first, pinned, anywhere;
  for (const EngineRule* rule : blocks) {
    (IsFirstListRule(*rule) ? first : rule->anchorHost.empty() ? anywhere : pinned).push_back(rule);
  }
  AddLists(made.lists, first, rulesPerList, rules.exceptions);
  AddLists(made.lists, pinned, rulesPerList, rules.exceptions);
  AddLists(made.lists, anywhere, rulesPerList, rules.exceptions);
  AddLists(made.lists, hiding, rulesPerList, rules.exceptions);
  AddLists(made.lists, important, rulesPerList, {});
  return made;
}

}  // namespace tembrix::filters
