// Behaviour of decoded records: defaults read while unset, unknown fields and
// enum numbers kept through a round trip, the required-field checks, and the
// text form.

#include <memory>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "common/proto/service_schema.h"
#include "proto/proto_test_util.h"

namespace tesselo {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::MessageFactory;
using google::protobuf::util::MessageDifferencer;
using test::Bytes;
using test::Encode;
using test::Hex;

// Creates an empty record from its full name, nested types joined by dots as in
// "tesselo.ClientInfo.RendererInfo". An unknown name gives null, and the caller owns the result.
std::unique_ptr<Message> NewRecord(const std::string& full_name) {
  const Descriptor* type =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(full_name);
  if (type == nullptr) return nullptr;
  // The prototype is a shared, constant instance that belongs to the factory; New() makes a
  // separate object of the same type that may be changed.
  return std::unique_ptr<Message>(MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// Follows "a.b.c" through message fields (the first element of a repeated
// one); returns the last field's presence, or its element count when repeated.
int Presence(const Message& root, const std::string& path) {
  // Moves down one message per step and never owns what it points to, so the result is only read
  // while root is alive.
  const Message* message = &root;
  size_t start = 0;
  while (true) {
    // For "system_arch_info.cpu_arch" the first pass finds the dot at 16 and steps into the
    // sub-message; the second starts at 17, finds no dot and answers for cpu_arch.
    const size_t dot = path.find('.', start);
    const std::string name = path.substr(start, dot == std::string::npos ? dot : dot - start);
    const FieldDescriptor* field = message->GetDescriptor()->FindFieldByName(name);
    // A name the message does not have gives -1 rather than 0, so a misspelled path cannot pass
    // for an unset field.
    if (field == nullptr) return -1;
    const auto* reflection = message->GetReflection();
    if (dot == std::string::npos) {
      // Both branches yield an int: the element count for a repeated field, otherwise presence as
      // 0 or 1.
      return field->is_repeated() ? reflection->FieldSize(*message, field)
                                  : reflection->HasField(*message, field);
    }
    if (!field->is_repeated()) {
      // An unset sub-message yields its default instance here, so the walk goes on and the last
      // field simply reports 0.
      message = &reflection->GetMessage(*message, field);
    } else if (reflection->FieldSize(*message, field) > 0) {
      message = &reflection->GetRepeatedMessage(*message, field, 0);
    } else {
      // With no element there is nothing to step into; -1 keeps this apart from a last field that
      // was reached and found unset.
      return -1;
    }
    start = dot + 1;
  }
}

// Addresses are compared, not contents: reading an unset sub-message hands out the one shared
// default instance of its type, and does not create or mark anything.
TEST(ServiceRecordTest, UnsetSubMessagesReadAsDefaultInstances) {
  const tesselo::ClientInfo& info = tesselo::ClientInfo::default_instance();
  EXPECT_EQ(&info.renderer_info(), &tesselo::ClientInfo_RendererInfo::default_instance());
  EXPECT_EQ(&info.system_arch_info(), &tesselo::ClientInfo_SystemArchInfo::default_instance());
  EXPECT_EQ(&info.preferences_info(), &tesselo::ClientInfo_PreferencesInfo::default_instance());
  EXPECT_FALSE(info.has_renderer_info());
  // Value and presence are separate. The field reads true because that is its default, while the
  // has accessor on the next line still reports it as unset.
  EXPECT_TRUE(info.renderer_info().mode_autoselected());
  EXPECT_FALSE(info.renderer_info().has_mode_autoselected());

  // An ordinary object must read the same defaults as the shared default instance, also through
  // sub-messages it does not hold.
  tesselo::ClientInfo fresh;
  EXPECT_TRUE(fresh.renderer_info().mode_autoselected());
  EXPECT_EQ(fresh.renderer(), tesselo::ClientInfo::kRendererUnknown);
  // An unset enum reads as a real value, here kSystemMac. Only the has accessor can tell a record
  // that says Mac from one that says nothing.
  EXPECT_EQ(fresh.client_os(), tesselo::ClientInfo::kSystemMac);
  EXPECT_EQ(fresh.client_browser(), tesselo::ClientInfo::kBrowserFirefox);
  EXPECT_EQ(fresh.product(), tesselo::ClientInfo::kProductDesktop);
  EXPECT_EQ(fresh.system_arch_info().cpu_arch(), tesselo::ClientInfo::kCpuArchUnknown);

  // The same rule holds across nesting: each getter in a chain returns a default instance, so a
  // chain such as embed_wall_launch_event().embed_size() needs no check on the way.
  const tesselo::UserActivityLog& log = tesselo::UserActivityLog::default_instance();
  EXPECT_EQ(&log.client_info(), &tesselo::ClientInfo::default_instance());
  EXPECT_EQ(&log.session_info(), &tesselo::UserActivityLog_SessionInfo::default_instance());
  EXPECT_EQ(&log.embed_wall_launch_event().embed_size(),
            &tesselo::ClientInfo_DisplayInfo::default_instance());
  EXPECT_EQ(&tesselo::AdsRequest::default_instance().wall_ads().ad_placement(),
            &tesselo::ClientConfig_FeedConfig_AdPlacement::default_instance());
}

TEST(ServiceRecordTest, DeclaredDefaultsOfAConfigurationWithOnlyACookie) {
  tesselo::ClientConfig config;
  // 1A is field 3 with wire type 2 (3 * 8 + 2), 01 the length and 6B the letter k. The cookie is
  // required, so without it the checking parse would refuse the record.
  ASSERT_TRUE(ParseRecord(Bytes("1A 01 6B"), &config));
  EXPECT_EQ(config.cookie(), "k");
  // One day in seconds. It comes from the schema and not from the input, as the has check below
  // shows.
  EXPECT_EQ(config.duration_seconds(), 86400);
  EXPECT_FALSE(config.has_duration_seconds());
  EXPECT_EQ(config.probability_basis_points(), 0);
  EXPECT_EQ(config.log_buffering_params().max_events(), 2000);
  EXPECT_EQ(config.log_buffering_params().max_delay_seconds(), 300);
  EXPECT_TRUE(config.log_buffering_params().send_on_every_feed());
  EXPECT_EQ(config.renderer_config().multisample_level(), 0);
  EXPECT_FALSE(config.renderer_config().solid_color_background());
  // The f suffix matters: the float nearest 0.3 differs from the double 0.3, so a comparison with
  // a plain 0.3 would fail.
  EXPECT_EQ(config.renderer_config().video_resolution_factor(), 0.3f);
  EXPECT_TRUE(config.renderer_config().dithered_gradients());
  EXPECT_EQ(config.renderer_config().max_thumbnail_size(), 256);
  EXPECT_FALSE(config.search_config().is_hidden());

  // These temporaries hold nothing, so the value read is the field's default. For LogSetting that
  // is kLogNothing, although it is not the first value of the enum.
  EXPECT_EQ(tesselo::ClientConfig_LogSampling().search_events(), tesselo::kLogNothing);
  EXPECT_EQ(tesselo::ClientConfig_LogSampling().client_events(), tesselo::kLogNothing);
  EXPECT_EQ(tesselo::ClientConfig_FeedConfig_LogSampling().feed_events(), tesselo::kLogNothing);
  EXPECT_EQ(tesselo::ClientConfig_ServiceUrlConfig().service_name(),
            tesselo::kServiceFargroveConfig);
  EXPECT_EQ(tesselo::ClientConfig_SearchProviderConfig().type(),
            tesselo::ClientConfig_SearchProviderConfig::kTypeJavascript);

  tesselo::ClientConfig_FeedConfig_AdPlacement placement;
  EXPECT_EQ(placement.placement_mode(), tesselo::ClientConfig_FeedConfig_AdPlacement::kNoAds);
  EXPECT_EQ(placement.rows_size(), 0);

  // An entry that names no system or browser reads as Mac and Firefox, so code that matches
  // entries has to look at presence before it compares values.
  tesselo::ClientConfigPackage_VersionUpdateMapEntry entry;
  EXPECT_EQ(entry.os(), tesselo::ClientInfo::kSystemMac);
  EXPECT_EQ(entry.browser(), tesselo::ClientInfo::kBrowserFirefox);
  EXPECT_EQ(entry.cpu_arch(), tesselo::ClientInfo::kCpuArchUnknown);
  EXPECT_EQ(entry.locale(), "");
  EXPECT_FALSE(entry.has_update_info());
  // Reading through the missing update_info gives an empty URL and leaves the entry without one.
  EXPECT_EQ(entry.update_info().update_url(), "");

  // An install mode without a value 0 reads its first value.
  EXPECT_EQ(tesselo::UserActivityLog_VistramaInstallEvent().install_mode(),
            tesselo::UserActivityLog_VistramaInstallEvent::kFreshInstall);
}

// The log is filled with a nested message, a repeated element, a text field and a plain number, so
// that each kind of content has to disappear.
TEST(ServiceRecordTest, EmptyingALogWithTheDefaultInstanceLeavesNothingToEncode) {
  tesselo::UserActivityLog log;
  log.mutable_client_info()->set_config_cookie("c");
  log.add_end_feed_events()->set_feed_uri("a");
  log.mutable_session_event()->set_id("0123456789abcdef");
  // Setting 0 still marks the field as present and puts it on the wire, which is why presence is
  // checked again after the copy.
  log.set_received_timestamp(0);
  ASSERT_FALSE(Encode(log).empty());
  // CopyFrom clears the target before it merges, so copying an empty record acts like Clear().
  // MergeFrom would have left all the content in place.
  log.CopyFrom(tesselo::UserActivityLog::default_instance());
  EXPECT_EQ(Encode(log), "");
  EXPECT_FALSE(log.has_received_timestamp());
}

// Unknown field numbers, unknown enum numbers and known numbers with another
// wire type are kept and written back unchanged, after the known fields.
TEST(ServiceRecordTest, UnknownFieldsAndEnumNumbersSurviveARoundTrip) {
  struct Case {
    const char* type;
    const char* bytes;
    const char* unsetPath;  // field that stays unset (or empty when repeated)
  };
  // Reading two rows: in "1A 00 82 01 02 08 07" the tag 82 01 is 130, field 16 with wire type 2;
  // its two bytes put 7 into field 1 of the sub-message, a number the enum does not list. In "1A
  // 00 52 01 41" field 10 arrives as a length-delimited block instead of a varint. Within a row,
  // known fields stand before unknown ones, because the comparison below expects the encoder's
  // order.
  const Case cases[] = {
      {"tesselo.ClientInfo", "1A 00 30 09", "renderer"},
      {"tesselo.ClientInfo", "1A 00 68 09", "product"},
      {"tesselo.ClientInfo", "1A 00 82 01 02 08 07", "system_arch_info.cpu_arch"},
      {"tesselo.ClientInfo", "1A 00 52 01 41", "tz_offset_minutes"},
      {"tesselo.ClientInfo.RendererInfo", "0A 01 61 20 05", "renderer_version"},
      {"tesselo.UserActivityLog.VistramaInstallEvent", "08 00", "install_mode"},
      {"tesselo.UserActivityLog.VistramaInstallEvent", "08 05", "install_mode"},
      {"tesselo.UserActivityLog.ItemEvent", "18 17", "type"},
      {"tesselo.UserActivityLog.LoginEvent", "18 09", "type"},
      {"tesselo.UserActivityLog.ServiceMonitoringEvent", "08 12", "service_name"},
      {"tesselo.UserActivityLog.MenuSelectionEvent", "10 06", "location"},
      {"tesselo.UserActivityLog.RepeatUsageStatusEvent", "08 0C", "feature_name"},
      {"tesselo.UserActivityLog.WelcomePageEvent", "28 04 38 02", "launch_mode"},
      {"tesselo.UserActivityLog.WelcomePageEvent", "38 02", "type"},
      {"tesselo.UserActivityLog.ContextualLaunchEvent", "18 05", "type"},
      {"tesselo.UserActivityLog", "0A 03 1A 01 63 90 03 01 B2 06 01 7A", "ip_address"},
      {"tesselo.UserActivityLog", "0A 03 1A 01 63 A0 06 00 C8 0F 05", "ip_address"},
      {"tesselo.ClientConfig", "1A 00 2A 02 10 07", "log_sampling.search_events"},
      {"tesselo.ClientConfig.LogSampling", "10 07", "search_events"},
      {"tesselo.ClientConfig.ServiceUrlConfig", "08 12", "service_name"},
      {"tesselo.ClientConfig.SearchProviderConfig", "30 04", "type"},
      {"tesselo.ClientConfig.SidebarConfig", "68 03 70 03", "display_type"},
      {"tesselo.ClientConfig.FeedConfig.LogSampling", "10 03 18 03 20 03", "feed_events"},
      {"tesselo.ClientConfig.FeedConfig.AdPlacement", "10 04", "placement_mode"},
      {"tesselo.ClientConfigPackage.VersionUpdateMapEntry", "08 04 10 06 38 06", "os"},
      {"tesselo.AdsRequest.WallAds", "32 02 10 07", "ad_placement.placement_mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.bytes);
    std::unique_ptr<Message> record = NewRecord(c.type);
    // Stops the test at a misspelled type name before the null record is used.
    ASSERT_NE(record, nullptr);
    const std::string bytes = Bytes(c.bytes);
    // The partial parse takes required fields out of the question, so a row fails only over how
    // its bytes are kept.
    ASSERT_TRUE(record->ParsePartialFromString(bytes));
    // An unlisted enum number goes to the unknown fields and not into the field itself, which
    // therefore stays unset. The result must be exactly 0, since -1 would mean that the path was
    // not found.
    EXPECT_EQ(Presence(*record, c.unsetPath), 0);
    // Both sides are turned into hex so that a mismatch prints as readable bytes rather than as
    // control characters.
    EXPECT_EQ(Hex(Encode(*record)), Hex(bytes));

    // Copies and merges carry the unknown fields along.
    std::unique_ptr<Message> copy(record->New());
    // The copy is made through the Message base class, so it needs an object of the same dynamic
    // type, which New() supplies.
    copy->CopyFrom(*record);
    EXPECT_EQ(Hex(Encode(*copy)), Hex(bytes));
  }
}

TEST(ServiceRecordTest, UnknownFieldsAreWrittenAfterTheKnownOnes) {
  // Unknown field 50 arrives first; re-encoding puts it after field 101.
  tesselo::UserActivityLog log;
  // 90 03 is 400, field 50 with wire type 0. The client info follows as field 1, then AA 06, which
  // is 810, field 101 with wire type 2, holding the letter a.
  ASSERT_TRUE(log.ParsePartialFromString(Bytes("90 03 01 0A 03 1A 01 63 AA 06 01 61")));
  EXPECT_EQ(log.ip_address(), "a");
  EXPECT_EQ(Hex(Encode(log)), Hex(Bytes("0A 03 1A 01 63 AA 06 01 61 90 03 01")));

  tesselo::UserActivityLog_LoginEvent login;
  // Here 18 09, field 3 holding 9, arrives first and comes out behind 08 01.
  ASSERT_TRUE(login.ParsePartialFromString(Bytes("18 09 08 01")));
  EXPECT_EQ(login.type(), tesselo::UserActivityLog_LoginEvent::kLoginEventLogin);
  EXPECT_EQ(Hex(Encode(login)), Hex(Bytes("08 01 18 09")));
}

// This runtime reads a packed block under a repeated number as its elements;
// writing stays one tag per element, so what the service reads is unchanged.
TEST(ServiceRecordTest, PackedRowsAreReadAndWrittenUnpacked) {
  tesselo::ClientConfig_FeedConfig_AdPlacement placement;
  // 22 is field 4 with wire type 2, so 02 01 02 is one block of two bytes, read as the rows 1 and
  // 2. On writing, each row gets the tag 20, field 4 with wire type 0.
  ASSERT_TRUE(placement.ParsePartialFromString(Bytes("22 02 01 02")));
  ASSERT_EQ(placement.rows_size(), 2);
  EXPECT_EQ(Hex(Encode(placement)), Hex(Bytes("20 01 20 02")));
}

TEST(ServiceRecordTest, KnownEnumNumbersAreAccepted) {
  struct Case {
    const char* type;
    const char* field;
    // The highest listed number. All numbers from 0 up to it must be listed too, since the loop
    // below tries each of them.
    int lastValid;
  };
  const Case cases[] = {
      {"tesselo.UserActivityLog.ServiceMonitoringEvent", "service_name", 17},
      {"tesselo.UserActivityLog.RepeatUsageStatusEvent", "feature_name", 11},
      {"tesselo.UserActivityLog.WelcomePageEvent", "launch_mode", 3},
      {"tesselo.UserActivityLog.WelcomePageEvent", "type", 1},
      {"tesselo.UserActivityLog.ContextualLaunchEvent", "type", 4},
      {"tesselo.UserActivityLog.ItemEvent", "type", 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.field);
    std::unique_ptr<Message> record = NewRecord(c.type);
    const FieldDescriptor* field = record->GetDescriptor()->FindFieldByName(c.field);
    ASSERT_NE(field, nullptr);
    // Goes one step past the end on purpose: for service_name the numbers 0 to 17 must set the
    // field and 18 must not.
    for (int value = 0; value <= c.lastValid + 1; ++value) {
      std::string bytes;
      // The tag is built by hand with wire type 0 in the low three bits. One byte is enough only
      // for field numbers up to 15, and the value byte below only for values under 128; a case
      // beyond either limit needs a real varint.
      bytes.push_back(static_cast<char>(field->number() << 3));
      bytes.push_back(static_cast<char>(value));
      record->Clear();
      ASSERT_TRUE(record->ParsePartialFromString(bytes));
      // Above lastValid the field must stay unset, yet the next check still expects the same
      // bytes, because the refused number is kept as an unknown field.
      EXPECT_EQ(record->GetReflection()->HasField(*record, field), value <= c.lastValid) << value;
      EXPECT_EQ(Encode(*record), bytes);
    }
  }
}

TEST(ServiceRecordTest, RequiredFieldChecks) {
  struct Case {
    const char* name;
    // A function rather than a finished message, so each row describes its own record and the loop
    // builds it when needed.
    std::function<std::unique_ptr<Message>()> build;
    // The expected answer both of IsInitialized and of the checking parse.
    bool initialized;
  };
  using tesselo::AdsRequest;
  using tesselo::ClientConfig;
  using tesselo::ClientConfigPackage;
  using tesselo::ClientConfigRequest;
  using tesselo::ClientInfo;
  using tesselo::UserActivityLog;
  // An empty cookie is enough: the check asks whether a required field was set, not whether it has
  // content.
  auto complete_info = [](ClientInfo* info) { info->set_config_cookie(""); };
  // Leaves a client info whose own cookie is set but whose performance record, two levels down,
  // has only its lower bound.
  auto half_perf = [](ClientInfo* info) {
    info->set_config_cookie("c");
    info->mutable_renderer_info()->mutable_perf_info_flash()->set_histogram_min_bucket(17);
  };
  const Case cases[] = {
      {"empty client info", [] { return std::make_unique<ClientInfo>(); }, false},
      {"client info with empty cookie",
       [&] {
         auto m = std::make_unique<ClientInfo>();
         complete_info(m.get());
         return m;
       },
       true},
      {"performance record without its upper bound",
       [&] {
         auto m = std::make_unique<ClientInfo>();
         // The check descends into sub-messages that are present, so the missing upper bound makes
         // the whole client info incomplete.
         half_perf(m.get());
         return m;
       },
       false},
      {"same client info without renderer info",
       [&] {
         auto m = std::make_unique<ClientInfo>();
         half_perf(m.get());
         // Removing the renderer info removes the incomplete record with it. An absent optional
         // sub-message is not checked, so its required fields no longer count.
         m->clear_renderer_info();
         return m;
       },
       true},
      {"performance record with both bounds",
       [&] {
         auto m = std::make_unique<ClientInfo>();
         half_perf(m.get());
         m->mutable_renderer_info()->mutable_perf_info_flash()->set_histogram_max_bucket(50);
         // An empty display info may be added without harm to the result, as it brings no required
         // field of its own.
         m->mutable_renderer_info()->add_display_info();
         return m;
       },
       true},
      {"log without client info", [] { return std::make_unique<UserActivityLog>(); }, false},
      {"log whose client info lacks its cookie",
       [] {
         auto m = std::make_unique<UserActivityLog>();
         // Setting one field makes the client info present but does not supply its cookie, so the
         // log is still incomplete.
         m->mutable_client_info()->set_user_name("ann");
         return m;
       },
       false},
      {"log with complete client info",
       [&] {
         auto m = std::make_unique<UserActivityLog>();
         complete_info(m->mutable_client_info());
         // An empty launch event counts as complete, so the log stays valid.
         m->add_launch_events();
         return m;
       },
       true},
      {"log whose session info has no id",
       [&] {
         auto m = std::make_unique<UserActivityLog>();
         complete_info(m->mutable_client_info());
         // Writing any field of the optional session info makes it present, and from then on its
         // session id is demanded.
         m->mutable_session_info()->set_total_milliseconds(5);
         return m;
       },
       false},
      {"log whose session id is empty",
       [&] {
         auto m = std::make_unique<UserActivityLog>();
         complete_info(m->mutable_client_info());
         // As with the cookie, an empty id satisfies the check because it has been set.
         m->mutable_session_info()->set_session_id("");
         return m;
       },
       true},
      {"log carrying an incomplete sharing event",
       [&] {
         auto m = std::make_unique<UserActivityLog>();
         complete_info(m->mutable_client_info());
         auto* good = m->add_social_peerframe_events();
         good->set_event_id("e");
         good->set_sharing_service("s");
         // Every element of a repeated field is checked: the first event is complete, the second
         // lacks its sharing service, and that alone makes the log incomplete.
         m->add_social_peerframe_events()->set_event_id("e");
         return m;
       },
       false},
      {"log carrying complete sharing events",
       [&] {
         auto m = std::make_unique<UserActivityLog>();
         complete_info(m->mutable_client_info());
         auto* event = m->add_social_peerframe_events();
         event->set_event_id("e");
         event->set_sharing_service("s");
         return m;
       },
       true},
      {"empty session info",
       [] { return std::make_unique<tesselo::UserActivityLog_SessionInfo>(); }, false},
      {"empty sharing event",
       [] { return std::make_unique<tesselo::UserActivityLog_SocialPeerframeEvent>(); }, false},
      {"configuration request without client info",
       [] {
         auto m = std::make_unique<ClientConfigRequest>();
         // Other fields do not make up for a missing client info, which is itself a required
         // message here.
         m->set_is_upgrade_or_install(true);
         return m;
       },
       false},
      {"configuration request with uninitialized client info",
       [] {
         auto m = std::make_unique<ClientConfigRequest>();
         m->mutable_client_info()->set_locale("en-US");
         return m;
       },
       false},
      {"configuration request with cookie",
       [&] {
         auto m = std::make_unique<ClientConfigRequest>();
         complete_info(m->mutable_client_info());
         return m;
       },
       true},
      {"ads request without client info",
       [] {
         auto m = std::make_unique<AdsRequest>();
         m->mutable_wall_ads()->set_num_rows(3);
         return m;
       },
       false},
      {"ads request with uninitialized client info",
       [] {
         auto m = std::make_unique<AdsRequest>();
         // Calling the mutable accessor is enough to create the sub-message. The client info is
         // now present but empty, so what is missing is its cookie.
         m->mutable_client_info();
         return m;
       },
       false},
      {"ads request with cookie",
       [&] {
         auto m = std::make_unique<AdsRequest>();
         complete_info(m->mutable_client_info());
         // The ads part may be present and empty, in contrast to the client info.
         m->mutable_wall_ads();
         return m;
       },
       true},
      {"configuration without cookie",
       [] {
         auto m = std::make_unique<ClientConfig>();
         m->set_duration_seconds(60);
         return m;
       },
       false},
      {"empty package", [] { return std::make_unique<ClientConfigPackage>(); }, true},
      {"package with a configuration lacking its cookie",
       [] {
         auto m = std::make_unique<ClientConfigPackage>();
         m->add_client_config()->set_cookie("a");
         // The first configuration has its cookie and the second does not, so the package fails as
         // a whole, although an empty package passes.
         m->add_client_config()->set_duration_seconds(5);
         return m;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Message> record = c.build();
    EXPECT_EQ(record->IsInitialized(), c.initialized);

    // Encoding does not check; the checking parse does, the partial one keeps
    // everything.
    const std::string bytes = Encode(*record);
    // A new object of the same type as the record, so that one loop can serve all the message
    // types in the table.
    std::unique_ptr<Message> decoded(record->New());
    EXPECT_EQ(ParseRecord(bytes, decoded.get()), c.initialized);
    // Makes the partial parse start from an empty record, whatever the checking parse left behind.
    decoded->Clear();
    ASSERT_TRUE(decoded->ParsePartialFromString(bytes));
    // Incomplete records must come back equal too, so a missing required field costs no other data
    // on the way.
    EXPECT_TRUE(MessageDifferencer::Equals(*record, *decoded));
  }
}

// A default configuration record as a resource file would hold it.
tesselo::ClientConfig SampleDefaultConfig() {
  tesselo::ClientConfig config;
  config.set_cookie("default");
  config.set_duration_seconds(3600);
  auto* sampling = config.add_log_sampling();
  sampling->set_percent(100);
  sampling->set_search_events(tesselo::kLogAnonymized);
  sampling->set_client_events(tesselo::kLogEverything);
  auto* url = config.add_service_url_configs();
  url->set_service_name(tesselo::kServiceFargroveLog);
  // The braces are plain text at this level; nothing in this test replaces them.
  url->set_service_url_prefix_template("https://log.example.invalid/{version}/");
  auto* sidebar = config.add_sidebar_config();
  sidebar->set_name("Places");
  sidebar->set_is_default(true);
  sidebar->set_type(tesselo::ClientConfig_SidebarConfig::kTypeBrowser);
  auto* provider = config.add_search_provider_config();
  // C3 A9 is é in UTF-8, so the name carries bytes outside ASCII through the text form. The
  // escapes end safely because t is not a hex digit; a letter from a to f in its place would be
  // read as part of the escape.
  provider->set_name("Pictures \xC3\xA9t\xC3\xA9");
  provider->set_type(tesselo::ClientConfig_SearchProviderConfig::kTypeOpensearch);
  auto* feed = config.add_feed_config();
  feed->set_feed_uri_regex("^https?://");
  auto* placement = feed->add_ad_placement();
  // 12.5, like 0.25 further down, is exact in binary, so printing it as decimal text and reading
  // it back cannot change it.
  placement->set_percent(12.5f);
  placement->set_placement_mode(tesselo::ClientConfig_FeedConfig_AdPlacement::kIndexedRows);
  // A row number of 0 is an element like any other and has to survive both encodings.
  placement->add_rows(0);
  placement->add_rows(3);
  // FF000080 does not fit a positive 32-bit integer. The cast keeps the bits and gives -16777088.
  placement->set_ad_border_color_rgba(static_cast<int32_t>(0xFF000080u));
  config.mutable_renderer_config()->set_video_resolution_factor(0.25f);
  return config;
}

TEST(ServiceRecordTest, DefaultConfigurationPrintedAndParsedAsText) {
  const tesselo::ClientConfig config = SampleDefaultConfig();
  const std::string text = RecordToText(config);
  // Enum values must appear by name and not by number. The whole text is printed if the search
  // fails.
  EXPECT_NE(text.find("service_name: kServiceFargroveLog"), std::string::npos) << text;
  EXPECT_NE(text.find("placement_mode: kIndexedRows"), std::string::npos) << text;

  tesselo::ClientConfig parsed;
  ASSERT_TRUE(ParseRecordText(text, &parsed));
  EXPECT_TRUE(MessageDifferencer::Equals(config, parsed));
  // Compares the encoded bytes as well, which also covers the order of repeated elements and the
  // presence of each field.
  EXPECT_EQ(Encode(parsed), Encode(config));

  const std::string line = RecordToShortText(config);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // The target still holds the first result. The comparison below passes only if parsing replaces
  // old content, since merging would give two log_sampling entries where the sample has one.
  ASSERT_TRUE(ParseRecordText(line, &parsed));
  EXPECT_TRUE(MessageDifferencer::Equals(config, parsed));
}

TEST(ServiceRecordTest, HandWrittenTextForm) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The text form is stricter than the wire form: an unlisted enum name such as kLogSometimes is
  // refused, whereas an unlisted number in binary input is kept. The second row is used again
  // after the loop by its index, so rows must not be put before it.
  const Case cases[] = {
      {"cookie: \"c\" renderer_config { multisample_level: 4 }", true},
      {"cookie: \"c\"\nlog_sampling { percent: 30 search_events: kLogNothing }\n"
       "log_sampling { percent: 20 client_events: kLogAnonymized }\n",
       true},
      {"duration_seconds: 60", false},            // no cookie
      {"cookie: \"c\" no_such_field: 1", false},  // unknown field name
      {"cookie: \"c\" log_sampling { search_events: kLogSometimes }", false},
      {"cookie: \"c\" renderer_config {", false},  // unbalanced
      {"cookie: c", false},                        // unquoted text
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tesselo::ClientConfig config;
    EXPECT_EQ(ParseRecordText(c.text, &config), c.ok);
  }
  tesselo::ClientConfig config;
  ASSERT_TRUE(ParseRecordText(cases[1].text, &config));
  // Writing log_sampling twice adds two elements instead of overwriting the first.
  ASSERT_EQ(config.log_sampling_size(), 2);
  EXPECT_EQ(config.log_sampling(1).client_events(), tesselo::kLogAnonymized);
  // The elements are independent: search_events was given in the first block only, and the second
  // does not take it over.
  EXPECT_FALSE(config.log_sampling(1).has_search_events());
  EXPECT_EQ(config.renderer_config().video_resolution_factor(), 0.3f);
}

}  // namespace
}  // namespace tesselo
