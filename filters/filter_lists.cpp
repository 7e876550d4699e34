/*
 * Turns the texts of filter lists into rules and names the compiled results. ConvertFilterLists
 * feeds every line of every list to one Converter, which sorts network rules by precedence and
 * collects hiding filters, and Finish then groups them all. The naming functions below are
 * independent of it.
 */
#include "filters/filter_lists.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "filters/hiding_filters.h"
#include "filters/network_filters.h"
#include "filters/rule_groups.h"

namespace tembrix {
namespace {

class Converter {
 public:
  // Room for the rules of this many lines, most of which become one: the rules are large, and
  // moving them as their vector grows took a tenth of the conversion.
  explicit Converter(std::size_t lines) { rules_.blocks.reserve(lines); }

  void Add(std::string_view line) {
    while (!line.empty() && g_ascii_isspace(line.back())) line.remove_suffix(1);
    while (!line.empty() && g_ascii_isspace(line.front())) line.remove_prefix(1);
    // Blank lines, comments and bracketed headers count neither as converted nor as skipped.
    if (line.empty() || line.starts_with('!') || line.starts_with('[')) return;
    // The test must come first: HidingFilters::Add takes it for granted that the line has a
    // marker.
    const bool done = filters::IsHidingFilter(line) ? hiding_.Add(line) : AddNetwork(line);
    ++(done ? converted_ : skipped_);
  }

  // Hiding rules are made only here, as an exception may come after the filter it lifts, even in a
  // later list. Call it once, since a second call would add them again.
  ContentRules Finish(std::size_t rulesPerList) {
    std::size_t inexpressible = 0;
    std::ranges::move(hiding_.Rules(inexpressible), std::back_inserter(rules_.blocks));
    // These filters were counted as converted when they were added: with 10 converted, 2 skipped
    // and 1 inexpressible, the result is 9 and 3.
    converted_ -= inexpressible;
    skipped_ += inexpressible;
    filters::EngineLists made = filters::GroupRules(rules_, rulesPerList);
    return {.lists = std::move(made.lists),
            .addressBlocks = std::move(made.addressBlocks),
            .siteHiding = std::move(made.siteHiding),
            .converted = converted_,
            .skipped = skipped_};
  }

 private:
  bool AddNetwork(std::string_view line) {
    std::optional<filters::NetworkRules> made = filters::ConvertNetworkFilter(line);
    if (!made) return false;
    // Being an exception is tested first, so one that is also important goes with the exceptions.
    auto& into = made->exception   ? rules_.exceptions
                 : made->important ? rules_.important
                                   : rules_.blocks;
    std::ranges::move(made->rules, std::back_inserter(into));
    return true;
  }

  filters::HidingFilters hiding_;
  filters::ConvertedRules rules_;
  std::size_t converted_ = 0, skipped_ = 0;
};

}  // namespace

ContentRules ConvertFilterLists(const std::vector<std::string_view>& lists,
                                std::size_t rulesPerList) {
  std::size_t lines = 0;
  // A last line without a line break is not counted, which matters little as the number only
  // reserves room.
  for (std::string_view list : lists) lines += static_cast<std::size_t>(std::ranges::count(list, '\n'));
  Converter converter(lines);
  for (std::string_view list : lists) {
    while (!list.empty()) {
      const std::size_t end = std::min(list.find('\n'), list.size());
      converter.Add(list.substr(0, end));
      list.remove_prefix(std::min(end + 1, list.size()));
    }
  }
  return converter.Finish(rulesPerList);
}

std::string CompiledListsName(const std::vector<std::string_view>& lists) {
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  const std::string revision = std::to_string(kFilterRulesRevision);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(revision.data()),
                    static_cast<gssize>(revision.size()));
  for (std::string_view text : lists) {
    // Marks where each list begins; without it "ab" and "c" would give the same name as "a" and
    // "bc".
    g_checksum_update(checksum, reinterpret_cast<const guchar*>("\n\f"), 2);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()),
                      static_cast<gssize>(text.size()));
  }
  // Keeps 16 of the 64 hexadecimal digits. Reading the string closes the checksum, so updates have
  // to come before it.
  return std::string("lists-") + std::string(g_checksum_get_string(checksum), 16);
}

std::string ListIdentifier(std::string_view name, ListPlace place) {
  return std::string(name) + "-" + std::to_string(place.list) + "-of-" +
         std::to_string(place.lists);
}

std::optional<ListPlace> ListPlaceOf(std::string_view identifier, std::string_view name) {
  // The dash must follow the name directly, or "lists-abc-1-of-2" would pass for a list of
  // "lists-ab".
  if (!identifier.starts_with(name) || !identifier.substr(name.size()).starts_with('-')) {
    return std::nullopt;
  }
  const std::string place(identifier.substr(name.size() + 1));
  ListPlace read;
  int end = 0;
  // %n stores how many characters were read and does not add to the count of 2. Comparing it with
  // the size refuses trailing text, as in "2-of-5x".
  if (std::sscanf(place.c_str(), "%zu-of-%zu%n", &read.list, &read.lists, &end) != 2 ||
      static_cast<std::size_t>(end) != place.size() || read.list == 0 || read.list > read.lists) {
    return std::nullopt;
  }
  return read;
}

}  // namespace tembrix
