#pragma once
// Network filters ("||host^$script,third-party", "@@" exceptions, "/regular expressions/") as the
// engine's rules: blocks, or exceptions ("ignore-previous-rules", which lift the rules before
// them in their list).

#include <optional>
#include <string_view>
#include <vector>

#include "filters/engine_rule.h"

namespace tembrix::filters {

struct NetworkRules {
  std::vector<EngineRule> rules;  // one or two (a separator at the end of the address)
  bool exception = false;
  bool important = false;  // blocks that no exception lifts
};

// The rules for one filter; nothing when the engine's rules cannot express it exactly.
std::optional<NetworkRules> ConvertNetworkFilter(std::string_view filter);

}  // namespace tembrix::filters
