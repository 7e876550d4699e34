#include "filters/hiding_filters.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <optional>

namespace tembrix::filters {
namespace {

std::size_t HidingMarker(std::string_view line) {
  const std::size_t at = line.find('#');
  if (at == std::string_view::npos ||
      line.substr(0, at).find_first_of("/|@\"$") != std::string_view::npos) {
    return std::string_view::npos;
  }
  return at;
}

// Selectors that only a content script can apply: they match by text, style or position, or
// change the page instead of hiding.
bool IsProcedural(std::string_view selector) {
  constexpr std::array<std::string_view, 22> kOperators{
      ":has-text(",     ":-abp-",         ":contains(",      ":matches-css",
      ":matches-attr(", ":matches-path(", ":matches-media(", ":min-text-length(",
      ":nth-ancestor(", ":upward(",       ":remove(",        ":remove-attr(",
      ":remove-class(", ":style(",        ":watch-attr(",    ":xpath(",
      ":others(",       ":if(",           ":if-not(",        ":matches-prop(",
      ":shadow(",       ":spath("};
  return selector.starts_with("+js(") || selector.starts_with('^') ||
         std::ranges::any_of(kOperators, [selector](std::string_view op) {
           return selector.find(op) != std::string_view::npos;
         });
}

// Whether the selector ends where it ends: pages get the hiding as style sheets too, where a brace,
// an open bracket or an open quote would run into the rules after it.
bool IsSelfContained(std::string_view selector) {
  std::string open;
  char quote = 0;
  for (std::size_t i = 0; i < selector.size(); ++i) {
    const char c = selector[i];
    if (c == '\\') {
      ++i;
    } else if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[') {
      open += c == '(' ? ')' : ']';
    } else if (c == ')' || c == ']') {
      if (open.empty() || open.back() != c) return false;
      open.pop_back();
    } else if (c == '{' || c == '}' || c == ';') {
      return false;
    }
  }
  return !quote && open.empty();
}

// Whether a domain of the form "*host" is the other one or one of its subdomains.
bool IsWithin(std::string_view domain, std::string_view parent) {
  return IsHostWithin(domain.substr(1), parent.substr(1));
}

}  // namespace

bool IsHidingFilter(std::string_view line) {
  const std::size_t at = HidingMarker(line);
  if (at == std::string_view::npos) return false;
  for (std::string_view marker : {"##", "#@#", "#?#", "#@?#", "#$#", "#@$#", "#%#", "#@%#"}) {
    if (line.substr(at).starts_with(marker)) return true;
  }
  return false;
}

bool HidingFilters::Add(std::string_view line) {
  const std::size_t at = HidingMarker(line);
  const std::string_view rest = line.substr(at);
  const bool exception = rest.starts_with("#@#");
  if (!exception && !rest.starts_with("##")) return false;  // scriptlets, extended CSS
  const std::string_view selector = rest.substr(exception ? 3 : 2);
  std::optional<Domains> domains = ParseDomains(line.substr(0, at), ',');
  const bool text = g_utf8_validate(selector.data(), static_cast<gssize>(selector.size()), nullptr);
  if (selector.empty() || !text || IsProcedural(selector) || !IsSelfContained(selector) ||
      !domains) {
    return false;
  }
  if (exception) {
    if (!domains->excluded.empty()) return false;
    auto& where = exceptions_[std::string(selector)];
    if (domains->included.empty()) where.generic = true;
    where.domains.insert(where.domains.end(), domains->included.begin(), domains->included.end());
  } else {
    hidings_.push_back({std::string(selector), std::move(*domains)});
  }
  return true;
}

std::vector<EngineRule> HidingFilters::Rules(std::size_t& skipped) const {
  std::vector<EngineRule> rules;
  for (Hiding hiding : hidings_) {
    // The selector's exceptions: a hole where they apply, the rule gone where nothing is left,
    // and skipped when the hole falls inside one of its domains.
    const auto exception = exceptions_.find(hiding.selector);
    bool left = true, expressible = true;
    if (exception != exceptions_.end()) {
      left = !exception->second.generic;
      for (const std::string& excepted : exception->second.domains) {
        if (!left || !expressible) break;
        if (hiding.domains.included.empty()) {
          hiding.domains.excluded.push_back(excepted);
          continue;
        }
        expressible = std::ranges::none_of(hiding.domains.included, [&](auto& domain) {
          return excepted != domain && IsWithin(excepted, domain);
        });
        std::erase_if(hiding.domains.included,
                      [&](auto& domain) { return IsWithin(domain, excepted); });
        left = !hiding.domains.included.empty();
      }
    }
    if (!expressible) {
      ++skipped;
    } else if (left) {
      EngineRule& rule = rules.emplace_back();
      rule.action = EngineRule::Action::kHide;
      rule.domains = std::move(hiding.domains);
      rule.selector = std::move(hiding.selector);
    }
  }
  return rules;
}

}  // namespace tembrix::filters
