/*
 * Brings hosts from addresses and filter lists to one lower-case form, so that the rest of the
 * code can compare them byte by byte.
 */
#include "filters/engine_rule.h"

#include <glib.h>

#include <algorithm>

namespace tembrix::filters {

bool IsHostWithin(std::string_view host, std::string_view parent) {
  // The dot keeps "notexample.com" from passing as a subdomain of "example.com".
  return host == parent || (host.size() > parent.size() && host.ends_with(parent) &&
                            host[host.size() - parent.size() - 1] == '.');
}

std::string HostOf(const char* address) {
  g_autoptr(GUri) uri = address ? g_uri_parse(address, G_URI_FLAGS_NONE, nullptr) : nullptr;
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  if (!host) return {};
  g_autofree gchar* lower = g_ascii_strdown(host, -1);
  return lower;
}

std::optional<std::string> EngineHost(std::string_view text) {
  const std::string name(text);
  // GLib's host conversion expects valid UTF-8, so other bytes are turned away before it.
  if (name.empty() || !g_utf8_validate(name.c_str(), -1, nullptr)) return std::nullopt;
  g_autofree gchar* ascii = g_hostname_to_ascii(name.c_str());
  if (!ascii) return std::nullopt;
  g_autofree gchar* lower = g_ascii_strdown(ascii, -1);
  const std::string_view host = lower;
  const bool isHost = std::ranges::all_of(
      host, [](char c) { return g_ascii_isalnum(c) || c == '-' || c == '.' || c == '_'; });
  return isHost ? std::optional<std::string>(host) : std::nullopt;
}

// An empty text gives empty domains, which mean everywhere, and not a failure. One bad item
// rejects the whole list, as dropping it would change where the filter applies: "a.com,,b.com"
// fails on its empty item, while a single trailing separator is accepted.
std::optional<Domains> ParseDomains(std::string_view text, char separator) {
  Domains domains;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(separator), text.size());
    std::string_view item = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const bool excluded = item.starts_with('~');
    if (excluded) item.remove_prefix(1);
    const std::optional<std::string> host = EngineHost(item);
    if (!host) return std::nullopt;
    (excluded ? domains.excluded : domains.included).push_back("*" + *host);
  }
  if (!domains.included.empty() && !domains.excluded.empty()) return std::nullopt;
  return domains;
}

}  // namespace tembrix::filters
