/*
 * Holds the service configuration: a built-in record read from a default text file and, once one
 * is loaded, a further record that takes its place. Input is parsed into a fresh record first;
 * SetCurrentConfig then swaps it in, rebuilds the derived lists and signals the change. Getters
 * read the current record, while service addresses also consult the settings and the built-in
 * record. The download partner's search entry takes its own path: it is written to a small file
 * from a stored preference or a loaded record, and read back for the next configuration request.
 */
#include "core/service/fargrove_config.h"

#include <charconv>
#include <iterator>
#include <utility>

#include "common/proto/service_schema.h"
#include "core/foundation/app_data.h"
#include "core/foundation/build_version.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/locale.h"
#include "core/foundation/parsed_url.h"
#include "core/foundation/preferences.h"
#include "core/foundation/property_group.h"
#include "core/foundation/regex.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/storage.h"
#include "core/foundation/string_utils.h"
#include "core/foundation/system_facts.h"
#include "core/foundation/thread_check.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/url_template.h"
#include "core/foundation/utf.h"
#include "core/foundation/variant.h"
#include "core/service/client_info_filler.h"
#include "core/service/message_files.h"
#include "core/service/service_host.h"
#include "core/service/service_random.h"

// States: the built-in record current (after construction, or after a
// failed default file), or a loaded record current. Invariants:
// - current_ is &builtIn_ or loaded_.get(), never null after construction.
// - scrapers_, searchProviders_ and sidebarConfigs_ are always derived from
//   the current record (sidebar entries from builtIn_ when it has none);
//   only SetCurrentConfig writes them.
// - The log settings are drawn once, in the constructor.

namespace tesselo {

namespace {

constexpr char16 kPrefsTable[] = u"Prefs";

// An entry whose service number the schema does not know keeps it among the
// unknown fields: it names no service, not service 0.
bool NamesUnknownService(const ClientConfig_ServiceUrlConfig& entry) {
  const google::protobuf::UnknownFieldSet& unknown = entry.unknown_fields();
  for (int i = 0; i < unknown.field_count(); ++i) {
    if (unknown.field(i).number() == ClientConfig_ServiceUrlConfig::kServiceNameFieldNumber) {
      return true;
    }
  }
  return false;
}

// The last template of the record's entries for `service`; empty when none.
string16 FindServiceTemplate(const ClientConfig& record, VistramaService service) {
  // There is no early return on a match: a later entry overrides an earlier one even when its
  // template is empty, and GetServiceUrl then falls back to the built-in record.
  string16 found;
  for (const ClientConfig_ServiceUrlConfig& entry : record.service_url_configs()) {
    if (entry.service_name() != service || NamesUnknownService(entry)) continue;
    found = Utf8ToUtf16(entry.service_url_prefix_template());
  }
  return found;
}

// "%f" of the C locale, whatever the process's locale says.
string16 FormatFixed6(double value) {
  char buffer[64];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  // A value such as 1.5 becomes "1.500000"; one with too many digits for the 64 bytes makes
  // to_chars fail and gives an empty string.
  if (result.ec != std::errc()) return string16();
  return string16(buffer, result.ptr);
}

}  // namespace

// Accepts https for every host. The scheme is lowered first, so "HTTPS" passes too; a scheme other
// than these two, or none, is refused.
bool IsServiceAddressAllowed(const string16& url) {
  // Plain http is admitted by IsTrustedUrl only for the local test hosts.
  const string16 scheme = LowerAscii(ParsedUrl(url).scheme);
  if (scheme == u"https") return true;
  return scheme == u"http" && IsTrustedUrl(url, false);
}

// The first call builds the object and so must come on the main thread, which the constructor
// checks. The object is never deleted.
FargroveConfig* FargroveConfig::Instance() {
  static FargroveConfig* const config = new FargroveConfig(ProcessSources());
  return config;
}

FargroveConfig::Sources FargroveConfig::ProcessSources() {
  Sources sources;
  sources.store = Storage::Instance();
  AppData* app_data = AppData::Get();
  const string16 support = app_data->GetApplicationSupportFolder();
  // Only an absolute support folder gives a partner path. Left empty, the path switches off the
  // migration, the saving of partner entries and their place in the request.
  if (!support.empty() && support[0] == u'/') {
    sources.partnerConfigPath = app_data->GetDataFilePath(u"dlp.pb");
  }
  // Without a resource folder the default path stays empty, ReadConfigTextFile returns null for
  // it, and the built-in record ends up blank.
  if (!GetResourceFolder().empty()) {
    sources.defaultConfigPath = ResolveInResourceFolder(u"default_fg_config.txt");
  }
  return sources;
}

// The default file must be loaded before the draw, since DrawLogSettings reads log_sampling from
// the current record. Records loaded later do not draw again.
FargroveConfig::FargroveConfig(const Sources& sources)
    : partnerConfigPath_(sources.partnerConfigPath), store_(sources.store) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  MigratePartnerSearchPreference();
  LoadDefaultConfigFile(sources.defaultConfigPath);
  DrawLogSettings();
}

