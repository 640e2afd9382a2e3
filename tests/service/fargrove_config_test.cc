// The service configuration: where its record comes from, what it derives
// (addresses, variables, scrapers, lists, log settings, experiments), the
// configuration request, the partner file, and hostile input of every source.
#include "core/service/fargrove_config.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <locale>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/proto/service_schema.h"
#include "core/foundation/build_version.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/engine_globals.h"
#include "core/foundation/file.h"
#include "core/foundation/in_memory_variant.h"
#include "core/foundation/instance_id.h"
#include "core/foundation/locale.h"
#include "core/foundation/property_group.h"
#include "core/foundation/storage.h"
#include "core/foundation/trusted_url.h"
#include "core/foundation/url_escape.h"
#include "core/foundation/utf.h"
#include "core/service/client_info_filler.h"
#include "core/service/message_files.h"
#include "foundation/main_queue_pump.h"
#include "service/service_test_support.h"
#include "support/temp_dir.h"
#include "support/test_preferences.h"
#include "support/vendor_hosts.h"

namespace tesselo {
namespace {

using testing_support::Encode;
using testing_support::RecordingServiceHost;
using testing_support::ScriptedRandom;

using ServiceUrlEntry = std::pair<int, std::string>;

// Appends an entry without looking for one of the same service, so a second call for that service
// leaves both in the record. The tests of the last-entry rule depend on this. The returned pointer
// belongs to the record.
ClientConfig_ServiceUrlConfig* AddServiceUrl(ClientConfig* record, VistramaService service,
                                             const std::string& url_template) {
  ClientConfig_ServiceUrlConfig* entry = record->add_service_url_configs();
  entry->set_service_name(service);
  entry->set_service_url_prefix_template(url_template);
  return entry;
}

ClientConfig_SearchProviderConfig Provider(const std::string& name, bool partner) {
  ClientConfig_SearchProviderConfig entry;
  entry.set_name(name);
  entry.set_url("https://search.example/" + name + ".xml");
  if (partner) entry.set_is_download_partner(true);
  return entry;
}

// Gives each test an empty directory, an open store, scripted random numbers and a recording host.
// No default or partner file exists at first, so a test that wants one must write it before
// Make(), whose constructor already reads the sources. The settings, preferences and system
// properties are process-wide and are not covered by the temporary directory.
class FargroveConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test works on a store that did
    // not open.
    ASSERT_TRUE(temp_.ok());
    ASSERT_TRUE(store_.Open(Utf8ToUtf16(temp_.path())));
    sources_.store = &store_;
    sources_.partnerConfigPath = Path("dlp.pb");
    sources_.defaultConfigPath = Path("default_fg_config.txt");
    EngineGlobals* globals = EngineGlobals::Instance();
    // The property group is made once and stays for later tests, so a value written by one test is
    // still there in the next. FactorProperty() is therefore only meaningful after a configuration
    // has been made in the same test.
    if (!globals->systemProperties) {
      globals->systemProperties = std::make_unique<InMemoryPropertyGroup>();
    }
  }
  // Runs after the test body, when the configurations made there are already gone. A setting left
  // behind would beat the records in the address lookups of later tests.
  void TearDown() override {
    testing_support::RemovePreference(u"com.vistrama.env.site");
    // These are the only setting keys the tests here use. A test that sets another service's key
    // has to add it to this list, or the value leaks into the tests that follow.
    for (const char16* key : {u"kServiceFargroveLog", u"kServiceFargroveConfig"}) {
      ConfigSettings::Instance()->Remove(u"Fargrove", key);
    }
  }

