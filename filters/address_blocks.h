#pragma once
// Blocks by address alone, or by address and party, nine in ten of the lists' rules, kept out of
// the engine's compiler, whose time grows with every rule: a file that the pages' process maps
// and looks each load up in.
// - Blocks pinned to a host ("||host^", "||host/path", "||host^$third-party") are found by the
//   load's host and its parent domains, with a binary search on the file's sorted lines as they
//   lie. A host that an exception pinned to hosts may lift a block of keeps its blocks with the
//   engine's rules, where the exception lifts them exactly.
// - Blocks on any host ("-ad-banner.", "/ads/*.js") are found by a piece of text that every
//   address they match holds, four characters of which index them.
// An exception lifts a block where its address and page domains match; its types and party are
// not looked at: where it could lift the block, it does.
//
// The file: a first line "! NAME" (the lists' stored name); the exceptions and the blocks on any
// host, one a line; an empty line; then the blocks pinned to hosts, sorted bytewise, one a line.
// Fields are separated by tabs:
//   @@  host (none for any)  case-sensitive (0 or 1)  page domains  other domains  url-filter
//   **  party  required text  url-filter
//   host  [party  url-filter]     (a host alone blocks every address on it)
// where a party is "third-party", "first-party" or none for either, and domains are separated by
// commas.

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filters/engine_rule.h"

namespace tembrix::filters {

struct HostBlock {
  std::string_view host;
  std::string_view party;      // the engine's load type, none for either
  std::string_view urlFilter;  // none for every address on the host
};

// The text that every address a url-filter matches holds, lower-case, when it has four
// characters or more; the url-filters of the conversion's address patterns only.
std::optional<std::string> RequiredText(std::string_view urlFilter);

// The file's text after its first line; the blocks on any host are rules by address whose
// url-filters have a required text.
std::string WriteAddressBlocks(std::vector<HostBlock> pinned,
                               const std::vector<const EngineRule*>& anyHost,
                               const std::vector<const EngineRule*>& exceptions);

// A load as the pages' process sees it.
struct Load {
  const char* address;
  const char* page;  // the main frame's page: the address itself for a page's own load
  // Whether the address is on another site than the page; not known for a frame's page whose
  // frame is not known.
  std::optional<bool> thirdParty;
};

class AddressBlocks {
 public:
  // Reads a file's text, which must outlive this. Each url-filter and exception is made the
  // first time it is needed.
  explicit AddressBlocks(std::string_view file);
  ~AddressBlocks();
  AddressBlocks(const AddressBlocks&) = delete;
  AddressBlocks& operator=(const AddressBlocks&) = delete;

  bool Blocks(const Load& load) const;

 private:
  bool OnHost(const Load& load, std::string_view host) const;
  bool OnAnyHost(const Load& load) const;
  bool Lifted(const Load& load, std::string_view host) const;
  bool Lifts(std::string_view line, const Load& load, std::string_view host,
             std::string_view pageHost) const;
  bool Matches(std::string_view urlFilter, bool caseSensitive, const char* address) const;

  std::string_view hosts_;
  std::vector<std::string_view> anyHostExceptions_;
  std::unordered_multimap<std::string_view, std::string_view> hostExceptions_;
  std::unordered_map<std::uint32_t, std::vector<std::string_view>> anyHostBlocks_;
  // The url-filters, made when first needed, by where their text lies.
  mutable std::map<const char*, GRegex*> urlFilters_;
};

}  // namespace tembrix::filters