FargroveConfig::~FargroveConfig() = default;

// Moves a search address from the preference store into the partner file, as an OpenSearch entry
// marked both partner and default. The store entry goes only after the file is written, so a
// failed write loses nothing, and after a success later runs find no address and return early.
void FargroveConfig::MigratePartnerSearchPreference() {
  string16 url;
  if (!store_ || !store_->Get(kPrefsTable, u"DownloadPartner", u"dlpOpenSearch", &url) ||
      url.empty()) {
    return;
  }
  ClientConfig_SearchProviderConfig entry;
  entry.set_url(Utf16ToUtf8(url));
  entry.set_is_download_partner(true);
  entry.set_type(ClientConfig_SearchProviderConfig::kTypeOpensearch);
  entry.set_is_default_provider(true);
  // Kept for the next run when it cannot be written now.
  if (partnerConfigPath_.empty() || !WriteBinaryMessageFile(partnerConfigPath_, entry)) return;
  store_->Delete(kPrefsTable, u"DownloadPartner", u"dlpOpenSearch");
}

// Picks one sampling entry with a single draw against running sums. With entries of 10 and 20
// percent, a draw of 25 passes the first (25 >= 10) and takes the second (25 < 30); a draw of 30
// or more takes none and leaves both settings at their initial values. A field that the chosen
// entry lacks also keeps its initial value.
void FargroveConfig::DrawLogSettings() {
  const double draw = DrawPercent();
  double sum = 0.0;
  for (const ClientConfig_LogSampling& entry : current_->log_sampling()) {
    sum += entry.percent();
    if (draw >= sum) continue;
    if (entry.has_client_events()) clientEventsSetting_ = entry.client_events();
    if (entry.has_search_events()) searchEventsSetting_ = entry.search_events();
    return;
  }
}

// Returns null for an empty path, an unreadable or empty file, and text that does not parse, so
// callers need a single test for every failure.
std::unique_ptr<ClientConfig> FargroveConfig::ReadConfigTextFile(const string16& path) {
  std::vector<char> bytes;
  if (path.empty() || !ReadMessageFileBytes(path, &bytes) || bytes.empty()) return nullptr;
  auto record = std::make_unique<ClientConfig>();
  // Also refuses a record without its required cookie.
  if (!ParseRecordText(std::string_view(bytes.data(), bytes.size()), record.get())) return nullptr;
  return record;
}

// Unlike LoadConfigTextFile, a failure here is not ignored: it clears the built-in record. In both
// cases a record loaded before is dropped.
void FargroveConfig::LoadDefaultConfigFile(const string16& path) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::unique_ptr<ClientConfig> record = ReadConfigTextFile(path);
  // The default file's record is the built-in one itself: with nothing else
  // loaded the client still asks as a new installation.
  if (record) {
    // The content is moved into the member, so &builtIn_ remains the address by which
    // HasLoadedConfig and BuildConfigRequest recognise the built-in record.
    builtIn_ = std::move(*record);
  } else {
    builtIn_.Clear();
  }
  SetCurrentConfig(nullptr);
}

// Takes ownership of the record; null makes the built-in one current. Assigning loaded_ frees the
// previous record, so references into it must not be kept across this call.
void FargroveConfig::SetCurrentConfig(std::unique_ptr<ClientConfig> record) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  loaded_ = std::move(record);
  current_ = loaded_ ? loaded_.get() : &builtIn_;
  scrapers_.clear();
  searchProviders_.clear();
  sidebarConfigs_.clear();

  for (const ClientConfig_ScraperConfig& entry : current_->scraper_config()) {
    // Equal keys keep configuration order: a multimap inserts after them.
    scrapers_.emplace(Utf8ToUtf16(entry.url_sld()), entry);
  }
  searchProviders_.assign(current_->search_provider_config().begin(),
                          current_->search_provider_config().end());
  const auto& sidebar =
      current_->sidebar_config_size() > 0 ? current_->sidebar_config() : builtIn_.sidebar_config();
  sidebarConfigs_.assign(sidebar.begin(), sidebar.end());

  SetVideoResolutionFactor(EngineGlobals::Instance()->systemProperties.get());
  // Emitted last, so that listeners find the new record, its lists and the system property already
  // in place.
  configChanged_.emit();
}

