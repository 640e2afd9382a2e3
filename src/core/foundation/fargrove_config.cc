#include "core/foundation/fargrove_config.h"

#include "core/foundation/build_version.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/locale.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/preferences.h"
#include "core/foundation/regex.h"
#include "core/foundation/storage.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/utf.h"

namespace tesselo {

FargroveConfig* FargroveConfig::Instance() {
  static FargroveConfig* const config = new FargroveConfig;
  return config;
}

string16 FargroveConfig::GetCookie() const { return string16(); }

const std::map<string16, string16>& FargroveConfig::GetUrlVariables() {
  if (urlVariables_.empty()) {
    urlVariables_[u"{vsVersion}"] = kBuildVersionText;
    urlVariables_[u"{vsGuid}"] = GetInstanceId();
    urlVariables_[u"{vsLocale}"] = DetectLocale();
    urlVariables_[u"{vsPid}"] = GetDownloadPartnerId();
    urlVariables_[u"{vsHasFlash}"] = IsFlashPluginAvailable() ? u"1" : u"0";
  }
  string16 site;
  if (!Preferences::Instance()->Get(u"com.vistrama.env.site", &site)) site.clear();
  urlVariables_[u"{vsSite}"] = site;
  return urlVariables_;
}

bool FargroveConfig::FindScraper(const string16& url, string16* script_url,
                                 std::string* url_regex) const {
  const string16 site = ParsedUrl(url).GetSiteName();
  for (const string16& key : {site, string16(u"*")}) {
    if (key.empty()) continue;
    for (const ScraperRule& rule : scrapers_) {
      if (rule.urlSld != key) continue;
      string16 pattern;
      if (!ConvertUtf8ToUtf16(rule.urlRegex, &pattern) || !Regex(pattern).Matches(url)) continue;
      string16 script;
      if (!ConvertUtf8ToUtf16(rule.scriptUrl, &script)) continue;
      *script_url = script;
      *url_regex = rule.urlRegex;
      return true;
    }
  }
  return false;
}

}  // namespace tesselo
