#pragma once
// Ad-blocking filter lists, in the syntax that EasyList and EasyPrivacy are written in, turned into
// the web engine's content-blocker rules (JSON arrays of triggers and actions). Pure functions:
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tembrix {

// Rules per list, besides its exceptions. The engine compiles each list on its own and a page
// gets each as soon as it is compiled, so lists this size arrive about every second or two; the
// compiling process's memory peaks lower than with larger ones.
inline constexpr std::size_t kRulesPerList = 20000;

// Raise when the conversion changes, so that rules compiled by an older program are made again.
inline constexpr int kFilterRulesRevision = 3;

// The files in a store of compiled lists that hold the blocks by address and the hiding pinned to
// sites (address_blocks.h, site_hiding.h), for the lists that their first line names.
inline constexpr const char* kAddressBlocksFile = "address-blocks";
inline constexpr const char* kSiteHidingFile = "site-hiding";

struct ContentRules {
  // JSON arrays, each compiled on its own: first a small one with the blocks of new windows and
  // the other rules of the most common ad and tracker hosts, for the first page to wait for.
  std::vector<std::string> lists;
  // The files of the blocks by address and of the hiding pinned to sites, which the engine does
  // not compile (address_blocks.h, site_hiding.h), without their first line.
  std::string addressBlocks, siteHiding;
  std::size_t converted = 0;  // filters that became rules
  std::size_t skipped = 0;    // filters that the rules cannot express
};

// Converts the filter lists' texts (one filter per line) together, so that an exception in one
// list also applies to the filters of another.
ContentRules ConvertFilterLists(const std::vector<std::string_view>& lists,
                                std::size_t rulesPerList = kRulesPerList);

// The name that the lists' compiled rules are stored under: made from their content and the
// conversion's revision, so that a change to either compiles them again.
std::string CompiledListsName(const std::vector<std::string_view>& lists);

// A compiled list's identifier in the store, "NAME-I-of-N": list I (from 1) of the N of the lists
// named NAME; and where an identifier places its list, unless it is another lists'.
struct ListPlace {
  std::size_t list = 0, lists = 0;
};
std::string ListIdentifier(std::string_view name, ListPlace place);
std::optional<ListPlace> ListPlaceOf(std::string_view identifier, std::string_view name);

}  // namespace tembrix