// Does nothing without a property group. The factor comes from the current record, so it has to be
// set again after each change of record, as SetCurrentConfig does.
void FargroveConfig::SetVideoResolutionFactor(PropertyGroup* system_properties) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (!system_properties) return;
  system_properties->Set(u"sys.video-resolution-factor",
                         FormatFixed6(current_->renderer_config().video_resolution_factor()),
                         PropertyGroup::kChangeInitialize);
}

// On failure the current record and its lists stay as they were. Version notices and the partner
// file are not handled on this path.
bool FargroveConfig::LoadConfigTextFile(const string16& path) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::unique_ptr<ClientConfig> record = ReadConfigTextFile(path);
  if (!record) return false;
  SetCurrentConfig(std::move(record));
  return true;
}

// Empty or unparsable bytes return false before anything is changed. With notify false the record
// is only made current, which is how LoadConfigFile uses it.
bool FargroveConfig::LoadConfigBytes(const std::vector<char>& bytes, bool notify) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  if (bytes.empty()) return false;
  auto record = std::make_unique<ClientConfig>();
  // The whole input, with the required cookie.
  if (!ParseRecord(std::string_view(bytes.data(), bytes.size()), record.get())) return false;
  SetCurrentConfig(std::move(record));
  if (!notify) return true;

  const ClientConfig& config = *current_;
  // The host is told only when version and address are both present and the address passes
  // IsTrustedUrl. Otherwise the notice is dropped, but the new record stays current and the result
  // is still true.
  if (config.has_version_update_info()) {
    const ClientConfig_VersionUpdateInfo& info = config.version_update_info();
    const string16 version = Utf8ToUtf16(info.new_version());
    const string16 url = Utf8ToUtf16(info.update_url());
    if (!version.empty() && !url.empty() && IsTrustedUrl(url, false)) {
      ServiceHost::Get()->OnVersionUpdateAvailable(version, url,
                                                   Utf8ToUtf16(info.binary_signature()));
    }
  }
  // Saves the first partner entry for BuildConfigRequest to send back. A record without one leaves
  // the existing file alone.
  if (!partnerConfigPath_.empty()) {
    for (const ClientConfig_SearchProviderConfig& entry : config.search_provider_config()) {
      if (!entry.is_download_partner()) continue;
      WriteBinaryMessageFile(partnerConfigPath_, entry);
      break;
    }
  }
  return true;
}

bool FargroveConfig::LoadConfigFile(const string16& path) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<char> bytes;
  return ReadMessageFileBytes(path, &bytes) && LoadConfigBytes(bytes, false);
}

void FargroveConfig::BuildConfigRequest(std::vector<char>* out) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ClientConfigRequest request;
  ClientInfoFiller::Get()->FillClientInfo(request.mutable_client_info());
  // True while no further record is loaded, even when the default file was read successfully.
  request.set_is_upgrade_or_install(current_ == &builtIn_);
  ClientConfig_SearchProviderConfig partner;
  // Read into a local first, because calling the mutable accessor would already mark the field as
  // present in the request.
  if (!partnerConfigPath_.empty() && ReadBinaryMessageFile(partnerConfigPath_, &partner)) {
    *request.mutable_current_download_partner_config() = partner;
  }
  SerializeMessage(out, request);
}

bool FargroveConfig::HasLoadedConfig() const { return current_ != &builtIn_; }

float FargroveConfig::GetDurationSeconds() const {
  return static_cast<float>(current_->duration_seconds());
}

// An absent log_buffering_params needs no check: the generated accessor returns the default
// instance, so the schema's defaults apply.
int FargroveConfig::GetMaxEvents() const { return current_->log_buffering_params().max_events(); }

float FargroveConfig::GetMaxDelaySeconds() const {
  return static_cast<float>(current_->log_buffering_params().max_delay_seconds());
}

bool FargroveConfig::GetSendOnEveryFeed() const {
  return current_->log_buffering_params().send_on_every_feed();
}

int FargroveConfig::GetMultisampleLevel() const {
  return current_->renderer_config().multisample_level();
}

