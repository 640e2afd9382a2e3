// Splitting URLs with ParsedUrl against Boost.Xpressive matching the generic
// RFC 3986 expression on the UTF-8 form and converting the five groups back.

#include <boost/xpressive/xpressive.hpp>
#include <string>
#include <vector>

#include "baseline.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

// Both benchmarks walk this one list, so an iteration stands for six URLs on either side. The list
// mixes full web addresses, a file path, an address without an authority, a relative reference and
// non-ASCII text. ParsedUrl takes the UTF-16 form as it is, while the baseline converts to UTF-8,
// matches, and converts the groups it found back to UTF-16.
const std::vector<string16>& Urls() {
  static const std::vector<string16> urls = {
      u"http://u@p.name.com:8080/a/b/c/photo_1234.jpg?size=large&x=1#top",
      u"https://images.example.org/feeds/rss.xml",
      u"file:///home/user/Pictures/Holiday%202009/IMG_0042.JPG",
      u"mailto:someone@example.com",
      u"/relative/path/to/thumb.png?w=128",
      u"http://caf\u00E9.example.jp/\u65E5\u672C/\u5199\u771F.jpg",
  };
  return urls;
}

void BM_ParsedUrl(benchmark::State& state) {
  for (auto _ : state) {
    for (const string16& url : Urls()) {
      ParsedUrl parsed(url);
      benchmark::DoNotOptimize(parsed.parts);
      benchmark::DoNotOptimize(parsed.path.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * Urls().size());
}

void BM_XpressiveUrl(benchmark::State& state) {
  namespace xp = boost::xpressive;
  // Static, so the expression is compiled once, before the first timed loop, and the loop pays
  // only for matching.
  static const xp::sregex expression =
      xp::sregex::compile("^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?");
  for (auto _ : state) {
    for (const string16& url : Urls()) {
      const std::string utf8 = Utf16ToUtf8(url);
      xp::smatch match;
      uint32_t parts = 0;
      string16 groups[5];
      if (xp::regex_match(utf8, match, expression)) {
        // The groups without their delimiters: scheme, authority, path, query and fragment. Groups
        // 1, 3, 6 and 8 also take in the ':', '//', '?' or '#'.
        const int group_of[5] = {2, 4, 5, 7, 9};
        for (int i = 0; i < 5; ++i) {
          if (match[group_of[i]].matched) {
            parts |= 1u << i;
            groups[i] = Utf8ToUtf16(match[group_of[i]].str());
          }
        }
      }
      benchmark::DoNotOptimize(parts);
      benchmark::DoNotOptimize(groups[2].data());
    }
  }
  state.SetItemsProcessed(state.iterations() * Urls().size());
}

VISTRAMA_BENCHMARK_WITH_BASELINE("ParsedUrl/mixed", BM_ParsedUrl, "xpressive", BM_XpressiveUrl);

}  // namespace
}  // namespace tesselo