  string16 Path(const std::string& name) const { return Utf8ToUtf16(temp_.File(name)); }
  bool Write(const std::string& name, const std::string& bytes) const {
    // The length comes from the string and not from a terminator, so binary content with zero
    // bytes, such as the fifty-megabyte case, is written whole.
    return File::WriteFile(Path(name), bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // The file's bytes; "(none)" when it cannot be read.
  std::string Read(const std::string& name) const {
    std::vector<uint8_t> bytes;
    // The marker keeps an unreadable file apart from an empty one, which reads as "". The request
    // test compares an empty "dlp.pb" with the latter.
    if (!File::ReadFile(Path(name), &bytes)) return "(none)";
    return std::string(bytes.begin(), bytes.end());
  }
  // Construction itself has effects: it reads the default file, moves the old partner preference,
  // draws the log settings and writes the video factor property. Calling it again within a test
  // acts like another start over the same store and directory.
  std::unique_ptr<FargroveConfig> Make() { return std::make_unique<FargroveConfig>(sources_); }
  static string16 FactorProperty() {
    string16 value;
    EngineGlobals::Instance()->systemProperties->Get(u"sys.video-resolution-factor", &value);
    return value;
  }

  // The order of these members matters. Each install holds the address of the object declared just
  // before it, and members are destroyed in reverse, so the install is gone before its object. The
  // store likewise goes before the directory it lives in.
  MainQueuePump pump_;
  testing_support::ScopedTempDir temp_{"vistrama-service-config"};
  Storage store_;
  FargroveConfig::Sources sources_;
  ScriptedRandom random_;
  ServiceRandom::ScopedInstall installRandom_{&random_};
  RecordingServiceHost host_;
  ServiceHost::ScopedInstall installHost_{&host_};
};

// Counts the configuration's change signals.
class ChangeCounter : public sigslot::has_slots<> {
 public:
  // Only signals sent after this point count, so loads that prepare a test come before the
  // counter. The slot base class disconnects on destruction, which lets the counter go before the
  // configuration does.
  explicit ChangeCounter(FargroveConfig* config) {
    config->configChanged_.connect(this, &ChangeCounter::OnChanged);
  }
  void OnChanged() { ++changes; }
  int changes = 0;
};

TEST_F(FargroveConfigTest, TheDefaultFileAloneIsTheBuiltInRecord) {
  ASSERT_TRUE(Write("default_fg_config.txt",
                    "cookie: \"shipped\"\n"
                    "duration_seconds: 600\n"
                    "sidebar_config { name: \"Home\" layout_type: \"home\" }\n"
                    "log_buffering_params { max_events: 5 }\n"));
  auto config = Make();
  // The built-in record supplies values but does not count as loaded, which is also why a
  // configuration request made in this state reports an install or upgrade.
  EXPECT_FALSE(config->HasLoadedConfig());
  EXPECT_EQ(config->GetCookie(), u"shipped");
  EXPECT_EQ(config->GetDurationSeconds(), 600.0f);
  EXPECT_EQ(config->GetMaxEvents(), 5);
  // Absent fields read as the schema's defaults.
  EXPECT_EQ(config->GetMaxDelaySeconds(), 300.0f);
  EXPECT_TRUE(config->GetSendOnEveryFeed());
  EXPECT_EQ(config->GetMultisampleLevel(), 0);
  EXPECT_FALSE(config->IsSearchHidden());
  ASSERT_EQ(config->sidebar_configs().size(), 1u);
  EXPECT_EQ(config->sidebar_configs()[0].name(), "Home");

  // A download replaces it; its sidebar falls back to the built-in entries.
  ChangeCounter counter(config.get());
  // The download sets neither duration_seconds nor log_buffering_params. The expectations below
  // show that it is not merged with the file: the duration becomes the schema's 86400 instead of
  // 600, and the event limit 2000 instead of 5.
  ClientConfig download;
  download.set_cookie("downloaded");
  download.mutable_renderer_config()->set_multisample_level(4);
  download.mutable_search_config()->set_is_hidden(true);
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  EXPECT_TRUE(config->HasLoadedConfig());
  EXPECT_EQ(counter.changes, 1);
  EXPECT_EQ(config->GetCookie(), u"downloaded");
  EXPECT_EQ(config->GetDurationSeconds(), 86400.0f);
  EXPECT_EQ(config->GetMaxEvents(), 2000);
  EXPECT_EQ(config->GetMultisampleLevel(), 4);
  EXPECT_TRUE(config->IsSearchHidden());
  ASSERT_EQ(config->sidebar_configs().size(), 1u);
  EXPECT_EQ(config->sidebar_configs()[0].name(), "Home");

  // A search configuration without is_hidden does not hide search.
  download.mutable_search_config()->clear_is_hidden();
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  // The search_config message is still present here, only its field is cleared, so the presence of
  // the message must not be taken for a hidden search.
  EXPECT_FALSE(config->IsSearchHidden());

  config->SetCurrentConfig(nullptr);
  EXPECT_FALSE(config->HasLoadedConfig());
  EXPECT_EQ(config->GetCookie(), u"shipped");
  // Two successful loads and the return to the built-in record make three signals. Dropping the
  // current record counts as a change like a load does.
  EXPECT_EQ(counter.changes, 3);
}

// A default file that cannot serve leaves the all-defaults record: schema
// defaults everywhere, no cookie, nothing loaded, nothing written.
TEST_F(FargroveConfigTest, AnUnusableDefaultFileLeavesTheAllDefaultsRecord) {
  struct Case {
    const char* what;
    bool write;
    std::string text;
  };
  // The binary case gives its length, 7, explicitly. Its literal is split after \x03 because a, b
  // and c are hexadecimal digits and would otherwise be read as part of the escape.
  const Case cases[] = {
      {"missing", false, ""},
      {"empty", true, ""},
      {"without cookie", true, "duration_seconds: 5\n"},
      {"not text format", true,
       std::string("\x1a\x03"
                   "abc\x10\x05",
                   7)},
      {"syntax error after a good field", true, "cookie: \"c\"\nduration_seconds: {\n"},
      {"unknown field", true, "cookie: \"c\"\nno_such_field: 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears what the previous case wrote, so that a case with write set to false really has no
    // file. The result is ignored because there may be nothing to remove.
    std::remove(temp_.File("default_fg_config.txt").c_str());
    if (c.write) {
      ASSERT_TRUE(Write("default_fg_config.txt", c.text));
    }
    auto config = Make();
    EXPECT_FALSE(config->HasLoadedConfig());
    // In the last two cases the cookie line comes before the error. It must not survive either: a
    // file that fails to parse contributes none of its fields.
    EXPECT_EQ(config->GetCookie(), u"");
    EXPECT_EQ(config->GetDurationSeconds(), 86400.0f);
    EXPECT_EQ(config->GetMaxEvents(), 2000);
    EXPECT_EQ(config->GetMaxDelaySeconds(), 300.0f);
    EXPECT_TRUE(config->GetSendOnEveryFeed());
    EXPECT_EQ(config->GetMultisampleLevel(), 0);
    EXPECT_FALSE(config->IsSearchHidden());
    EXPECT_TRUE(config->sidebar_configs().empty());
    EXPECT_EQ(config->GetServiceUrl(kServiceFargroveConfig), u"");
    EXPECT_EQ(Read("dlp.pb"), "(none)");
  }
}

// Bytes that are not a whole configuration with its cookie change nothing:
// no signal, the record and its lists as they were, no partner file.
TEST_F(FargroveConfigTest, BadDownloadsChangeNothing) {
  auto config = Make();
  ClientConfig good;
  // Loaded without notify, so the partner entry does not create "dlp.pb" here. If the file exists
  // at the end of the test, one of the bad downloads wrote it.
  good.set_cookie("good");
  *good.add_search_provider_config() = Provider("kept", true);
  ASSERT_TRUE(config->LoadConfigBytes(Encode(good), false));
  ChangeCounter counter(config.get());

  ClientConfig without_cookie = good;
  without_cookie.clear_cookie();
  const std::vector<char> encoded = Encode(good);
  std::vector<char> random(4096);
  // A fixed seed gives the same 4096 bytes on every run, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition, and the shift by 24 keeps the top eight bits of each
  // step.
  uint32_t state = 12345;
  for (char& byte : random) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  std::vector<char> trailing = encoded;
  trailing.push_back('\x07');  // a tag with no value after it
  struct Case {
    const char* what;
    std::vector<char> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"without cookie", Encode(without_cookie)},
      {"truncated", std::vector<char>(encoded.begin(), encoded.end() - 3)},
      {"random", random},
      {"trailing garbage", trailing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Notify is on so that the partner file and the host notice would be due if any of these were
    // accepted. The cases share one configuration, so damage done by one would show in the
    // following ones too.
    EXPECT_FALSE(config->LoadConfigBytes(c.bytes, true));
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(config->GetCookie(), u"good");
    ASSERT_EQ(config->search_providers().size(), 1u);
    EXPECT_EQ(config->search_providers()[0].name(), "kept");
  }
  EXPECT_EQ(Read("dlp.pb"), "(none)");
  EXPECT_TRUE(host_.notices.empty());
}

// The cached download on disk: read whole, loaded without the notices; a
// file that cannot be a configuration changes nothing.
TEST_F(FargroveConfigTest, CachedFilesLoadWholeOrNotAtAll) {
  auto config = Make();
  ClientConfig cached;
  cached.set_cookie("cached");
  *cached.add_search_provider_config() = Provider("partner", true);
  cached.mutable_version_update_info()->set_new_version("9.9");
  cached.mutable_version_update_info()->set_update_url("https://vistrama.com/update");
  const std::vector<char> bytes = Encode(cached);
  ASSERT_TRUE(Write("fg_config.pb", std::string(bytes.begin(), bytes.end())));
  // Version notices need a trusted update URL. With the vendor hosts in place, the empty notice
  // list below is owed to loading from a file and not to missing hosts.
  testing_support::ScopedVendorHosts vendor;
  ASSERT_TRUE(config->LoadConfigFile(Path("fg_config.pb")));
  EXPECT_EQ(config->GetCookie(), u"cached");
  EXPECT_TRUE(host_.notices.empty());
  EXPECT_EQ(Read("dlp.pb"), "(none)");

  ChangeCounter counter(config.get());
  // The size is 50 times 1048576, or 52428800 bytes. Every seventh byte, from the first on, is
  // 0x0a and the rest stay zero.
  std::string fifty_megabytes(50u << 20, '\0');
  for (size_t i = 0; i < fifty_megabytes.size(); i += 7) fifty_megabytes[i] = '\x0a';
  struct Case {
    const char* what;
    bool write;
    std::string bytes;
  };
  const Case cases[] = {
      {"missing", false, ""},
      {"empty", true, ""},
      {"truncated", true, std::string(bytes.begin(), bytes.begin() + bytes.size() / 2)},
      {"text instead of binary", true, "cookie: \"text\"\n"},
      {"fifty megabytes", true, fifty_megabytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(temp_.File("bad.pb").c_str());
    if (c.write) {
      ASSERT_TRUE(Write("bad.pb", c.bytes));
    }
    // Refused files go by another name than the good one, and the cookie checked below is still
    // the one loaded from "fg_config.pb". A refusal does not fall back to the built-in record.
    EXPECT_FALSE(config->LoadConfigFile(Path("bad.pb")));
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(config->GetCookie(), u"cached");
  }
}

TEST_F(FargroveConfigTest, TextFilesNeedTheirCookie) {
  auto config = Make();
  ChangeCounter counter(config.get());
  ASSERT_TRUE(Write("a.txt", "cookie: \"text\"\nrenderer_config { multisample_level: 2 }\n"));
  // This file parses, but it has no cookie. Its level of 8 must not replace the 2 of the first
  // file, and neither its refusal nor that of the missing file sends a signal.
  ASSERT_TRUE(Write("b.txt", "renderer_config { multisample_level: 8 }\n"));
  EXPECT_TRUE(config->LoadConfigTextFile(Path("a.txt")));
  EXPECT_EQ(config->GetMultisampleLevel(), 2);
  EXPECT_TRUE(config->HasLoadedConfig());
  EXPECT_FALSE(config->LoadConfigTextFile(Path("b.txt")));
  EXPECT_FALSE(config->LoadConfigTextFile(Path("missing.txt")));
  EXPECT_EQ(config->GetMultisampleLevel(), 2);
  EXPECT_EQ(counter.changes, 1);
}

// The partner search provider of older versions moves into "dlp.pb" once.
TEST_F(FargroveConfigTest, ThePartnerSearchPreferenceMigratesOnce) {
  // Has to be stored before Make(), because the move happens during construction.
  ASSERT_TRUE(store_.Set(u"Prefs", u"DownloadPartner", u"dlpOpenSearch",
                         u"https://partner.example/open\u00e9search.xml"));
  auto first = Make();
  string16 left;
  EXPECT_FALSE(store_.Get(u"Prefs", u"DownloadPartner", u"dlpOpenSearch", &left));
  ClientConfig_SearchProviderConfig written;
  ASSERT_TRUE(ReadBinaryMessageFile(Path("dlp.pb"), &written));
  // The preference is held as UTF-16 and the record as UTF-8, so the one unit U+00E9 becomes the
  // two bytes C3 A9.
  EXPECT_EQ(written.url(), "https://partner.example/open\xc3\xa9search.xml");
  EXPECT_TRUE(written.is_download_partner());
  EXPECT_EQ(written.type(), ClientConfig_SearchProviderConfig::kTypeOpensearch);
  EXPECT_TRUE(written.is_default_provider());
  EXPECT_FALSE(written.has_name());

  // Nothing left to move: a later partner file stays as it is.
  ASSERT_TRUE(Write("dlp.pb", "later"));
  auto second = Make();
  EXPECT_EQ(Read("dlp.pb"), "later");

  // An empty preference moves nothing.
  ASSERT_TRUE(store_.Set(u"Prefs", u"DownloadPartner", u"dlpOpenSearch", u""));
  auto third = Make();
  EXPECT_EQ(Read("dlp.pb"), "later");
}

// With notify, a download names the first download-partner provider, which
// goes to "dlp.pb"; a download without one leaves the file alone.
TEST_F(FargroveConfigTest, TheFirstPartnerProviderOfANotifiedDownloadIsWritten) {
  auto config = Make();
  ClientConfig download;
  download.set_cookie("c");
  *download.add_search_provider_config() = Provider("one", false);
  *download.add_search_provider_config() = Provider("two", false);
  *download.add_search_provider_config() = Provider("three", true);
  *download.add_search_provider_config() = Provider("four", true);
  // The same bytes are loaded twice. The first load shows that partner entries alone do not cause
  // the write; the second differs only in notify.
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  EXPECT_EQ(Read("dlp.pb"), "(none)");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), true));
  ClientConfig_SearchProviderConfig written;
  ASSERT_TRUE(ReadBinaryMessageFile(Path("dlp.pb"), &written));
  EXPECT_EQ(written.name(), "three");
  // Being written to the partner file does not take a provider out of the list. All four remain in
  // configuration order, whether or not they are partners.
  ASSERT_EQ(config->search_providers().size(), 4u);
  EXPECT_EQ(config->search_providers()[3].name(), "four");

  ClientConfig without;
  without.set_cookie("c");
  *without.add_search_provider_config() = Provider("plain", false);
  // Holds the record of "three" from the load above. The comparison shows that a download without
  // a partner neither deletes nor rewrites it.
  const std::string before = Read("dlp.pb");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(without), true));
  EXPECT_EQ(Read("dlp.pb"), before);
}