// Search is hidden only when the record sets is_hidden explicitly to true; a schema default does
// not count.
bool FargroveConfig::IsSearchHidden() const {
  return current_->has_search_config() && current_->search_config().has_is_hidden() &&
         current_->search_config().is_hidden();
}

string16 FargroveConfig::GetCookie() const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  return Utf8ToUtf16(current_->cookie());
}

const std::map<string16, string16>& FargroveConfig::GetUrlVariables() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // These values are gathered once and then kept for the object's life; only the site below is
  // read again on each call, so a changed preference takes effect at once.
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

// The settings override comes first, then the current record, then the built-in one. The first
// template that is not empty decides: if its expanded address is refused, the result is empty and
// no further source is tried.
string16 FargroveConfig::GetServiceUrl(VistramaService service) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const std::string& name = ServiceName(service);
  if (name.empty()) return string16();
  string16 url_template = ConfigSettings::Instance()->Get(u"Fargrove", Utf8ToUtf16(name), u"");
  if (url_template.empty()) url_template = FindServiceTemplate(*current_, service);
  if (url_template.empty()) url_template = FindServiceTemplate(builtIn_, service);
  if (url_template.empty()) return string16();
  const string16 url = ExpandUrlTemplate(url_template, GetUrlVariables());
  return IsServiceAddressAllowed(url) ? url : string16();
}

bool FargroveConfig::IsServiceUrl(VistramaService service, const string16& url) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 service_url = GetServiceUrl(service);
  // The empty test keeps an unavailable service from matching an empty address. The query of `url`
  // is ignored in the comparison.
  return !service_url.empty() && ParsedUrl(url).GetUrlWithoutQuery() == service_url;
}

// Each call draws anew, so the same name can give different values. The draw is reduced entry by
// entry until it is 0 or less: with entries of 30 and 50 percent, a draw of 45 leaves 15, then
// -35, and picks the second; a draw of 90 leaves 60, then 10, and returns false with `value`
// untouched.
bool FargroveConfig::GetExperimentValue(const std::string& name, std::string* value) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  std::vector<const ClientConfig_Custom*> entries;
  for (const ClientConfig_Custom& entry : current_->custom()) {
    if (entry.name() == name) entries.push_back(&entry);
  }
  double draw = DrawPercent();
  for (const ClientConfig_Custom* entry : entries) {
    // An entry without a percent counts as 100, so it takes whatever is left of a draw up to 100.
    draw -= entry->has_percent() ? entry->percent() : 100.0;
    if (draw > 0.0) continue;
    *value = entry->value();
    return true;
  }
  return false;
}

ObjectWrapperPtr FargroveConfig::CreateExperimentsObject() {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ObjectWrapperPtr experiments = ObjectWrapper::Create();
  experiments->AddMethod(
      u"getExperimentValue", [weak = weakFactory_.GetWeakPtr()](const VariantPtr& args) {
        // The method holds only a weak handle, since the wrapper object may outlive the
        // configuration; it then returns a null variant, as it does for a missing argument or when
        // no entry is picked.
        FargroveConfig* config = weak.get();
        if (!config || !args || args->GetLength() == 0) return VariantPtr();
        const VariantPtr first = args->GetElement(0);
        if (!first) return VariantPtr();
        std::string value;
        if (!config->GetExperimentValue(Utf16ToUtf8(first->GetString()), &value)) {
          return VariantPtr();
        }
        return Variant::CreateString(Utf8ToUtf16(value));
      });
  return experiments;
}

bool FargroveConfig::FindScraper(const string16& url, string16* script_url,
                                 std::string* url_regex) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const string16 site = ParsedUrl(url).GetSiteName();
  // Rules for the site itself go before the "*" rules, whatever their order in the configuration.
  // An address without a site name tries only "*".
  for (const string16& key : {site, string16(u"*")}) {
    if (key.empty()) continue;
    const auto [begin, end] = scrapers_.equal_range(key);
    for (auto it = begin; it != end; ++it) {
      const ClientConfig_ScraperConfig& rule = it->second;
      string16 pattern;
      // A rule whose pattern or script address cannot be converted is skipped and the search goes
      // on; the outputs are written only once both are usable.
      if (!ConvertUtf8ToUtf16(rule.url_regex(), &pattern) || !Regex(pattern).Matches(url)) continue;
      string16 script;
      if (!ConvertUtf8ToUtf16(rule.script_url(), &script)) continue;
      *script_url = script;
      *url_regex = rule.url_regex();
      return true;
    }
  }
  return false;
}

}  // namespace tesselo
