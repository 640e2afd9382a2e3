// The Regex wrapper (UTF-16 in, stack check, UTF-16 groups out) against the
// library matching the same UTF-8 text directly.

#include <boost/xpressive/xpressive_dynamic.hpp>
#include <string>

#include "baseline.h"
#include "core/foundation/regex.h"
#include "core/foundation/utf.h"

namespace tesselo {
namespace {

namespace xp = boost::xpressive;

// Two pairs share this layout: patterns are compiled and texts prepared before the loop, so only
// matching and reading results are timed. The first pair pulls one group out of a URL; the second
// matches a long text with a repeated alternation. The wrapper starts from UTF-16, the library
// from the same text in UTF-8.
const char16_t kUrlPattern[] = u"^(https?)://([^/:]+)(:[0-9]+)?(/[^?#]*)?(\\?[^#]*)?(#.*)?$";
const char16_t kUrl[] =
    u"http://photos.example.test:8080/albums/2009/summer/IMG_0412.jpg?size=large#top";

void BM_RegexUrl(benchmark::State& state) {
  Regex regex(kUrlPattern);
  const string16 url = kUrl;
  RegexMatch match;
  string16 host;
  for (auto _ : state) {
    regex.Match(url, &match);
    // Group 2 is the host, photos.example.test here; the port falls to group 3 with its colon.
    match.GetGroup(2, &host);
    benchmark::DoNotOptimize(host.data());
  }
}

void BM_RegexUrlRaw(benchmark::State& state) {
  const xp::sregex regex = xp::sregex::compile(tesselo::Utf16ToUtf8(kUrlPattern));
  const std::string url = tesselo::Utf16ToUtf8(kUrl);
  xp::smatch match;
  std::string host;
  for (auto _ : state) {
    xp::regex_match(url, match, regex);
    // The match holds positions in url, not text of its own, so url must outlive it and str()
    // makes the copy.
    host = match[2].str();
    benchmark::DoNotOptimize(host.data());
  }
}

// Deep enough to run on the large-stack thread.
constexpr size_t kLongText = 8000;

void BM_RegexRecursiveLong(benchmark::State& state) {
  Regex regex(u"(a|b)*");
  const string16 text(kLongText, u'a');
  for (auto _ : state) benchmark::DoNotOptimize(regex.Matches(text));
}

void BM_RegexRecursiveLongRaw(benchmark::State& state) {
  // The group repeats once per character, so this text takes 8000 repetitions.
  const xp::sregex regex = xp::sregex::compile("(a|b)*");
  const std::string text(kLongText, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(xp::regex_match(text, regex));
}

VISTRAMA_BENCHMARK_WITH_BASELINE("Regex/url_groups", BM_RegexUrl, "xpressive", BM_RegexUrlRaw);
VISTRAMA_BENCHMARK_WITH_BASELINE("Regex/recursive_8000", BM_RegexRecursiveLong, "xpressive",
                                 BM_RegexRecursiveLongRaw);

}  // namespace
}  // namespace tesselo
