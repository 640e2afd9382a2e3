// The service configuration in force: one ClientConfig record current at any
// time (from the default file, the cached download or a fresh download) and
// what the engine derives from it: service addresses, URL variables, page
// scrapers, search provider and sidebar entries, experiment values, the
// client's log settings and the download partner's search provider on disk.
#ifndef VISTRAMA_CORE_SERVICE_FARGROVE_CONFIG_H_
#define VISTRAMA_CORE_SERVICE_FARGROVE_CONFIG_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/FargroveInterface.pb.h"
#include "core/foundation/config_cookie_source.h"
#include "core/foundation/object_wrapper.h"
#include "core/foundation/sigslot.h"
#include "core/foundation/string16.h"
#include "core/foundation/weak_ptr.h"

namespace tesselo {

class PropertyGroup;
class Storage;

// Main thread only; no lock. Invalid or hostile input (files, downloads)
// changes nothing and is reported by the results.
class FargroveConfig : public ConfigCookieSource {
 public:
  // Where a configuration reads and writes.
  struct Sources {
    // Holds the partner search preference of older versions; not owned; may
    // be null.
    Storage* store = nullptr;
    // "dlp.pb", the download partner's search provider; empty: none is read
    // or written.
    string16 partnerConfigPath;
    // "default_fg_config.txt" (text format); empty: there is none.
    string16 defaultConfigPath;
  };

  // The process's configuration over ProcessSources(), made on first use
  // (on the main thread), never freed. Start-up installs it as the
  // ConfigCookieSource.
  static FargroveConfig* Instance();
  // The settings store of the process, "dlp.pb" in the data folder (none
  // while the platform names no folder) and the default file in the
  // resource folder (none while the host has set no folder).
  static Sources ProcessSources();

  // Migrates the partner search preference into "dlp.pb", makes the default
  // file's record (or, without a usable one, the all-defaults record) the
  // built-in and current record, and draws the client's log settings.
  explicit FargroveConfig(const Sources& sources);
  ~FargroveConfig() override;
  FargroveConfig(const FargroveConfig&) = delete;
  FargroveConfig& operator=(const FargroveConfig&) = delete;

  // Emitted after every switch of the current record.
  sigslot::signal0<> configChanged_;

  // The current record's values; an absent sub-record reads as its schema
  // defaults.
  // True when the current record is a cached or downloaded one, not the
  // built-in record.
  bool HasLoadedConfig() const;
  float GetDurationSeconds() const;
  int GetMaxEvents() const;
  float GetMaxDelaySeconds() const;
  bool GetSendOnEveryFeed() const;
  // The current record itself (the built-in one until another is loaded).
  const ClientConfig& current_config() const { return *current_; }
  int GetMultisampleLevel() const;
  // True only when search_config.is_hidden is present and true.
  bool IsSearchHidden() const;
  // ConfigCookieSource: the record's cookie; it goes out as
  // ClientInfo.config_cookie, "X-Vistrama-Cookie" and "sys.config-cookie".
  // A cookie the request layer cannot send as a header (CR, LF) is refused
  // there and never sent.
  string16 GetCookie() const override;

  // The derived lists of the current record, in configuration order. The
  // sidebar entries are the built-in record's when the current one has none.
  const std::vector<ClientConfig_SearchProviderConfig>& search_providers() const {
    return searchProviders_;
  }
  const std::vector<ClientConfig_SidebarConfig>& sidebar_configs() const { return sidebarConfigs_; }
  // Drawn once, at construction; kLogNothing until a log-sampling entry is
  // drawn that sets them.
  LogSetting client_events_setting() const { return clientEventsSetting_; }
  LogSetting search_events_setting() const { return searchEventsSetting_; }

  // The address of a service: the settings map's value under section
  // "Fargrove" and the service's enum name, else the last service-URL entry
  // of the service in the current record, else in the built-in record (an
  // entry without a service counts as service 0), with the URL variables
  // filled in. Empty when there is none, for a service the schema does not
  // name, and for any address but an https one or an http one of the build's
  // local test hosts: nothing goes to the service in clear.
  string16 GetServiceUrl(VistramaService service);
  // True when `url` without its query and fragment equals the service's
  // address exactly; never for an empty address.
  bool IsServiceUrl(VistramaService service, const string16& url);