// The version notice goes to the host only for a named version with a
// trusted update URL, and only with notify.
TEST_F(FargroveConfigTest, VersionNoticesNeedATrustedUpdateUrl) {
  testing_support::ScopedVendorHosts vendor;
  auto config = Make();
  struct Case {
    const char* what;
    std::string version;
    std::string url;
    bool notify;
    bool told;
  };
  // The "another host" case starts with the vendor's name, but its host ends in evil.example, so a
  // comparison of leading characters would wrongly accept it. The "without notify" case has a URL
  // of the accepted kind and is silent only because of the flag.
  const Case cases[] = {
      {"trusted", "2.0.1", "https://update.vistrama.com/get?v=2", true, true},
      {"without notify", "2.0.1", "https://update.vistrama.com/get", false, false},
      {"no version", "", "https://update.vistrama.com/get", true, false},
      {"no URL", "2.0.1", "", true, false},
      {"plain http", "2.0.1", "http://update.vistrama.com/get", true, false},
      {"another host", "2.0.1", "https://vistrama.com.evil.example/get", true, false},
      {"a local file", "2.0.1", "file:///tmp/installer", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.notices.clear();
    ClientConfig download;
    download.set_cookie("c");
    ClientConfig_VersionUpdateInfo* info = download.mutable_version_update_info();
    info->set_new_version(c.version);
    info->set_update_url(c.url);
    info->set_binary_signature("c2ln");
    // The load succeeds in every case. An update URL that is not trusted costs the notice, not the
    // configuration.
    ASSERT_TRUE(config->LoadConfigBytes(Encode(download), c.notify));
    // This check is fatal because the lines below index the first notice.
    ASSERT_EQ(host_.notices.size(), c.told ? 1u : 0u);
    if (!c.told) continue;
    EXPECT_EQ(host_.notices[0].version, Utf8ToUtf16(c.version));
    EXPECT_EQ(host_.notices[0].url, Utf8ToUtf16(c.url));
    EXPECT_EQ(host_.notices[0].signature, u"c2ln");
  }
}

TEST_F(FargroveConfigTest, TheConfigRequestSaysWhatIsLoadedAndThePartner) {
  // Fills two fields so the test can see that the installed filler's values reach the request. The
  // strict parse in decode() depends on it, whereas the request built without a filler is parsed
  // with the partial variant further down.
  struct Filler : ClientInfoFiller {
    void FillClientInfo(ClientInfo* info) override {
      info->set_config_cookie("filled");
      info->set_instance_id("instance");
    }
  } filler;
  ClientInfoFiller::ScopedInstall install(&filler);
  auto config = Make();
  // Builds a new request on each call, so it reflects the loaded state and the partner file of
  // that moment. The check inside is not fatal because fatal assertions cannot be used in a
  // function that returns a value.
  const auto decode = [&config] {
    std::vector<char> bytes;
    config->BuildConfigRequest(&bytes);
    ClientConfigRequest request;
    EXPECT_TRUE(ParseRecord(std::string_view(bytes.data(), bytes.size()), &request));
    return request;
  };
  ClientConfigRequest request = decode();
  EXPECT_EQ(request.client_info().config_cookie(), "filled");
  EXPECT_EQ(request.client_info().instance_id(), "instance");
  ASSERT_TRUE(request.has_is_upgrade_or_install());
  EXPECT_TRUE(request.is_upgrade_or_install());
  EXPECT_FALSE(request.has_current_download_partner_config());

  ClientConfig download;
  download.set_cookie("c");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  request = decode();
  // Presence is checked apart from the value: after a load the field is sent as an explicit false,
  // not left out.
  ASSERT_TRUE(request.has_is_upgrade_or_install());
  EXPECT_FALSE(request.is_upgrade_or_install());

  // The partner record only when "dlp.pb" holds a readable one.
  const ClientConfig_SearchProviderConfig partner = Provider("partner", true);
  ASSERT_TRUE(WriteBinaryMessageFile(Path("dlp.pb"), partner));
  request = decode();
  ASSERT_TRUE(request.has_current_download_partner_config());
  // Comparing the serialized bytes covers all fields of the partner record at once, not just the
  // name.
  EXPECT_EQ(request.current_download_partner_config().SerializeAsString(),
            partner.SerializeAsString());
  // An empty file is not taken for an empty record. In the other case each byte has its top bit
  // set, so the first variable-length number never ends and parsing fails. Building a request
  // leaves either file as it was.
  for (const std::string& bad : {std::string(), std::string("\xff\xff\xff", 3)}) {
    SCOPED_TRACE(bad.size());
    ASSERT_TRUE(Write("dlp.pb", bad));
    request = decode();
    EXPECT_FALSE(request.has_current_download_partner_config());
    EXPECT_EQ(Read("dlp.pb"), bad);
  }

  // Without a filler the client information is there, empty.
  ClientInfoFiller::ScopedInstall none(nullptr);
  std::vector<char> bytes;
  config->BuildConfigRequest(&bytes);
  ClientConfigRequest bare;
  // The partial parse accepts a message whose required fields are missing, which matters here
  // because the client information carries nothing at all.
  ASSERT_TRUE(bare.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_TRUE(bare.has_client_info());
  EXPECT_EQ(bare.client_info().ByteSizeLong(), 0u);
}

// Where a service's address comes from, in order: the settings map, the
// current record (its last entry), the built-in record; then only https, or
// http to the build's local test hosts.
TEST_F(FargroveConfigTest, ServiceUrlsBySourceAndScheme) {
  ClientConfig built_in;
  built_in.set_cookie("b");
  AddServiceUrl(&built_in, kServiceFargroveLog, "https://builtin.example/log");
  AddServiceUrl(&built_in, kServiceFargroveAds, "https://builtin.example/ads");
  AddServiceUrl(&built_in, kServiceHelp, "https://builtin.example/help");
  // The built-in record goes through its text form and must be on disk before Make() reads it.
  ASSERT_TRUE(Write("default_fg_config.txt", RecordToText(built_in)));
  auto config = Make();
  ClientConfig download;
  download.set_cookie("d");
  AddServiceUrl(&download, kServiceFargroveLog, "https://first.example/log");
  AddServiceUrl(&download, kServiceFargroveLog, "https://second.example/log");
  download.add_service_url_configs()->set_service_url_prefix_template("https://unnamed.example/");
  AddServiceUrl(&download, kServiceHelp, "");  // empty: the built-in record's
  AddServiceUrl(&download, kServiceLogin, "http://plain.example/login/");
  AddServiceUrl(&download, kServicePreferences, "http://127.0.0.1:8080/prefs");
  AddServiceUrl(&download, kServiceSharing, "ftp://files.example/");
  AddServiceUrl(&download, kServiceWelcomePage, "HTTPS://upper.example/welcome");
  AddServiceUrl(&download, kServiceDiscoverChannelSet, "https://a.example/{vsGuid}/{vsGuid}");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  // Settings are consulted on each lookup rather than copied at load, so this takes effect
  // although the download is already loaded, and removing it further down does as well.
  ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceFargroveConfig",
                                  u"https://setting.example/config");
  testing_support::ScopedVendorHosts hosts({u"127.0.0.1"});

  // Addresses carry the escaped form of the instance id, while GetUrlVariables() holds it
  // unescaped. Both places in the repeated-variable template have to be filled.
  const string16 guid = UrlEscape(GetInstanceId());
  struct Case {
    const char* what;
    // A plain int, since two cases lie outside the enumeration: 18 is one past the last service
    // and -1 is below the first. Both must give an empty address.
    int service;
    string16 url;
  };
  const Case cases[] = {
      {"the setting beats both records", kServiceFargroveConfig, u"https://setting.example/config"},
      {"the later entry wins", kServiceFargroveLog, u"https://second.example/log"},
      {"the built-in record stands in", kServiceFargroveAds, u"https://builtin.example/ads"},
      {"an empty template falls through", kServiceHelp, u"https://builtin.example/help"},
      {"plain http elsewhere", kServiceLogin, u""},
      {"plain http to a test host", kServicePreferences, u"http://127.0.0.1:8080/prefs"},
      {"another scheme", kServiceSharing, u""},
      {"the scheme in any case", kServiceWelcomePage, u"HTTPS://upper.example/welcome"},
      {"a repeated variable", kServiceDiscoverChannelSet,
       u"https://a.example/" + guid + u"/" + guid},
      {"none anywhere", kServiceVistramaTab, u""},
      {"past the last service", 18, u""},
      {"below the first", -1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(config->GetServiceUrl(static_cast<VistramaService>(c.service)), c.url);
  }

  // The setting also beats an entry without service_name, which stands for
  // service 0.
  ConfigSettings::Instance()->Remove(u"Fargrove", u"kServiceFargroveConfig");
  EXPECT_EQ(config->GetServiceUrl(kServiceFargroveConfig), u"https://unnamed.example/");
  // A setting of the test host is used over http as well.
  ConfigSettings::Instance()->Set(u"Fargrove", u"kServiceFargroveLog", u"http://127.0.0.1:9/log");
  EXPECT_EQ(config->GetServiceUrl(kServiceFargroveLog), u"http://127.0.0.1:9/log");
}

// An entry whose service number the schema does not know names no service:
// not service 0, the one an entry without a number stands for.
TEST_F(FargroveConfigTest, ServiceNumbersPastTheSchemaNameNoService) {
  auto config = Make();
  ClientConfig download;
  download.set_cookie("c");
  // Added first on purpose. The last entry of a service wins, so if an entry below were taken for
  // service 0, its address would replace this one.
  AddServiceUrl(&download, kServiceFargroveConfig, "https://config.example/");
  for (int number : {18, 25, 1000}) {
    ClientConfig_ServiceUrlConfig* entry = download.add_service_url_configs();
    // The number is written as raw field data because the typed setter is only meant for known
    // services. When parsed, a number outside the schema's enumeration lands in the unknown fields
    // and service_name reads as absent, so a presence check alone cannot tell it from an entry
    // without a number.
    entry->mutable_unknown_fields()->AddVarint(
        ClientConfig_ServiceUrlConfig::kServiceNameFieldNumber, number);
    entry->set_service_url_prefix_template("https://unknown.example/" + std::to_string(number));
  }
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  EXPECT_EQ(config->GetServiceUrl(kServiceFargroveConfig), u"https://config.example/");
  for (int service = 0; service <= 17; ++service) {
    SCOPED_TRACE(service);
    const string16 url = config->GetServiceUrl(static_cast<VistramaService>(service));
    EXPECT_EQ(url.find(u"unknown"), string16::npos);
  }
}

TEST_F(FargroveConfigTest, TenThousandEntriesTheLastOfTheServiceWins) {
  auto config = Make();
  ClientConfig download;
  download.set_cookie("c");
  for (int i = 0; i < 10000; ++i) {
    AddServiceUrl(&download, static_cast<VistramaService>(i % 18),
                  "https://many.example/" + std::to_string(i));
  }
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  // The entries go round the 18 services. 9990 is 555 times 18 and so the last index for service
  // 0; 9989 leaves a remainder of 17 and is the last for the highest service.
  EXPECT_EQ(config->GetServiceUrl(kServiceFargroveConfig), u"https://many.example/9990");
  EXPECT_EQ(config->GetServiceUrl(kServiceHelpOsterly), u"https://many.example/9989");
}

// "{vsSite}" is read again on every call, URL-escaped; the rest once.
TEST_F(FargroveConfigTest, TheSiteVariableFollowsItsPreference) {
  auto config = Make();
  ClientConfig download;
  download.set_cookie("c");
  AddServiceUrl(&download, kServiceSiteFargroveConfig, "https://site.example/c?site={vsSite}&v=1");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  // With no preference set the variable is replaced by nothing; the braces do not stay in the
  // address.
  EXPECT_EQ(config->GetServiceUrl(kServiceSiteFargroveConfig), u"https://site.example/c?site=&v=1");
  testing_support::SetPreference(u"com.vistrama.env.site", u"a b/\u00e9");
  EXPECT_EQ(config->GetServiceUrl(kServiceSiteFargroveConfig),
            u"https://site.example/c?site=a%20b%2F%C3%A9&v=1");
  // A site that names a host does not move the address elsewhere.
  testing_support::SetPreference(u"com.vistrama.env.site", u"@evil.example/");
  // The "@" and "/" arrive as %40 and %2F, so they remain part of the query value and the host is
  // still site.example.
  EXPECT_EQ(config->GetServiceUrl(kServiceSiteFargroveConfig),
            u"https://site.example/c?site=%40evil.example%2F&v=1");
}

TEST_F(FargroveConfigTest, UrlVariablesAreTheEngineFacts) {
  auto config = Make();
  const std::map<string16, string16>& variables = config->GetUrlVariables();
  EXPECT_EQ(variables.size(), 6u);
  EXPECT_EQ(variables.at(u"{vsVersion}"), kBuildVersionText);
  EXPECT_EQ(variables.at(u"{vsGuid}"), GetInstanceId());
  EXPECT_EQ(variables.at(u"{vsLocale}"), DetectLocale());
  EXPECT_EQ(variables.at(u"{vsPid}"), GetDownloadPartnerId());
  // No platform answers here: no Flash, and no site.
  EXPECT_EQ(variables.at(u"{vsHasFlash}"), u"0");
  EXPECT_EQ(variables.at(u"{vsSite}"), u"");
  // Repeated calls return the same map object, so a caller's reference stays good and sees later
  // changes of the site value.
  EXPECT_EQ(&config->GetUrlVariables(), &variables);
}

TEST_F(FargroveConfigTest, IsServiceUrlComparesWithoutQueryAndFragment) {
  auto config = Make();
  ClientConfig download;
  download.set_cookie("c");
  AddServiceUrl(&download, kServiceVistramaTab, "https://tab.example/wall");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  struct Case {
    const char16* url;
    bool matches;
  };
  // Only the part from the first "?" or "#" is dropped. What remains is compared character by
  // character, so a host in capitals, a trailing slash or another scheme is a mismatch.
  const Case cases[] = {
      {u"https://tab.example/wall", true},
      {u"https://tab.example/wall?f=Home", true},
      {u"https://tab.example/wall#x", true},
      {u"https://tab.example/wall?a#b", true},
      {u"https://TAB.example/wall", false},
      {u"https://tab.example/wall/", false},
      {u"http://tab.example/wall?f=1", false},
      {u"", false},
      {u"tab.example/wall", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.url));
    EXPECT_EQ(config->IsServiceUrl(kServiceVistramaTab, c.url), c.matches);
  }
  // No address: nothing matches, not even the empty URL.
  EXPECT_FALSE(config->IsServiceUrl(kServiceHelp, u""));
}

TEST_F(FargroveConfigTest, SiteScrapersComeBeforeAnySiteScrapersAndMatchWhole) {
  auto config = Make();
  ClientConfig download;
  download.set_cookie("c");
  const auto add = [&download](const std::string& site, const std::string& regex,
                               const std::string& script) {
    ClientConfig_ScraperConfig* rule = download.add_scraper_config();
    rule->set_url_sld(site);
    rule->set_url_regex(regex);
    rule->set_script_url(script);
  };
  // The any-site rule is added first although it must be tried last. A search in plain
  // configuration order would return any.js for every URL below.
  add("*", ".*", "https://scripts.vistrama.com/any.js");
  add("example", "https://www\\.example\\.com/gallery/.*", "https://scripts.vistrama.com/g.js");
  add("example", "https://www\\.example\\.com/photo", "https://scripts.vistrama.com/p.js");
  add("example", "https://www\\.example\\.com/gallery/1", "https://scripts.vistrama.com/late.js");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  struct Case {
    const char16* url;
    const char16* script;
    const char* regex;
  };
  // The address gallery/1 also fits the later late.js rule, but the g.js rule stands before it.
  // For photo/3 the pattern ending in "photo" covers only the beginning, which is not enough, so
  // the "*" rule answers.
  const Case cases[] = {
      // The first of the site's rules that matches, in configuration order.
      {u"https://www.example.com/gallery/1", u"https://scripts.vistrama.com/g.js",
       "https://www\\.example\\.com/gallery/.*"},
      // Not a whole match of the site's rules: the "*" rule.
      {u"https://www.example.com/photo/3", u"https://scripts.vistrama.com/any.js", ".*"},
      {u"https://www.example.com/photo", u"https://scripts.vistrama.com/p.js",
       "https://www\\.example\\.com/photo"},
      {u"https://other.example.org/", u"https://scripts.vistrama.com/any.js", ".*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.url));
    string16 script;
    std::string regex;
    ASSERT_TRUE(config->FindScraper(c.url, &script, &regex));
    EXPECT_EQ(script, c.script);
    EXPECT_EQ(regex, c.regex);
  }

  ClientConfig only_site;
  only_site.set_cookie("c");
  ClientConfig_ScraperConfig* rule = only_site.add_scraper_config();
  rule->set_url_sld("example");
  rule->set_url_regex("https://www\\.example\\.com/");
  rule->set_script_url("https://s/x.js");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(only_site), false));
  // Without a "*" rule nothing matches. The preset values show that a failed search leaves both
  // outputs untouched.
  string16 script = u"kept";
  std::string regex = "kept";
  EXPECT_FALSE(config->FindScraper(u"https://www.example.com/other", &script, &regex));
  EXPECT_EQ(script, u"kept");
  EXPECT_EQ(regex, "kept");
}

