#pragma once
// Element hiding filters ("example.com##.ad", "##.banner") and their exceptions ("#@#") as the
// engine's css-display-none rules. The exceptions are known only once every list has been read,
// so the filters are gathered first and made into rules at the end.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "filters/engine_rule.h"

namespace tembrix::filters {

// "domains##selector" and its kin, told from a network filter by what may stand before the marker.
bool IsHidingFilter(std::string_view filter);

class HidingFilters {
 public:
  // Takes a hiding filter; false when the engine's rules cannot express it (scriptlets, extended
  // or procedural selectors, entities).
  bool Add(std::string_view filter);

  // The rules, with the exceptions applied; `skipped` counts the filters whose exceptions cut a
  // hole that the engine's domain lists cannot show.
  std::vector<EngineRule> Rules(std::size_t& skipped) const;

 private:
  struct Hiding {
    std::string selector;
    Domains domains;
  };
  struct Exception {
    bool generic = false;
    std::vector<std::string> domains;
  };
  std::vector<Hiding> hidings_;
  std::map<std::string, Exception, std::less<>> exceptions_;
};

}  // namespace tembrix::filters
