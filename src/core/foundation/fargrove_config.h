// The holder of the service configuration in force, as the foundation sees
// it. Until the service client provides the configuration there is none: no
// cookie and no page scrapers. The configuration's search provider entries
// need the service schema and are held beside it (search_provider_entries.h).
#ifndef VISTRAMA_CORE_FOUNDATION_FARGROVE_CONFIG_H_
#define VISTRAMA_CORE_FOUNDATION_FARGROVE_CONFIG_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"

namespace tesselo {

// The services of the configuration, from the service schema
// ("common/proto/FargroveInterface.pb.h").
enum VistramaService : int;

// One page-scraper rule of the configuration: pages of the site `urlSld`
// ("*" for any site) whose whole URL matches `urlRegex` get the script at
// `scriptUrl`.
struct ScraperRule {
  string16 urlSld;
  std::string urlRegex;
  std::string scriptUrl;
};

class FargroveConfig {
 public:
  // The process-wide holder, made on first use; never null. Any thread.
  static FargroveConfig* Instance();

  // Emitted on the main thread after another configuration became current.
  sigslot::signal0<> configChanged_;

  // The variables of URL templates: "{vsVersion}", "{vsGuid}", "{vsLocale}",
  // "{vsPid}" and "{vsHasFlash}", filled on the first call, and "{vsSite}",
  // the preference "com.vistrama.env.site" read again on every call. Main
  // thread only.
  const std::map<string16, string16>& GetUrlVariables();

  // The cookie of the current client configuration; empty when it has none.
  string16 GetCookie() const;

  // The multisample level of the renderer configuration: 0, the default
  // configuration's, until the service client reads one.
  int GetMultisampleLevel() const;
  // The address of a service: the settings map's value under section
  // "Fargrove" and the service's enum name when there is one, else the last
  // service-URL entry of the service, with the URL variables filled in;
  // empty when there is none. Main thread.
  string16 GetServiceUrl(VistramaService service);
  // True when `url` without its query and fragment equals the service's
  // address exactly; never for an empty address. Main thread.
  bool IsServiceUrl(VistramaService service, const string16& url);
  // Tests only, until the configuration is read from the service: the
  // service-URL entries (service, URL template) in configuration order.
  void SetServiceUrlsForTesting(std::vector<std::pair<int, std::string>> entries) {
    serviceUrls_ = std::move(entries);
  }

  // The scraper rule for the page at `url`: first among the rules of the
  // URL's site name, then among the "*" rules; within each, the first whose
  // url_regex matches the whole UTF-8 URL. On a hit *script_url and
  // *url_regex are set and true; otherwise false, outputs untouched. The
  // script URL is the configuration's as is: whoever injects it checks it.
  // Main thread only.
  bool FindScraper(const string16& url, string16* script_url, std::string* url_regex) const;

  // Tests only, until the configuration is read from the service: the
  // scraper rules in configuration order. Main thread only.
  void SetScrapersForTesting(std::vector<ScraperRule> rules) { scrapers_ = std::move(rules); }

 private:
  std::vector<ScraperRule> scrapers_;
  std::map<string16, string16> urlVariables_;
  std::vector<std::pair<int, std::string>> serviceUrls_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_FARGROVE_CONFIG_H_
