/*
 * Turns the blocks and exceptions into one text and answers from that text whether a load is
 * blocked. WriteHostBlocks puts out the exceptions, an empty line and the sorted blocks; the
 * constructor reads them back in the same order, compiling the exceptions at once but leaving the
 * blocks as text. Blocks first looks for a block through Listed and Matches, and only when one is
 * found asks Lifted about the exceptions. Writer and reader must agree on the field order, and
 * Listed depends on the writer's sorting.
 */
#include "filters/host_blocks.h"

#include <algorithm>

namespace tembrix::filters {
namespace {

constexpr std::string_view kExceptionMark = "@@";

// Takes the first line off the text. Without a newline, find gives npos, which min turns into the
// text's size, so the rest is the line and the text ends up empty.
std::string_view NextLine(std::string_view& text) {
  const std::size_t end = std::min(text.find('\n'), text.size());
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(std::min(end + 1, text.size()));
  return line;
}

// "a\tb\tc" gives "a" and leaves "b\tc". Without a tab the whole line is the field and nothing is
// left, which Listed relies on for a host alone.
std::string_view NextField(std::string_view& line) {
  const std::size_t end = std::min(line.find('\t'), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(std::min(end + 1, line.size()));
  return field;
}

// The domains as written in the file: without the engine's "*" before each.
void WriteDomains(std::string& out, const std::vector<std::string>& domains) {
  for (const std::string& domain : domains) {
    if (&domain != &domains.front()) out += ',';
    // substr throws on an empty string, so each domain must hold at least its star.
    out += std::string_view(domain).substr(1);
  }
}

std::vector<std::string> ReadDomains(std::string_view field) {
  std::vector<std::string> domains;
  while (!field.empty()) {
    const std::size_t end = std::min(field.find(','), field.size());
    domains.emplace_back(field.substr(0, end));
    field.remove_prefix(std::min(end + 1, field.size()));
  }
  return domains;
}

// Empty when the address is null, does not parse or has no host. Lower case matters because Listed
// compares bytes.
std::string HostOf(const char* address) {
  g_autoptr(GUri) uri = address ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr;
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host) return {};
  g_autofree gchar* lower = g_ascii_strdown(host, -1);
  return lower;
}

bool WithinAny(std::string_view host, const std::vector<std::string>& domains) {
  return std::ranges::any_of(domains,
                             [host](const std::string& domain) { return IsHostWithin(host, domain); });
}

// The caller owns the result, which is null when the pattern does not compile.
GRegex* UrlFilter(const std::string& pattern, bool caseSensitive) {
  const auto flags = static_cast<GRegexCompileFlags>(G_REGEX_OPTIMIZE |
                                                     (caseSensitive ? 0 : G_REGEX_CASELESS));
  return g_regex_new(pattern.c_str(), flags, G_REGEX_MATCH_DEFAULT, nullptr);
}

}  // namespace

std::string WriteHostBlocks(std::vector<HostBlock> blocks,
                            const std::vector<const EngineRule*>& exceptions) {
  std::string out;
  for (const EngineRule* exception : exceptions) {
    out += kExceptionMark;
    out += '\t';
    out += exception->caseSensitive ? '1' : '0';
    out += '\t';
    WriteDomains(out, exception->domains.included);
    out += '\t';
    WriteDomains(out, exception->domains.excluded);
    out += '\t';
    out += exception->urlFilter;
    out += '\n';
  }
  out += '\n';
  std::vector<std::string> lines;
  lines.reserve(blocks.size());
  for (const HostBlock& block : blocks) {
    std::string& line = lines.emplace_back(block.host);
    // A host alone gets no tabs; otherwise both are written, even around an empty party:
    // "ads.example\t\tPATTERN".
    if (block.party.empty() && block.urlFilter.empty()) continue;
    ((line += '\t') += block.party) += '\t';
    line += block.urlFilter;
  }
  // Sorting serves the binary search in Listed and also brings equal lines together, as unique
  // drops only neighbours.
  std::ranges::sort(lines);
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

HostBlocks::HostBlocks(std::string_view file) {
  NextLine(file);  // the lists' name
  while (file.starts_with(kExceptionMark)) {
    std::string_view line = NextLine(file);
    NextField(line);
    const bool caseSensitive = NextField(line) == "1";
    Exception exception;
    exception.pageDomains = ReadDomains(NextField(line));
    exception.notPageDomains = ReadDomains(NextField(line));
    // Four fields are gone by now, so what is left of the line is the pattern.
    exception.address = UrlFilter(std::string(line), caseSensitive);
    if (exception.address) exceptions_.push_back(std::move(exception));
  }
  NextLine(file);  // the empty line
  hosts_ = file;
}

HostBlocks::~HostBlocks() {
  for (const Exception& exception : exceptions_) g_regex_unref(exception.address);
  for (const auto& [line, urlFilter] : urlFilters_) {
    if (urlFilter) g_regex_unref(urlFilter);
  }
}

// Compiles a block's url-filter once and keeps it, a failed one as null, which matches nothing and
// is not tried again. Case is ignored because only filters without "match-case" become such
// blocks. The map changes in a const method, so calls must not overlap.
bool HostBlocks::Matches(std::size_t line, std::string_view urlFilter, const char* address) const {
  auto [made, added] = urlFilters_.try_emplace(line, nullptr);
  if (added) made->second = UrlFilter(std::string(urlFilter), false);
  return made->second && g_regex_match(made->second, address, G_REGEX_MATCH_DEFAULT, nullptr);
}

// A binary search over the lines as they lie, each probe backing up to the start of its line, for
// the first line of the host: its lines follow one another, as a tab sorts before any character
// of a host.
bool HostBlocks::Listed(const Load& load, std::string_view host) const {
  // Lines before low sort below the host, and those from high on do not. With
  // "a.com\nb.com\nc.com\n" and "b.com", the probe at 9 backs up to 6 and sets high to 6; the
  // next, at 3, backs up to 0 and moves low to 6, where the search ends.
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
  for (std::size_t start = low; start < hosts_.size();) {
    const std::size_t end = std::min(hosts_.find('\n', start), hosts_.size());
    std::string_view line = hosts_.substr(start, end - start);
    if (NextField(line) != host) return false;
    const std::string_view party = NextField(line);
    // When the party of the load is not known, only blocks without a party count.
    const bool ofTheParty = party.empty() || (load.thirdParty.has_value() &&
                                              *load.thirdParty == (party == "third-party"));
    if (ofTheParty && (line.empty() || Matches(start, line, load.address))) return true;
    start = end + 1;
  }
  return false;
}

bool HostBlocks::Lifted(const Exception& exception, const char* address, std::string_view host,
                        std::string_view pageHost) const {
  const auto onPage = [&](const std::vector<std::string>& domains) {
    return WithinAny(pageHost, domains) || WithinAny(host, domains);
  };
  // Excluded domains keep the exception from lifting only when both the page and the address are
  // on them; with one of the two elsewhere it still lifts.
  const auto offPage = [&](const std::vector<std::string>& domains) {
    return !WithinAny(pageHost, domains) || !WithinAny(host, domains);
  };
  return (exception.pageDomains.empty() || onPage(exception.pageDomains)) &&
         (exception.notPageDomains.empty() || offPage(exception.notPageDomains)) &&
         g_regex_match(exception.address, address, G_REGEX_MATCH_DEFAULT, nullptr);
}

bool HostBlocks::Blocks(const Load& load) const {
  const std::string host = HostOf(load.address);
  bool listed = false;
  // Tries "a.ads.example", then "ads.example", then "example". An empty host skips the loop, so a
  // null address never gets to g_regex_match.
  for (std::string_view within = host; !within.empty() && !listed;) {
    listed = Listed(load, within);
    const std::size_t dot = within.find('.');
    within = dot == std::string_view::npos ? std::string_view() : within.substr(dot + 1);
  }
  if (!listed) return false;
  const std::string pageHost = HostOf(load.page);
  return std::ranges::none_of(exceptions_, [&](const Exception& exception) {
    return Lifted(exception, load.address, host, pageHost);
  });
}

}  // namespace tembrix::filters