// Each entry weighs its percent (100 when absent) against a fresh draw.
TEST_F(FargroveConfigTest, ExperimentValuesByScriptedDraws) {
  auto config = Make();
  ClientConfig download;
  download.set_cookie("c");
  const auto add = [&download](const std::string& name, float percent, const std::string& value) {
    ClientConfig_Custom* entry = download.add_custom();
    entry->set_name(name);
    // A negative percent means the field is left out, which tests the default of 100.
    if (percent >= 0) entry->set_percent(percent);
    entry->set_value(value);
  };
  add("split", 30, "first");
  add("other", 50, "not this one");
  add("split", 70, "second");
  add("always", -1, "on");
  add("rare", 10, "rare");
  add("Split", 100, "case differs");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  struct Case {
    const char* name;
    double draw;
    const char* value;  // null: none
  };
  // Percents add up over the entries of the same name, and a draw equal to the sum still belongs
  // to the entry. For "split" the first entry covers 0 to 30 and the second reaches 100; "other"
  // between them does not count. A lone 10 percent leaves draws above 10 without a value. Names
  // are compared with their case.
  const Case cases[] = {
      {"split", 0.0, "first"},     {"split", 30.0, "first"},  {"split", 30.001, "second"},
      {"split", 99.999, "second"}, {"always", 0.0, "on"},     {"always", 99.999, "on"},
      {"rare", 10.0, "rare"},      {"rare", 10.001, nullptr}, {"rare", 99.999, nullptr},
      {"missing", 0.0, nullptr},   {"SPLIT", 0.0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.draw));
    // Drops numbers left from an earlier case, so the lookup gets exactly the draw of this one.
    random_.values.clear();
    random_.QueueDraw(c.draw);
    const int draws = random_.draws;
    std::string value = "untouched";
    EXPECT_EQ(config->GetExperimentValue(c.name, &value), c.value != nullptr);
    EXPECT_EQ(value, c.value != nullptr ? c.value : "untouched");
    // A lookup takes one draw even when no entry has the name, so the number of draws does not
    // depend on the configuration.
    EXPECT_EQ(random_.draws, draws + 1);
  }
  // A draw is the number modulo 100000, in thousandths.
  random_.values = {100000u + 30001u};
  std::string value;
  ASSERT_TRUE(config->GetExperimentValue("split", &value));
  EXPECT_EQ(value, "second");
}

