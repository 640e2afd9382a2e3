/*
 * Turns a service number into a finished address and picks the script that belongs to a page. An
 * address starts as a template, from the settings map or else from the held entries, and is then
 * expanded with the URL variables. The address check runs the same lookup, so both agree on
 * overrides. Scraper lookup is separate and reads only the held rules.
 */
#include "core/foundation/fargrove_config.h"

#include <iterator>

#include "core/foundation/build_version.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/locale.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/preferences.h"
#include "core/foundation/regex.h"
#include "core/foundation/storage.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/url_template.h"
#include "core/foundation/utf.h"

namespace tesselo {

namespace {

// The names of the VistramaService values, by value: the keys of the
// settings map's "Fargrove" section.
constexpr const char16* kServiceNames[] = {
    u"kServiceFargroveConfig",
    u"kServiceFargroveLog",
    u"kServiceFargroveAds",
    u"kServiceDiscoverChannelSet",
    u"kServiceShoppingLayout",
    u"kServiceFavoritesLayout",
    u"kServiceSharing",
    u"kServiceLogin",
    u"kServiceWelcomePage",
    u"kServiceHelp",
    u"kServiceVistramaTab",
    u"kServiceUninstallFailed",
    u"kServiceSiteFargroveConfig",
    u"kServiceSidebarConfig",
    u"kServicePreferences",
    u"kServicePreferencesOsterly",
    u"kServiceBackupOsterly",
    u"kServiceHelpOsterly",
};

}  // namespace

FargroveConfig* FargroveConfig::Instance() {
  static FargroveConfig* const config = new FargroveConfig;
  return config;
}

string16 FargroveConfig::GetCookie() const { return string16(); }

const std::map<string16, string16>& FargroveConfig::GetUrlVariables() {
  // An empty map marks the first call. The site entry below is stored even when blank, so the map
  // is never empty again and these five values stay as first read.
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

int FargroveConfig::GetMultisampleLevel() const { return 0; }

string16 FargroveConfig::GetServiceUrl(VistramaService service) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const int index = static_cast<int>(service);
  // The enum value is the index into the name table, so the table's order must follow the enum: 9
  // gives kServiceHelp, while 18 or -1 gives an empty address.
  if (index < 0 || index >= static_cast<int>(std::size(kServiceNames))) return string16();
  string16 url_template = ConfigSettings::Instance()->Get(u"Fargrove", kServiceNames[index], u"");
  if (url_template.empty()) {
    // There is no early exit, so a later entry for the same service replaces an earlier one; an
    // entry that fails conversion leaves the earlier one standing.
    for (const auto& [entry_service, entry_template] : serviceUrls_) {
      string16 text;
      if (entry_service == index && ConvertUtf8ToUtf16(entry_template, &text)) {
        url_template = text;
      }
    }
  }
  if (url_template.empty()) return string16();
  return ExpandUrlTemplate(url_template, GetUrlVariables());
}

bool FargroveConfig::IsServiceUrl(VistramaService service, const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 service_url = GetServiceUrl(service);
  return !service_url.empty() && ParsedUrl(url).GetUrlWithoutQuery() == service_url;
}

bool FargroveConfig::FindScraper(const string16& url, string16* script_url,
                                 std::string* url_regex) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 site = ParsedUrl(url).GetSiteName();
  // Two passes let a site's own rule win even when a "*" rule is listed before it. A URL without a
  // site name goes straight to the "*" rules.
  for (const string16& key : {site, string16(u"*")}) {
    if (key.empty()) continue;
    for (const ScraperRule& rule : scrapers_) {
      if (rule.urlSld != key) continue;
      string16 pattern;
      if (!ConvertUtf8ToUtf16(rule.urlRegex, &pattern) || !Regex(pattern).Matches(url)) continue;
      string16 script;
      // Converting before either output is written keeps both untouched when this rule is skipped.
      if (!ConvertUtf8ToUtf16(rule.scriptUrl, &script)) continue;
      *script_url = script;
      *url_regex = rule.urlRegex;
      return true;
    }
  }
  return false;
}

}  // namespace tesselo
