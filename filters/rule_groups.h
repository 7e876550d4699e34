#pragma once
// The converted rules as the lists that the engine compiles one at a time, written as its JSON,
// and the blocks by address and the hiding pinned to sites, which stay out of its compiler
// (address_blocks.h, site_hiding.h).
// The first list is small, so that a first page can wait for it: blocks of new windows
// ("$popup") and of the most common ad and tracker hosts. The rest follow in lists of a given
// size, host by host first. The engine lets an exception lift only the rules before it in its own
// list, so each list ends with the exceptions that can match an address one of its rules matches;
// the "$important" blocks, which no exception lifts, come last in lists without any.

#include <cstddef>
#include <string>
#include <vector>

#include "filters/engine_rule.h"

namespace tembrix::filters {

struct ConvertedRules {
  std::vector<EngineRule> blocks;  // blocks and hiding, in the lists' order
  std::vector<EngineRule> exceptions;
  std::vector<EngineRule> important;
};

struct EngineLists {
  // JSON arrays of at most `rulesPerList` rules besides their exceptions; a list is made only
  // when it has something to block or hide.
  std::vector<std::string> lists;
  std::string addressBlocks;  // the blocks by address, for address_blocks.h
  std::string siteHiding;  // the hiding pinned to sites, for site_hiding.h
};

EngineLists GroupRules(const ConvertedRules& rules, std::size_t rulesPerList);

}  // namespace tembrix::filters