TEST_F(FargroveConfigTest, ThePageExperimentsObjectAnswersStringsOrNull) {
  auto config = Make();
  ClientConfig download;
  download.set_cookie("c");
  ClientConfig_Custom* entry = download.add_custom();
  // The entry has no percent and therefore always applies, so the answer does not depend on the
  // random source.
  entry->set_name("theme");
  entry->set_value("dark");
  ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
  const ObjectWrapperPtr experiments = config->CreateExperimentsObject();
  ASSERT_NE(experiments, nullptr);
  const ObjectWrapper::Method method = experiments->GetMethod(u"getExperimentValue");
  ASSERT_TRUE(method);
  EXPECT_EQ(experiments->methods().size(), 1u);

  const VariantPtr answer = method(InMemoryVariant::Array({InMemoryVariant::String(u"theme")}));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->GetType(), Variant::kTypeString);
  EXPECT_EQ(answer->GetString(), u"dark");
  EXPECT_EQ(method(InMemoryVariant::Array({InMemoryVariant::String(u"none")})), nullptr);
  // A call without arguments, or with a null argument list, answers null like an unknown name
  // does.
  EXPECT_EQ(method(InMemoryVariant::Array({})), nullptr);
  EXPECT_EQ(method(nullptr), nullptr);
  // The object outlives the configuration: it then answers null.
  config.reset();
  // The method was fetched while the configuration existed, so the function itself, and not just
  // the object, has to cope with its end.
  EXPECT_EQ(method(InMemoryVariant::Array({InMemoryVariant::String(u"theme")})), nullptr);
}

