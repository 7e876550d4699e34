#pragma once
// Blocks pinned to a host and without options but the party ("||host^", "||host/path",
// "||host^$third-party", nine in ten of the lists' rules) kept out of the engine's compiler, whose time grows with every rule: a file of sorted
// hosts that the pages' process looks each load's host and its parent domains up in (a binary
// search on the file as it lies in memory), with the few exceptions that may lift a block on any
// host. A host that an exception pinned to hosts may lift a block of keeps its blocks with the
// engine's rules, where the exception lifts them exactly.
//
// The file: a first line "! NAME" (the lists' stored name), the exceptions one a line, an empty
// line, then the blocks, sorted bytewise, one a line: a host alone blocks every address on it;
// otherwise the host, the party ("third-party", "first-party" or none) and the url-filter (none
// for every address), separated by tabs.

#include <glib.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/engine_rule.h"

namespace tembrix::filters {

struct HostBlock {
  std::string_view host;
  std::string_view party;      // the engine's load type, none for either
  std::string_view urlFilter;  // none for every address on the host
};

// A load as the pages' process sees it.
struct Load {
  const char* address;
  const char* page;  // the main frame's page: the address itself for a page's own load
  // Whether the address is on another site than the page; not known for a frame's page whose
  // frame is not known.
  std::optional<bool> thirdParty;
};

// The file's text after its first line.
std::string WriteHostBlocks(std::vector<HostBlock> blocks,
                            const std::vector<const EngineRule*>& exceptions);

class HostBlocks {
 public:
  // Reads a file's text, which must outlive this.
  explicit HostBlocks(std::string_view file);
  ~HostBlocks();
  HostBlocks(const HostBlocks&) = delete;
  HostBlocks& operator=(const HostBlocks&) = delete;

  // Whether the load is blocked. An exception's page domains count when either address is on
  // them, and its types and party are not looked at: where it could lift the block, it does.
  bool Blocks(const Load& load) const;

 private:
  struct Exception {
    GRegex* address = nullptr;
    std::vector<std::string> pageDomains, notPageDomains;
  };
  bool Listed(const Load& load, std::string_view host) const;
  bool Matches(std::size_t line, std::string_view urlFilter, const char* address) const;
  bool Lifted(const Exception& exception, const char* address, std::string_view host,
              std::string_view pageHost) const;

  std::string_view hosts_;
  std::vector<Exception> exceptions_;
  // The url-filters of the blocks, made when first needed, by where their line starts.
  mutable std::map<std::size_t, GRegex*> urlFilters_;
};

}  // namespace tembrix::filters
