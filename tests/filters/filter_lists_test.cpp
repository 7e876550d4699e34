#include "filters/filter_lists.h"

#include <memory>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "filters/address_blocks.h"
#include "filters/site_hiding.h"

namespace tembrix::testing {
namespace {

using nlohmann::json;

// The rules of every list, one after the other, as the engine reads them.
json RulesOf(std::string_view filters) {
  json all = json::array();
  for (const std::string& list : ConvertFilterLists({filters}).lists) {
    for (json& rule : json::parse(list)) all.push_back(std::move(rule));
  }
  return all;
}

constexpr char kHost[] = R"(^[a-z][a-z0-9.+-]*://([^/?#]*\.)?)";
constexpr char kSeparator[] = R"([^a-zA-Z0-9_.%-])";
constexpr char kHostEnd[] = "[/:]";  // a separator right after a host
constexpr char kLiftableHost[] = "||ads.example.com^\n@@||ads.example.com/ok.js$script";
const json kEveryLoad = {"script", "image",     "style-sheet", "font", "media",
                         "fetch",  "websocket", "other",       "ping", "document"};

TEST(FilterRulesTest, FiltersBecomeRules) {
  const struct {
    std::string filters;
    std::string pointer;  // into the rules, a JSON pointer
    json value;
  } cases[] = {
      // A whole host's block stays with the engine where an exception pinned to it may lift it.
      {kLiftableHost, "/0/trigger/url-filter",
       kHost + std::string(R"(ads\.example\.com)") + kHostEnd},
      {"||cdn.test^ads/$script", "/0/trigger/url-filter",
       kHost + std::string(R"(cdn\.test[/:]ads/)")},
      {"||cdn.test/ads^$image", "/0/trigger/url-filter",
       kHost + std::string(R"(cdn\.test/ads)") + kSeparator},
      {"||cdn.test/ads^$image", "/1/trigger/url-filter", kHost + std::string(R"(cdn\.test/ads$)")},
      {kLiftableHost, "/0/trigger/resource-type", kEveryLoad},
      {kLiftableHost, "/0/action", {{"type", "block"}}},
      // (Typed, so that they stay with the engine's rules: see the address blocks below.)
      {"|https://x.test/ad|$image", "/0/trigger/url-filter", R"(^https://x\.test/ad$)"},
      // A separator at the end of a path may also be the address's end.
      {"*/banner/*/img^$image", "/0/trigger/url-filter",
       std::string("/banner/.*/img") + kSeparator},
      {"*/banner/*/img^$image", "/1/trigger/url-filter", "/banner/.*/img$"},
      {"/ad^300x250.$image", "/0/trigger/url-filter", R"(/ad[^a-zA-Z0-9_.%-]300x250\.)"},
      {"-ad-sidebar.$image", "/0/trigger/resource-type", {"image"}},
      {"||t.test^$third-party,image", "/0/trigger/load-type", {"third-party"}},
      {"||t.test^$~third-party,image", "/0/trigger/load-type", {"first-party"}},
      {"||t.test^$domain=a.com|B.org", "/0/trigger/if-domain", {"*a.com", "*b.org"}},
      {"||t.test^$domain=~a.com", "/0/trigger/unless-domain", {"*a.com"}},
      {"||t.test^$domain=视频.cn", "/0/trigger/if-domain", {"*xn--cy2a840a.cn"}},
      {"||pop.test^$popup", "/0/trigger/resource-type", {"popup"}},
      {"||f.test^$subdocument", "/0/trigger/resource-type", {"document"}},
      {"||f.test^$subdocument", "/0/trigger/load-context", {"child-frame"}},
      {"||t.test^$xmlhttprequest,stylesheet", "/0/trigger/resource-type", {"fetch", "style-sheet"}},
      {"||t.test^$~script,~document",
       "/0/trigger/resource-type",
       {"image", "style-sheet", "font", "media", "fetch", "websocket", "other", "ping"}},
      {"/ad[0-9]+\\.js/", "/0/trigger/url-filter", R"(ad[0-9]+\.js)"},
      {"/^https?://[a-z]+\\.test\\//$script", "/0/trigger/url-filter",
       R"(^https?://[a-z]+\.test\/)"},
      {"AdFrame$match-case", "/0/trigger/url-filter-is-case-sensitive", true},
      {"###ad-box", "/0/action", {{"type", "css-display-none"}, {"selector", "#ad-box"}}},
      {"###ad-box", "/0/trigger", {{"url-filter", ".*"}}},
      {"##.ad\n@@||site.test^$document",
       "/1",
       {{"trigger", {{"url-filter", ".*"}, {"if-domain", {"*site.test"}}}},
        {"action", {{"type", "ignore-previous-rules"}}}}},
      // An exception lets a site's loads and its frames' pages through, not the page itself.
      {"||ok.test^\n@@||ok.test^",
       "/1/trigger/resource-type",
       {"script", "image", "style-sheet", "font", "media", "fetch", "websocket", "other", "ping"}},
      {"||ok.test^\n@@||ok.test^", "/2/trigger/load-context", {"child-frame"}},
      {"||ok.test^$popup\n@@||ok.test^$popup", "/1/action/type", "ignore-previous-rules"},
      {"##.ad\n#@#.ad", "", json::array()},
      // Blocking rules first, exceptions after them, "$important" ones last.
      {"||evil.test^$important\n@@||ads.test/ok.js$script\n||ads.test^", "/0/trigger/url-filter",
       kHost + std::string(R"(ads\.test)") + kHostEnd},
      {"||evil.test^$important\n@@||ads.test/ok.js$script\n||ads.test^", "/1/action/type",
       "ignore-previous-rules"},
      {"||evil.test^$important\n@@||ads.test/ok.js$script\n||ads.test^", "/2/trigger/url-filter",
       kHost + std::string(R"(evil\.test)") + kHostEnd},
      {"[Adblock Plus 2.0]\n! Title: EasyList\n\n  \r\n", "", json::array()},
  };
  for (const auto& c : cases) {
    const json rules = RulesOf(c.filters);
    const json::json_pointer pointer(c.pointer);
    ASSERT_TRUE(rules.contains(pointer)) << c.filters << " " << c.pointer << "\n" << rules.dump(1);
    EXPECT_EQ(rules.at(pointer), c.value) << c.filters << " " << c.pointer;
  }
}

TEST(FilterRulesTest, WhatRulesCannotExpressIsSkippedAndCounted) {
  const char* skipped[] = {
      "||x.test^$redirect=noopjs",
      "||x.test^$csp=script-src 'none'",
      "@@||x.test^$generichide",
      "||x.test^$removeparam=utm_source",
      "||x.test^$object",                 // nothing that the engine still loads
      "||x.test^$domain=a.com|~b.a.com",  // includes and excludes
      "example.*##.ad",                   // an entity, not a domain
      "example.com,~x.example.com##.ad",
      "example.com##+js(aopr, open)",  // a scriptlet
      "##.ad:has-text(Sponsored)",     // procedural
      "example.com#?#.ad:-abp-has(.x)",
      "example.com#$#.ad { display: block }",
      "/(ads|banners)\\//",  // alternatives
      "/ad{2}/",
      "/\\d+x\\d+\\.gif/",
      "/ad(?=s)/",
      "||реклама.test^",  // not ASCII
      "\x80"
      "example.com##.banner",  // not text at all
      "##.ad\xff",
      "/a[0-9]+\\\xb6.js/",
      "example.com##.x\nsub.example.com#@#.x",  // a hole inside the one domain
  };
  for (const char* filter : skipped) {
    const ContentRules rules = ConvertFilterLists({filter});
    const std::string_view text = filter;
    const std::size_t filters = std::count(text.begin(), text.end(), '\n') + 1;
    EXPECT_EQ(rules.skipped, 1u) << filter;
    EXPECT_EQ(rules.converted, filters - 1) << filter;
    EXPECT_TRUE(rules.lists.empty()) << filter << "\n" << rules.lists.at(0);
  }
}

// What each list holds, as the url-filters and selectors of its rules (exceptions marked "@@").
std::vector<std::vector<std::string>> Lists(const ContentRules& rules) {
  std::vector<std::vector<std::string>> lists;
  for (const std::string& text : rules.lists) {
    std::vector<std::string>& list = lists.emplace_back();
    for (const json& rule : json::parse(text)) {
      const std::string what = rule["action"].value("selector", rule["trigger"]["url-filter"]);
      const bool exception = rule["action"]["type"] == "ignore-previous-rules";
      list.push_back((exception ? "@@" : "") + what);
    }
  }
  return lists;
}

std::string Host(const std::string& host) {
  std::string escaped;
  for (char c : host) escaped += c == '.' ? std::string("\\.") : std::string(1, c);
  return kHost + escaped + kHostEnd;
}

TEST(FilterRulesTest, ListsCarryTheExceptionsThatCanLiftTheirRules) {
  const ContentRules rules = ConvertFilterLists(
      {"||a.test^\n||b.test^\n||c.test^\n||pop.test^$popup\n||ads.doubleclick.net^\n##.ad\n",
       "@@||x.b.test^$script\n@@||pop.test^$popup\n@@||a.test^$popup\n@@||site.test^$document\n"
       "@@||f.test^$subdocument\n||evil.test^$important"},
      2);
  EXPECT_EQ(rules.converted, 12u);
  EXPECT_EQ(rules.skipped, 0u);
  const std::string site = "@@.*";
  // Whole hosts go to the host blocks (a.test's exception is of new windows, which such a block
  // does not stop), but for one that an exception pinned to a host may lift.
  const std::vector<std::vector<std::string>> expected = {
      // First: new windows and the common ad hosts, with the exceptions that reach them (the
      // whole site's too, which lifts every rule on its pages).
      {Host("pop.test"), "@@" + Host("pop.test"), site},
      // Then host by host: an exception of another host or type is left out.
      {Host("b.test"), "@@" + Host("x.b.test"), site},
      // Hiding is lifted by a site's own exception only, not by one of a frame's page.
      {".ad", site},
      // Nothing lifts an important block.
      {Host("evil.test")},
  };
  EXPECT_EQ(Lists(rules), expected);
  // With the one exception that is not pinned to a host.
  // The exceptions that may lift a block by address (not those of new windows alone), and the
  // blocks by host.
  EXPECT_EQ(rules.addressBlocks,
            "@@\tx.b.test\t0\t\t\t" + Host("x.b.test") + "\n@@\t\t0\tsite.test\t\t.*\n@@\tf.test\t0\t\t\t" +
                Host("f.test") + "\n\na.test\nads.doubleclick.net\nc.test\n");
}

TEST(FilterRulesTest, ListIdentifiersPlaceTheirListAmongTheListsOfTheirName) {
  EXPECT_EQ(ListIdentifier("lists-ab12", {.list = 3, .lists = 10}), "lists-ab12-3-of-10");
  const std::optional<ListPlace> place = ListPlaceOf("lists-ab12-3-of-10", "lists-ab12");
  ASSERT_TRUE(place);
  EXPECT_EQ(place->list, 3u);
  EXPECT_EQ(place->lists, 10u);
  for (const char* other : {"lists-ab123-1-of-2", "lists-ab1-1-of-2", "lists-ab12-1-of-2x",
                            "lists-ab12-0-of-2", "lists-ab12-3-of-2", "lists-ab12", "site-hiding"}) {
    EXPECT_FALSE(ListPlaceOf(other, "lists-ab12")) << other;
  }
}

filters::AddressBlocks* AddressBlocksOf(std::string_view filters, std::string& file) {
  file = "! lists-test\n" + ConvertFilterLists({filters}).addressBlocks;
  return new filters::AddressBlocks(file);
}

TEST(FilterRulesTest, RequiredTextIsInEveryAddressThatAPatternMatches) {
  const struct {
    std::string_view urlFilter;
    std::optional<std::string> text;
  } cases[] = {
      {R"(-ad-banner\.)", "-ad-banner."},
      {R"(^http://Tracker\.)", "http://tracker."},
      {"/banner/.*/img[^a-zA-Z0-9_.%-]", "/banner/"},
      {R"(abc.*defg$)", "defg"},
      {"/ad", std::nullopt},              // too short to index
      {R"(ad[0-9]+\.js)", std::nullopt},  // a list's own regular expression
      {"ads?/", std::nullopt},
      {"(ads)/x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(filters::RequiredText(c.urlFilter), c.text) << c.urlFilter;
}

TEST(FilterRulesTest, AddressBlocksMatchTheirAddressesUnlessAnExceptionLiftsThem) {
  std::string file;
  const std::unique_ptr<filters::AddressBlocks> blocks(AddressBlocksOf(
      "||ads.test^\n||t.test^\n||ads.site.test^\n||cdn.test/ads/\n||px.test^$third-party\n"
      "||own.test/log^$~third-party\n@@||site.test^$document\n@@/ok/$image,domain=page.test\n"
      "-ad-banner.\n|http://tracker.\n/pixel.gif$third-party\n@@||good.test/banners/$image",
      file));
  const struct {
    const char* address;
    const char* page;
    bool blocked;
    std::optional<bool> thirdParty = true;
  } cases[] = {
      {"http://ads.test/x.js", "http://news.test/", true},
      {"https://cdn.ads.test:8443/a.gif", "http://news.test/", true},
      {"HTTP://ADS.TEST/", nullptr, true},
      {"http://notads.test/", "http://news.test/", false},
      {"http://ads.test.example/", "http://news.test/", false},
      {"http://test/", "http://news.test/", false},
      // A block with a path: addresses on the host that the path matches.
      {"http://img.cdn.test/ads/1.gif", "http://news.test/", true},
      {"http://cdn.test/video/ads/1.mp4", "http://news.test/", false},
      {"http://cdn.test:8080/ads/1.gif", "http://news.test/", false},
      // A block of a party: only when the load is known to be of it.
      {"http://px.test/1.gif", "http://news.test/", true},
      {"http://px.test/1.gif", "http://px.test/", false, false},
      {"http://px.test/", "http://news.test/", false, std::nullopt},
      {"http://own.test/log?x", "http://own.test/", true, false},
      {"http://own.test/log?x", "http://news.test/", false},
      {"about:blank", "http://news.test/", false},
      // Blocks on any host, found by their text; an exception pinned to a host lifts them there.
      {"http://x.test/img/side-ad-banner.png", "http://news.test/", true},
      {"HTTP://X.TEST/SIDE-AD-BANNER.PNG", "http://news.test/", true},
      {"http://x.test/img/ad-banner.png", "http://news.test/", false},
      {"http://tracker.test/x", "http://news.test/", true},
      {"https://tracker.test/x", "http://news.test/", false},
      {"http://x.test/pixel.gif", "http://news.test/", true},
      {"http://x.test/pixel.gif", "http://x.test/", false, false},
      {"http://good.test/banners/top-ad-banner.gif", "http://news.test/", false},
      {"http://good.test/other-ad-banner.gif", "http://news.test/", true},
      // A site's own exception lifts every block on its pages, and on a load of it (its page,
      // were it the main frame's).
      {"http://ads.test/x.js", "https://www.site.test/video", false},
      {"http://ads.site.test/", "http://news.test/", false},
      // An exception's address and page domains must match; its type is not known here.
      {"http://t.test/ok/a.png", "http://page.test/", false},
      {"http://t.test/ok/a.js", "http://page.test/", false},
      {"http://t.test/ok/a.png", "http://other.test/", true},
      {"http://t.test/no/a.png", "http://page.test/", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blocks->Blocks({c.address, c.page, c.thirdParty}), c.blocked)
        << c.address << " on " << c.page;
  }
}

TEST(FilterRulesTest, AddressBlocksFindEveryHostOfALongFile) {
  std::string filters;
  for (int i = 0; i < 3000; ++i) {
    filters += "||h" + std::to_string(i * 7) + ".test^\n||h" + std::to_string(i * 5) + ".test/ad/\n";
  }
  std::string file;
  const std::unique_ptr<filters::AddressBlocks> blocks(AddressBlocksOf(filters, file));
  for (int i = 0; i < 21000; ++i) {
    const std::string address = "http://h" + std::to_string(i) + ".test/ad/";
    const bool blocked = i % 7 == 0 || (i % 5 == 0 && i < 15000);
    ASSERT_EQ(blocks->Blocks({address.c_str(), nullptr, true}), blocked) << address;
    const std::string elsewhere = "http://h" + std::to_string(i) + ".test/video/";
    ASSERT_EQ(blocks->Blocks({elsewhere.c_str(), nullptr, true}), i % 7 == 0) << elsewhere;
  }
}

TEST(FilterRulesTest, SiteHidingBecomesStyleSheetsOfItsDomains) {
  const ContentRules rules = ConvertFilterLists(
      {"a.test,b.test##.ad\nb.test##.box\n~c.test##.ad2\n##.banner\nb.test#@#.ad\n"
       "e.test##.x\nsub.e.test#@#.x\n@@||site.test^$document\nd.test##div{color:red}"});
  EXPECT_EQ(rules.skipped, 2u);  // a hole inside the one domain; a brace in a selector
  const std::string file = "! lists-test\n" + rules.siteHiding;
  EXPECT_EQ(filters::SiteHiding(file, "lists-other").size(), 0u);
  const auto patterns = [](std::vector<std::string> domains) {
    std::vector<std::string> made;
    for (const std::string& domain : domains) made.push_back("*://*." + domain + "/*");
    return made;
  };
  const filters::SiteHiding hiding(file, "lists-test");
  ASSERT_EQ(hiding.size(), 3u) << file;
  const std::vector<filters::SiteStyleSheet> sheets = {hiding.Sheet(0), hiding.Sheet(1),
                                                       hiding.Sheet(2)};
  // Generic hiding stays with the engine; a site's own exception keeps every sheet off its pages.
  EXPECT_EQ(sheets[0].allowed, std::vector<std::string>{});
  EXPECT_EQ(sheets[0].blocked, patterns({"c.test", "site.test"}));
  EXPECT_EQ(sheets[0].css, ".ad2 { display: none !important; }\n");
  EXPECT_EQ(sheets[1].allowed, patterns({"a.test"}));
  EXPECT_EQ(sheets[1].css, ".ad { display: none !important; }\n");
  EXPECT_EQ(sheets[2].allowed, patterns({"b.test"}));
  EXPECT_EQ(sheets[2].blocked, patterns({"site.test"}));
  EXPECT_EQ(sheets[2].css, ".box { display: none !important; }\n");
  EXPECT_EQ(Lists(rules), (std::vector<std::vector<std::string>>{{".banner", "@@.*"}}));
  // A frame needs the sheets for every site but some, and those of its host's domains.
  for (const auto& [host, wanted] : std::vector<std::pair<std::string, std::vector<std::size_t>>>{
           {"a.test", {0, 1}},
           {"www.a.test", {0, 1}},
           {"b.test", {0, 2}},
           {"notb.test", {0}},
           {"test", {0}},
           {"", {0}},
       }) {
    EXPECT_EQ(hiding.For(host), wanted) << host;
  }
}

}  // namespace
}  // namespace tembrix::testing
