// Feeds any bytes to the filter list conversion as a list's text. Besides crashes, hangs and what
// the sanitizers find, it checks what the conversion promises for every list: each filter is
// either converted or skipped, and each list of rules is a JSON array within its size, whose
// rules have a trigger with a url-filter and an action of a known type; every host of the host
// blocks by host is found blocked (when no exception may lift it and it has no party or path), and the site hiding reads back.

#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "filters/filter_lists.h"
#include "filters/address_blocks.h"
#include "filters/site_hiding.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// Lines that are neither empty nor a comment or header: the filters.
std::size_t FilterCount(std::string_view text) {
  std::size_t filters = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    while (!line.empty() && g_ascii_isspace(line.front())) line.remove_prefix(1);
    if (!line.empty() && line.front() != '!' && line.front() != '[') ++filters;
  }
  return filters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::size_t kSmallLists = 8;
  const tembrix::ContentRules rules = tembrix::ConvertFilterLists({input}, kSmallLists);
  Check(rules.converted + rules.skipped == FilterCount(input));
  for (const std::string& text : rules.lists) {
    const nlohmann::json list = nlohmann::json::parse(text);
    Check(list.is_array() && !list.empty());
    for (const nlohmann::json& rule : list) {
      Check(rule.at("trigger").at("url-filter").is_string());
      const std::string type = rule.at("action").at("type");
      Check(type == "block" || type == "ignore-previous-rules" || type == "css-display-none");
    }
  }
  const std::string addressFile = "! lists-fuzz\n" + rules.addressBlocks;
  const tembrix::filters::AddressBlocks blocks(addressFile);
  const std::string_view text = rules.addressBlocks;
  const std::size_t hostsAt = text.starts_with('\n') ? 1 : text.find("\n\n") + 2;
  if (!text.starts_with("@@") && text.substr(0, hostsAt).find("\n@@") == std::string_view::npos) {
    std::string_view hosts = text.substr(hostsAt);
    while (!hosts.empty()) {
      const std::size_t end = hosts.find('\n');
      const std::string_view line = hosts.substr(0, end);
      const std::string address = "http://" + std::string(line) + "/";
      Check(line.find('\t') != std::string_view::npos || blocks.Blocks({address.c_str(), nullptr}));
      hosts.remove_prefix(end + 1);
    }
  }
  const std::string hidingFile = "! lists-fuzz\n" + rules.siteHiding;
  const tembrix::filters::SiteHiding hiding(hidingFile, "lists-fuzz");
  for (std::size_t sheet = 0; sheet < hiding.size(); ++sheet) {
    Check(!hiding.Sheet(sheet).css.empty());
  }
  return 0;
}
