#pragma once
// Ad-blocking filter lists, in the syntax that EasyList and EasyPrivacy are written in, turned into
// the web engine's content-blocker rules (a JSON array of triggers and actions). Pure functions:
// finding and reading the lists, and compiling the rules, belong to the browser module.
//
// Converted: network filters (`||host^`, `|` anchors, `*` and `^`, `@@` exceptions, the resource
// types, `$popup`, `$third-party` and `~third-party`, `$domain=` with `~`, `$match-case`,
// `$important`, `$document` exceptions of a whole site, regular expressions within the engine's
// subset) and element hiding (`##`, generic and per domain, with `#@#` exceptions) as
// `css-display-none`. A filter that the engine's rules cannot express exactly (other options such
// as `$redirect` or `$csp`, scriptlets, procedural selectors, a domain list that both includes and
// excludes) is skipped and counted, never half-converted.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tembrix {

// Rules per list. The engine refuses a list above 150,000; Debian 12's lists in lists of 50,000
// compile in about the same CPU time as in one, with a lower peak of memory in the compiling
// process (0.6 GB against 0.84 GB).
inline constexpr std::size_t kRulesPerList = 50000;

// Raise when the conversion changes, so that rules compiled by an older program are made again.
inline constexpr int kFilterRulesRevision = 1;

struct ContentRules {
  // JSON arrays of at most `rulesPerList` rules each. The engine applies an exception only to the
  // rules before it in the same list, so each list carries every exception.
  std::vector<std::string> lists;
  std::size_t converted = 0;  // filters that became rules
  std::size_t skipped = 0;    // filters that the rules cannot express
};

// Converts the filter lists' texts (one filter per line) together, so that an exception in one
// list also applies to the filters of another.
ContentRules ConvertFilterLists(const std::vector<std::string_view>& lists,
                                std::size_t rulesPerList = kRulesPerList);

}  // namespace tembrix
