#pragma once
// One of the web engine's content-blocker rules, as the conversion makes it and before it is
// written out as JSON; and the filter lists' domain lists, which both kinds of filter carry.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tembrix::filters {

// A filter's domain list: where it applies, or everywhere but where it does not. The engine
// matches "*host" on the host and its subdomains, as the lists mean a domain.
struct Domains {
  std::vector<std::string> included, excluded;
};

struct EngineRule {
  enum class Action { kBlock, kIgnorePreviousRules, kHide };
  Action action = Action::kBlock;
  std::string urlFilter = ".*";  // a regular expression within the engine's subset
  bool caseSensitive = false;
  std::vector<std::string_view> resourceTypes;  // the engine's names; none means every load
  bool childFrame = false;                      // only loads in a child frame
  std::optional<std::string_view> loadType;
  Domains domains;       // of the page
  std::string selector;  // what kHide hides
  // The host (lower-case ASCII) that the url-filter is anchored to: the rule matches addresses
  // on it and its subdomains only. Empty when it may match an address on any host.
  std::string anchorHost;
  // A block whose only condition beside its address is the party, if any: of every load (new
  // windows aside) that its url-filter matches.
  bool byAddress = false;
  // Such a block of every address on anchorHost and its subdomains: "||host^".
  bool wholeHost = false;
};

// An address's host, lower-case; empty for an address without one (or none).
std::string HostOf(const char* address);

// Whether a host is the other one or one of its subdomains.
bool IsHostWithin(std::string_view host, std::string_view parent);

// The host as the engine compares it: lower-case ASCII, an international name in its ASCII
// form. Entities ("example.*") and regular expressions are not hosts.
std::optional<std::string> EngineHost(std::string_view text);

// "a.com|~b.com" (separated by `separator`) as the engine's domains; nothing when an item is not
// a host, or when the list both includes and excludes (the engine takes one or the other).
std::optional<Domains> ParseDomains(std::string_view text, char separator);

}  // namespace tembrix::filters