// The client's log settings are drawn once, at construction, over the
// record current then; later records do not draw them again.
TEST_F(FargroveConfigTest, LogSettingsAreDrawnOnceAtConstruction) {
  ASSERT_TRUE(Write("default_fg_config.txt",
                    "cookie: \"c\"\n"
                    "log_sampling { percent: 30 client_events: kLogEverything "
                    "search_events: kLogAnonymized }\n"
                    "log_sampling { percent: 20 client_events: kLogAnonymized }\n"));
  struct Case {
    double draw;
    LogSetting client;
    LogSetting search;
  };
  // The entries cover 0 up to 30 and 30 up to 50. Unlike in the experiments, the upper bound is
  // excluded: a draw of exactly 30.0 already takes the second entry, whose unset search events
  // read as kLogNothing and are not carried over from the first.
  const Case cases[] = {
      {0.0, kLogEverything, kLogAnonymized},
      {29.999, kLogEverything, kLogAnonymized},
      // The second entry sets only the client events.
      {30.0, kLogAnonymized, kLogNothing},
      {49.999, kLogAnonymized, kLogNothing},
      // Past the sum of the percents: nothing chosen.
      {50.0, kLogNothing, kLogNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    random_.values.clear();
    random_.QueueDraw(c.draw);
    const int draws = random_.draws;
    auto config = Make();
    EXPECT_EQ(random_.draws, draws + 1);
    EXPECT_EQ(config->client_events_setting(), c.client);
    EXPECT_EQ(config->search_events_setting(), c.search);

    ClientConfig download;
    download.set_cookie("d");
    // At 100 percent this entry would be chosen by any draw, so a second drawing after the load
    // would show in the settings as well as in the count.
    ClientConfig_LogSampling* all = download.add_log_sampling();
    all->set_percent(100);
    all->set_client_events(kLogEverything);
    all->set_search_events(kLogEverything);
    ASSERT_TRUE(config->LoadConfigBytes(Encode(download), false));
    config->SetCurrentConfig(nullptr);
    EXPECT_EQ(random_.draws, draws + 1);
    EXPECT_EQ(config->client_events_setting(), c.client);
    EXPECT_EQ(config->search_events_setting(), c.search);
  }
}

// "%f" of the C locale, also under a process locale with a decimal comma.
TEST_F(FargroveConfigTest, TheVideoFactorPropertyIsWrittenInTheCLocale) {
  auto config = Make();
  // The property is written at construction, before anything is loaded, with the default factor of
  // 0.3.
  EXPECT_EQ(FactorProperty(), u"0.300000");
  std::locale previous;
  try {
    // The locale constructor throws when the system lacks the name. That happens before the global
    // locale is replaced, so skipping leaves the process as it was.
    previous = std::locale::global(std::locale("de_DE.UTF-8"));
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup makes it)";
  }
  // The locale is in force: the C library writes a comma.
  char printed[32];
  std::snprintf(printed, sizeof(printed), "%f", 0.3);
  const std::string comma = printed;
  ClientConfig download;
  download.set_cookie("c");
  download.mutable_renderer_config()->set_video_resolution_factor(0.5f);
  // From here until the locale is restored, results are only stored. A fatal assertion in between
  // would return early and leave the decimal comma in force for the tests that follow.
  const bool loaded = config->LoadConfigBytes(Encode(download), false);
  const string16 half = FactorProperty();
  config->SetCurrentConfig(nullptr);
  const string16 back = FactorProperty();
  std::locale::global(previous);
  // Restoring the C++ locale resets the C library's only if that locale has a name, so the C side
  // is set explicitly.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(comma, "0,300000");
  EXPECT_TRUE(loaded);
  EXPECT_EQ(half, u"0.500000");
  EXPECT_EQ(back, u"0.300000");
}