  // The variables of URL templates: "{vsVersion}", "{vsGuid}", "{vsLocale}",
  // "{vsPid}" and "{vsHasFlash}", filled on the first call, and "{vsSite}",
  // the preference "com.vistrama.env.site" read again on every call.
  const std::map<string16, string16>& GetUrlVariables();

  // `out` becomes an encoded ClientConfigRequest: the ClientInfoFiller's
  // client information, is_upgrade_or_install while the built-in record is
  // current, and the download partner's entry when "dlp.pb" holds a valid one.
  void BuildConfigRequest(std::vector<char>* out);

  // Makes `record` current (null: the built-in record), rebuilds the derived
  // lists, sets "sys.video-resolution-factor" among the engine's system
  // properties (SetVideoResolutionFactor) and emits configChanged_.
  void SetCurrentConfig(std::unique_ptr<ClientConfig> record);
  // Sets "sys.video-resolution-factor" in `system_properties` (null:
  // nothing) to the current record's factor as "%f" writes it in the C
  // locale ("0.300000" by default), change mode kChangeInitialize. Start-up
  // calls it again once the group exists.
  void SetVideoResolutionFactor(PropertyGroup* system_properties) const;
  // A whole binary ClientConfig with its cookie made current; false, nothing
  // changed, otherwise. With `notify` also tells the ServiceHost of a newer
  // version whose update URL is trusted (IsTrustedUrl), and writes the first
  // download-partner search provider to "dlp.pb".
  bool LoadConfigBytes(const std::vector<char>& bytes, bool notify);
  // LoadConfigBytes of the whole file, without notify; false when it cannot
  // be read or is larger than any configuration.
  bool LoadConfigFile(const string16& path);
  // A text-format ClientConfig with its cookie made current; false, nothing
  // changed, otherwise.
  bool LoadConfigTextFile(const string16& path);
  // The file's record (LoadConfigTextFile) becomes the built-in record, or
  // the all-defaults record when it cannot be loaded; either is then
  // current. Construction calls it with the default file.
  void LoadDefaultConfigFile(const string16& path);

  // The value of the experiment `name` (UTF-8, compared byte-wise): a fresh
  // draw (DrawPercent) walks the record's custom entries of that name,
  // subtracting each one's percent (100 when absent) until it reaches 0 or
  // less; that entry's value. False when the entries run out first.
  bool GetExperimentValue(const std::string& name, std::string* value);
  // The page's `experiments` object: "getExperimentValue"(name) answers the
  // value as a string, or null. It may outlive this configuration and then
  // answers null.
  ObjectWrapperPtr CreateExperimentsObject();

  // The scraper rule for the page at `url`: first among the rules of the
  // URL's site name, then among the "*" rules; within each, the first whose
  // url_regex matches the whole URL. On a hit *script_url and *url_regex are
  // set and true; otherwise false, outputs untouched. The script URL is the
  // configuration's as is: whoever injects it checks it.
  bool FindScraper(const string16& url, string16* script_url, std::string* url_regex) const;

 private:
  void MigratePartnerSearchPreference();
  void DrawLogSettings();
  // The whole file as a text-format ClientConfig; null when unusable.
  static std::unique_ptr<ClientConfig> ReadConfigTextFile(const string16& path);

  // The current record: `loaded_` or `builtIn_`.
  const ClientConfig* current_ = nullptr;
  ClientConfig builtIn_;
  const string16 partnerConfigPath_;
  std::multimap<string16, ClientConfig_ScraperConfig> scrapers_;
  std::vector<ClientConfig_SearchProviderConfig> searchProviders_;
  std::vector<ClientConfig_SidebarConfig> sidebarConfigs_;
  std::map<string16, string16> urlVariables_;
  LogSetting clientEventsSetting_ = kLogNothing;
  LogSetting searchEventsSetting_ = kLogNothing;

  Storage* const store_;
  std::unique_ptr<ClientConfig> loaded_;
  WeakPtrFactory<FargroveConfig> weakFactory_{this};
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_FARGROVE_CONFIG_H_
