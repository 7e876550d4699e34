/*
 * Writes the blocks by address as lines of text and answers from that text whether a load is
 * blocked. The constructor indexes the exceptions and the blocks on any host as views into the
 * text, and leaves the lines pinned to hosts unread until a search. Blocks then asks OnHost for
 * the host and its parents, OnAnyHost if none of them blocks, and Lifted only once something has
 * blocked. Matching fills a cache inside const methods without a lock, so one object serves one
 * thread at a time.
 */
#include "filters/address_blocks.h"

#include <algorithm>
#include <cstring>

namespace tembrix::filters {
namespace {

constexpr std::string_view kException = "@@";
constexpr std::string_view kAnyHost = "**";
// Must not exceed the four bytes of the key that IndexKey copies into.
constexpr std::size_t kIndexLength = 4;

// Cuts the part before the separator off the front of the text: "a\tb" returns "a" and leaves "b".
// Without a separator the whole text is the part and nothing is left, so a missing field reads as
// an empty one.
std::string_view NextPart(std::string_view& text, char separator) {
  const std::size_t end = std::min(text.find(separator), text.size());
  const std::string_view part = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return part;
}

// The domains as written in the file: without the engine's "*" before each.
void WriteDomains(std::string& out, const std::vector<std::string>& domains) {
  for (const std::string& domain : domains) {
    if (&domain != &domains.front()) out += ',';
    out += std::string_view(domain).substr(1);
  }
}

// An empty list gives false, so a caller for whom no domains means everywhere has to test for that
// first.
bool WithinAny(std::string_view host, std::string_view domains) {
  while (!domains.empty()) {
    if (IsHostWithin(host, NextPart(domains, ','))) return true;
  }
  return false;
}

// The text must hold at least kIndexLength characters. The key depends on the machine's byte
// order, which does no harm as it is never written to the file.
std::uint32_t IndexKey(std::string_view text) {
  std::uint32_t key = 0;
  std::memcpy(&key, text.data(), kIndexLength);
  return key;
}

// A block bound to a party does not match a load whose party is not known.
bool OfTheParty(std::string_view party, const Load& load) {
  return party.empty() ||
         (load.thirdParty.has_value() && *load.thirdParty == (party == "third-party"));
}

}  // namespace

// Collects runs of literal characters and keeps the longest, the first among equals. "/ads/.*\.js"
// gives the runs "/ads/" and ".js", so "/ads/" is the result. Lower case is needed because
// OnAnyHost looks for it in a lowered address.
std::optional<std::string> RequiredText(std::string_view urlFilter) {
  std::string longest, run;
  const auto endRun = [&] {
    if (run.size() > longest.size()) longest = run;
    run.clear();
  };
  for (std::size_t i = 0; i < urlFilter.size(); ++i) {
    const char c = urlFilter[i];
    if (c == '\\' && i + 1 < urlFilter.size()) {
      run += g_ascii_tolower(urlFilter[++i]);
    } else if (c == '.' && urlFilter.substr(i + 1, 1) == "*") {
      endRun();
      ++i;
    } else if (c == '[') {
      endRun();
      i = urlFilter.find(']', i);
      if (i == std::string_view::npos) return std::nullopt;
    } else if ((c == '^' && i == 0) || (c == '$' && i + 1 == urlFilter.size())) {
      endRun();
    } else if (std::string_view(".+?*()|{}^$]").find(c) != std::string_view::npos) {
      // An operator such as "?" or "|" can make the characters around it optional, so no run could
      // be relied on.
      return std::nullopt;  // a regular expression of the lists' own
    } else {
      run += g_ascii_tolower(c);
    }
  }
  endRun();
  if (longest.size() < kIndexLength) return std::nullopt;
  return longest;
}

std::string WriteAddressBlocks(std::vector<HostBlock> pinned,
                               const std::vector<const EngineRule*>& anyHost,
                               const std::vector<const EngineRule*>& exceptions) {
  std::string out;
  for (const EngineRule* exception : exceptions) {
    ((out += kException) += '\t') += exception->anchorHost;
    out += exception->caseSensitive ? "\t1\t" : "\t0\t";
    WriteDomains(out, exception->domains.included);
    out += '\t';
    WriteDomains(out, exception->domains.excluded);
    ((out += '\t') += exception->urlFilter) += '\n';
  }
  for (const EngineRule* block : anyHost) {
    ((out += kAnyHost) += '\t') += block->loadType.value_or("");
    ((out += '\t') += *RequiredText(block->urlFilter)) += '\t';
    (out += block->urlFilter) += '\n';
  }
  // The constructor takes this empty line as the end of the indexed part.
  out += '\n';
  std::vector<std::string> lines;
  lines.reserve(pinned.size());
  for (const HostBlock& block : pinned) {
    std::string& line = lines.emplace_back(block.host);
    // A bare host is enough here: OnHost reads the absent fields as empty, which stand for either
    // party and every address.
    if (block.party.empty() && block.urlFilter.empty()) continue;
    ((line += '\t') += block.party) += '\t';
    line += block.urlFilter;
  }
  // OnHost's binary search depends on this order, and std::unique drops only duplicates that are
  // neighbours.
  std::ranges::sort(lines);
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  for (const std::string& line : lines) (out += line) += '\n';
  return out;
}

AddressBlocks::AddressBlocks(std::string_view file) {
  NextPart(file, '\n');  // the lists' name
  while (!file.empty() && !file.starts_with('\n')) {
    std::string_view line = NextPart(file, '\n');
    const std::string_view kind = NextPart(line, '\t');
    if (kind == kException) {
      const std::string_view host = NextPart(line, '\t');
      if (host.empty()) {
        anyHostExceptions_.push_back(line);
      } else {
        hostExceptions_.emplace(host, line);
      }
    } else if (kind == kAnyHost) {
      // Only a copy is advanced to reach the text, as OnAnyHost reads the party and the text from
      // the stored line again.
      std::string_view fields = line;
      NextPart(fields, '\t');
      const std::string_view text = NextPart(fields, '\t');
      if (text.size() >= kIndexLength) anyHostBlocks_[IndexKey(text)].push_back(line);
    }
  }
  NextPart(file, '\n');  // the empty line
  hosts_ = file;
}

AddressBlocks::~AddressBlocks() {
  // A url-filter that did not compile is kept as null and has nothing to release.
  for (const auto& [text, urlFilter] : urlFilters_) {
    if (urlFilter) g_regex_unref(urlFilter);
  }
}

// The cache's key is the place where the url-filter starts, not its content, so the view must
// point into the file's text, and one place must always come with the same case flag. A failed
// compilation stays as null: it is not tried again and matches nothing.
bool AddressBlocks::Matches(std::string_view urlFilter, bool caseSensitive,
                            const char* address) const {
  auto [made, added] = urlFilters_.try_emplace(urlFilter.data(), nullptr);
  if (added) {
    const auto flags = static_cast<GRegexCompileFlags>(G_REGEX_OPTIMIZE |
                                                       (caseSensitive ? 0 : G_REGEX_CASELESS));
    made->second =
        g_regex_new(std::string(urlFilter).c_str(), flags, G_REGEX_MATCH_DEFAULT, nullptr);
  }
  return made->second && g_regex_match(made->second, address, G_REGEX_MATCH_DEFAULT, nullptr);
}

// A binary search over the lines as they lie, each probe backing up to the start of its line, for
// the first line of the host: its lines follow one another, as a tab sorts before any character
// of a host.
bool AddressBlocks::OnHost(const Load& load, std::string_view host) const {
  // Both bounds stay on line starts: lines before low sort below the host, and lines from high on
  // do not. A whole line is compared with the bare host, so "a.com" and "a.com\tthird-party" both
  // count as not below "a.com", and the search ends on the first of them.
  std::size_t low = 0, high = hosts_.size();
  while (low < high) {
    std::size_t start = low + (high - low) / 2;
    while (start > low && hosts_[start - 1] != '\n') --start;
    const std::size_t end = std::min(hosts_.find('\n', start), hosts_.size());
    if (hosts_.substr(start, end - start) < host) {
      low = end + 1;
    } else {
      high = start;
    }
  }
  // After a last line without a line break, low is one past the end, where substr would throw.
  for (std::string_view rest = hosts_.substr(std::min(low, hosts_.size())); !rest.empty();) {
    std::string_view line = NextPart(rest, '\n');
    if (NextPart(line, '\t') != host) return false;
    const std::string_view party = NextPart(line, '\t');
    if (OfTheParty(party, load) && (line.empty() || Matches(line, false, load.address))) {
      return true;
    }
  }
  return false;
}

// Each index of four characters in the address leads to the blocks whose text starts with it.
bool AddressBlocks::OnAnyHost(const Load& load) const {
  if (anyHostBlocks_.empty()) return false;
  g_autofree gchar* lower = g_ascii_strdown(load.address, -1);
  const std::string_view address = lower;
  for (std::size_t at = 0; at + kIndexLength <= address.size(); ++at) {
    // Every position is tried, since the required text may start anywhere in the address.
    const auto found = anyHostBlocks_.find(IndexKey(address.substr(at)));
    if (found == anyHostBlocks_.end()) continue;
    for (std::string_view line : found->second) {
      const std::string_view party = NextPart(line, '\t');
      const std::string_view text = NextPart(line, '\t');
      // The four characters only narrow the choice. The whole text and the party are compared
      // first because the regular expression costs the most.
      if (address.substr(at).starts_with(text) && OfTheParty(party, load) &&
          Matches(line, false, load.address)) {
        return true;
      }
    }
  }
  return false;
}

// Takes an exception's line from its case field on. Both domain tests lean towards lifting: the
// page's host or the load's own is enough for the page domains, while the other domains rule the
// exception out only when both hosts are within them. With "a.com" as other domain, a load from
// b.net on a page of a.com is still lifted.
bool AddressBlocks::Lifts(std::string_view line, const Load& load, std::string_view host,
                          std::string_view pageHost) const {
  const bool caseSensitive = NextPart(line, '\t') == "1";
  const std::string_view pageDomains = NextPart(line, '\t');
  const std::string_view otherDomains = NextPart(line, '\t');
  const bool onPage = pageDomains.empty() || WithinAny(pageHost, pageDomains) ||
                      WithinAny(host, pageDomains);
  const bool offPage = otherDomains.empty() || !WithinAny(pageHost, otherDomains) ||
                       !WithinAny(host, otherDomains);
  return onPage && offPage && Matches(line, caseSensitive, load.address);
}

bool AddressBlocks::Lifted(const Load& load, std::string_view host) const {
  const std::string pageHost = HostOf(load.page);
  const auto lifts = [&](std::string_view line) { return Lifts(line, load, host, pageHost); };
  if (std::ranges::any_of(anyHostExceptions_, lifts)) return true;
  // Walks up the host as Blocks does: "ads.a.com" looks up "ads.a.com", "a.com" and "com", so an
  // exception for a parent domain is found too.
  for (std::string_view within = host; !within.empty();) {
    const auto [begin, end] = hostExceptions_.equal_range(within);
    for (auto exception = begin; exception != end; ++exception) {
      if (lifts(exception->second)) return true;
    }
    const std::size_t dot = within.find('.');
    within = dot == std::string_view::npos ? std::string_view() : within.substr(dot + 1);
  }
  return false;
}

bool AddressBlocks::Blocks(const Load& load) const {
  const std::string host = HostOf(load.address);
  bool blocked = false;
  // An address without a host skips this walk but can still be blocked by OnAnyHost.
  for (std::string_view within = host; !within.empty() && !blocked;) {
    blocked = OnHost(load, within);
    const std::size_t dot = within.find('.');
    within = dot == std::string_view::npos ? std::string_view() : within.substr(dot + 1);
  }
  blocked = blocked || OnAnyHost(load);
  return blocked && !Lifted(load, host);
}

}  // namespace tembrix::filters