// The file the build ships: its cookie, and service addresses only on the
// build's vendor host (none in the default build).
TEST(DefaultConfigFile, TheShippedFileParsesAndNamesOnlyTheVendorHost) {
  ClientConfig shipped;
  // The directory macro has to be a string literal, since it is joined with the file name at
  // compile time. Nothing of the fixture is used: the test reads the file of the build itself.
  ASSERT_TRUE(ReadTextMessageFile(
      Utf8ToUtf16(VISTRAMA_RESOURCE_BUILD_DIR_TEXT "/default_fg_config.txt"), &shipped));
  EXPECT_FALSE(shipped.cookie().empty());
  const std::string host = Utf16ToUtf8(GetVendorHost());
  if (host.empty()) {
    // An empty vendor host is a valid build. The file must then name no service at all, and the
    // prefix check below would have no host to compare with.
    EXPECT_EQ(shipped.service_url_configs_size(), 0);
    return;
  }
  EXPECT_GT(shipped.service_url_configs_size(), 0);
  for (const ClientConfig_ServiceUrlConfig& entry : shipped.service_url_configs()) {
    SCOPED_TRACE(entry.service_url_prefix_template());
    // Searching backwards from position 0 can only match at the start, so this tests a prefix. The
    // slash after the host ends it, so a longer host that merely begins with the vendor's does not
    // pass.
    EXPECT_EQ(entry.service_url_prefix_template().rfind("https://" + host + "/", 0), 0u);
  }
}

}  // namespace
}  // namespace tesselo
