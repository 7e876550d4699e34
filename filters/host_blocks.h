#pragma once
// Blocks of whole hosts ("||host^", four in five of the lists' rules) kept out of the engine's
// compiler, whose time grows with every rule: a file of sorted hosts that the pages' process
// looks each load's host up in (a binary search on the file as it lies in memory), with the few
// exceptions that may lift a block on any host. A host that an exception pinned to hosts may
// lift a block of stays with the engine's rules, where the exception lifts it exactly.
//
// The file: a first line "! NAME" (the lists' stored name), the exceptions one a line, an empty
// line, then the hosts, sorted bytewise, one a line.

#include <glib.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filters/engine_rule.h"

namespace tembrix::filters {

// The file's text after its first line.
std::string WriteHostBlocks(std::vector<std::string> hosts,
                            const std::vector<const EngineRule*>& exceptions);

class HostBlocks {
 public:
  // Reads a file's text, which must outlive this.
  explicit HostBlocks(std::string_view file);
  ~HostBlocks();
  HostBlocks(const HostBlocks&) = delete;
  HostBlocks& operator=(const HostBlocks&) = delete;

  // Whether a load of `address` by a page at `page` is blocked. An exception's page domains
  // count when either address is on them, and its types and party are not known here: where it
  // could lift the block, it does.
  bool Blocks(const char* address, const char* page) const;

 private:
  struct Exception {
    GRegex* address = nullptr;
    std::vector<std::string> pageDomains, notPageDomains;
  };
  bool Listed(std::string_view host) const;
  bool Lifted(const Exception& exception, const char* address, std::string_view host,
              std::string_view pageHost) const;

  std::string_view hosts_;
  std::vector<Exception> exceptions_;
};

}  // namespace tembrix::filters
