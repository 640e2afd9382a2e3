// Exact bytes of small records, encoded by hand, and their round trips; the
// schema compiler's own encoder serves as a second witness.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <google/protobuf/util/message_differencer.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/proto/service_schema.h"
#include "proto/proto_test_util.h"
#include "support/temp_dir.h"

namespace tesselo {
namespace {

using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;
using test::Bytes;
using test::Encode;
using test::Hex;

// One row of the table: a factory for a record and the bytes it must encode to, written as spaced
// hex that Bytes() turns into octets. An empty string stands for a record that encodes to nothing.
struct ByteCase {
  const char* name;
  std::function<std::unique_ptr<Message>()> build;
  const char* bytes;
};

// Wraps a typed fill function into a factory that returns plain Message pointers, so records of
// different types fit in one table. T has to be named at the call, since it cannot be deduced from
// a lambda. The closure keeps its own copy of fill, and each call makes a fresh record.
template <typename T>
std::function<std::unique_ptr<Message>()> Build(std::function<void(T*)> fill) {
  return [fill] {
    auto message = std::make_unique<T>();
    fill(message.get());
    return message;
  };
}

// The table that drives the encoding, decoding and protoc tests alike, so a row added here is
// checked in all three ways.
const std::vector<ByteCase>& ByteCases() {
  // Built on the first call and deliberately not deleted, so no destructor runs at exit.
  static const auto* cases = new std::vector<ByteCase>{
      {"client info with empty cookie",
       Build<ClientInfo>([](ClientInfo* m) { m->set_config_cookie(""); }), "1A 00"},
      {"negative time-zone offset takes ten bytes", Build<ClientInfo>([](ClientInfo* m) {
         // Tag 50 is field 10 as a varint. A negative int32 is sign-extended to 64 bits first, and
         // at 7 bits a byte that needs ten bytes: -300 ends in FED4, whose low 7 bits give D4, the
         // next 7 give FD, then seven FF and a last 01 for the top bit.
         m->set_config_cookie("");
         m->set_tz_offset_minutes(-300);
       }),
       "1A 00 50 D4 FD FF FF FF FF FF FF FF 01"},
      {"log with client info only", Build<UserActivityLog>([](UserActivityLog* m) {
         // The mutable_ call alone makes the submessage present. The outer 0A 03 is field 1 with
         // three bytes of content, and 1A 01 63 inside it is field 3 holding "c".
         m->mutable_client_info()->set_config_cookie("c");
       }),
       "0A 03 1A 01 63"},
      {"field 32 is written before field 33", Build<UserActivityLog>([](UserActivityLog* m) {
         // Set in the opposite order to the bytes, because the encoder goes by field number. From
         // field 16 on a tag takes two bytes: 32 * 8 + 2 = 258 gives 82 02, and 33 * 8 + 2 = 266
         // gives 8A 02.
         m->mutable_session_info()->set_session_id("x");
         m->add_section_layout_events()->set_section_id("s");
       }),
       "82 02 03 12 01 73 8A 02 03 0A 01 78"},
      {"service annotations written even at their defaults",
       Build<UserActivityLog>([](UserActivityLog* m) {
         // These fields track presence, so setting one to zero or to an empty string still puts it
         // on the wire. Their tags A0 06 and AA 06 are 800 and 810, which are fields 100 and 101.
         m->set_received_timestamp(0);
         m->set_ip_address("");
       }),
       "A0 06 00 AA 06 00"},
      {"empty install event",
       Build<UserActivityLog_VistramaInstallEvent>([](UserActivityLog_VistramaInstallEvent*) {}),
       ""},
      {"update notice",
       Build<UserActivityLog_VistramaInstallEvent>([](UserActivityLog_VistramaInstallEvent* m) {
         m->set_install_mode(UserActivityLog_VistramaInstallEvent::kUpdateInstall);
       }),
       "08 02"},
      {"launch without a page",
       Build<UserActivityLog_VistramaLaunchEvent>([](UserActivityLog_VistramaLaunchEvent* m) {
         m->set_page_uri("");
         m->set_page_enabled(false);
       }),
       "1A 00 20 00"},
      {"login event", Build<UserActivityLog_LoginEvent>([](UserActivityLog_LoginEvent* m) {
         // 300 does not fit in 7 bits: its low 7 bits, 2C, get the continuation bit and become AC,
         // and 300 >> 7 leaves 02.
         m->set_timestamp(300);
         m->set_user("ann");
         m->set_type(UserActivityLog_LoginEvent::kLoginEventLogout);
       }),
       "08 AC 02 12 03 61 6E 6E 18 02"},
      {"sent message with two references",
       Build<UserActivityLog_SendMessageEvent>([](UserActivityLog_SendMessageEvent* m) {
         m->set_msg_id(0);
         m->set_msg_length(5);
         m->set_num_recipients(2);
         m->set_num_attachments(2);
         // The references are not packed: each has its own tag 30. A packed field would use tag 32
         // and one length for both, 32 02 03 07, and would fail here.
         m->add_id_refs(3);
         m->add_id_refs(7);
       }),
       "10 00 18 05 20 02 28 02 30 03 30 07"},
      {"negative message number takes ten bytes",
       Build<UserActivityLog_SendMessageEvent>(
           [](UserActivityLog_SendMessageEvent* m) { m->set_msg_id(-1); }),
       "10 FF FF FF FF FF FF FF FF FF 01"},
      {"menu selection without location",
       Build<UserActivityLog_MenuSelectionEvent>([](UserActivityLog_MenuSelectionEvent* m) {
         m->set_menu("Search");
         m->set_item("abc");
         m->set_menu_location("Search");
       }),
       "1A 06 53 65 61 72 63 68 22 03 61 62 63 2A 06 53 65 61 72 63 68"},
      {"service monitoring with zero counters",
       Build<UserActivityLog_ServiceMonitoringEvent>([](UserActivityLog_ServiceMonitoringEvent* m) {
         // The counters set to zero must appear, while a field never set must not: the tags go
         // from 30 straight to 40, with no field 7 between them. The latency 250 needs two bytes,
         // FA 01.
         m->set_service_name(tesselo::kServiceFargroveAds);
         m->set_num_success_responses(1);
         m->set_num_timeouts(0);
         m->set_num_error_responses(0);
         m->set_avg_success_latency_milliseconds(250);
         m->set_num_no_network_failures(0);
         m->set_avg_success_queued_milliseconds(0);
       }),
       "08 02 10 01 18 00 20 00 28 FA 01 30 00 40 00"},
      {"sharing event with its required fields",
       Build<UserActivityLog_SocialPeerframeEvent>([](UserActivityLog_SocialPeerframeEvent* m) {
         m->set_event_id("e");
         m->set_sharing_service("s");
       }),
       "1A 01 65 2A 01 73"},
      {"session identity as raw octets",
       Build<UserActivityLog_SessionEvent>([](UserActivityLog_SessionEvent* m) {
         // The identity starts with a zero octet, so it has to travel as a std::string with a
         // length; a C string would end at once. The length byte 10 is hex for 16.
         m->set_id(Bytes("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"));
         m->set_start_session_count(1);
         m->set_end_session_count(0);
       }),
       "0A 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 01 18 00"},
      {"script event",
       Build<UserActivityLog_JavaScriptStatsEvent>([](UserActivityLog_JavaScriptStatsEvent* m) {
         m->set_message_name("a");
         m->set_text_protobuf("b");
       }),
       "0A 01 61 12 01 62"},
      {"browser process",
       Build<UserActivityLog_BrowserProcessEvent>([](UserActivityLog_BrowserProcessEvent* m) {
         m->set_timestamp(300);
         m->set_session_duration_milliseconds(120);
       }),
       "08 AC 02 10 78"},
      {"repeat usage",
       Build<UserActivityLog_RepeatUsageStatusEvent>([](UserActivityLog_RepeatUsageStatusEvent* m) {
         m->set_feature_name(UserActivityLog_RepeatUsageStatusEvent::kFeatureSendMessage);
         m->set_num_uses(3);
       }),
       "08 0B 20 03"},
      {"install response", Build<UserActivityLogResponse>([](UserActivityLogResponse* m) {
         m->mutable_install_response()->set_partner_id("abc");
       }),
       "0A 05 0A 03 61 62 63"},
      {"install response with search provider",
       Build<UserActivityLogResponse>([](UserActivityLogResponse* m) {
         // The outer length 0B covers all three strings with their tags and lengths: 5 + 3 + 3 =
         // 11 bytes.
         auto* response = m->mutable_install_response();
         response->set_partner_id("abc");
         response->set_opensearch_url("x");
         response->set_provider_name("y");
       }),
       "0A 0B 0A 03 61 62 63 12 01 78 1A 01 79"},
      {"install response present but empty",
       Build<UserActivityLogResponse>(
           [](UserActivityLogResponse* m) { m->mutable_install_response(); }),
       "0A 00"},
      {"configuration request with client info only",
       Build<ClientConfigRequest>(
           [](ClientConfigRequest* m) { m->mutable_client_info()->set_config_cookie("c"); }),
       "0A 03 1A 01 63"},
      {"feed start always carries both flags",
       Build<tesselo::UserActivityLog_StartFeedEvent>(
           [](tesselo::UserActivityLog_StartFeedEvent* m) {
             m->set_timestamp(1);
             m->set_is_layout_override(false);
             m->set_is_forced_redirect(false);
           }),
       "08 01 28 00 30 00"},
      {"configuration request as the client sends it",
       Build<ClientConfigRequest>([](ClientConfigRequest* m) {
         // The empty cookie still costs two bytes, 1A 00, so the client info has length 2 rather
         // than 0.
         m->mutable_client_info()->set_config_cookie("");
         m->set_is_upgrade_or_install(false);
       }),
       "0A 02 1A 00 10 00"},
      {"configuration request with partner provider",
       Build<ClientConfigRequest>([](ClientConfigRequest* m) {
         // The nested length 09 is three bytes for the url and two for each of the flags and the
         // type. Adding a field to the partner record changes this length as well as the content.
         m->mutable_client_info()->set_config_cookie("c");
         auto* partner = m->mutable_current_download_partner_config();
         partner->set_url("u");
         partner->set_is_download_partner(true);
         partner->set_type(tesselo::ClientConfig_SearchProviderConfig::kTypeOpensearch);
         partner->set_is_default_provider(true);
       }),
       "0A 03 1A 01 63 1A 09 12 01 75 28 01 30 02 38 01"},
      {"configuration record with cookie only",
       Build<ClientConfig>([](ClientConfig* m) { m->set_cookie("k"); }), "1A 01 6B"},
      {"duration written when set to its default", Build<ClientConfig>([](ClientConfig* m) {
         // 86400 splits into the 7-bit groups 0, 23 and 5 in hex, lowest first, which gives 80 A3
         // 05. Presence decides whether it is written, not a comparison with the default.
         m->set_duration_seconds(86400);
         m->set_cookie("");
       }),
       "10 80 A3 05 1A 00"},
      {"sidebar entry with both display kinds",
       Build<tesselo::ClientConfig_SidebarConfig>([](tesselo::ClientConfig_SidebarConfig* m) {
         m->set_type(tesselo::ClientConfig_SidebarConfig::kTypeBrowser);
         m->set_display_type(tesselo::ClientConfig_SidebarConfig::kTypeRoomcanvas);
       }),
       "68 01 70 02"},
      {"wall ads", Build<AdsRequest_WallAds>([](AdsRequest_WallAds* m) {
         m->set_num_ads_requested(6);
         m->set_feed_uri("abc");
         m->set_num_rows(3);
         m->set_starting_phase(1);
       }),
       "08 06 12 03 61 62 63 20 03 28 01"},
      {"ads request", Build<AdsRequest>([](AdsRequest* m) {
         m->mutable_client_info()->set_config_cookie("c");
         m->mutable_wall_ads()->set_num_ads_requested(3);
       }),
       "0A 03 1A 01 63 1A 02 08 03"},
      {"ads request with continuation", Build<AdsRequest>([](AdsRequest* m) {
         // The same fields set in a scrambled order; client info must still come out first and the
         // wall ads last.
         m->mutable_wall_ads()->set_num_ads_requested(3);
         m->set_continuation_token("t");
         m->mutable_client_info()->set_config_cookie("c");
       }),
       "0A 03 1A 01 63 12 01 74 1A 02 08 03"},
      {"wall ads with a placement copied without percent",
       Build<AdsRequest_WallAds>([](AdsRequest_WallAds* m) {
         // CopyFrom brings over every field that is set, percent included. Clearing percent
         // afterwards drops its presence, not just its value, so the placement shrinks to the four
         // bytes 10 01 18 04.
         ClientConfig_FeedConfig_AdPlacement configured;
         configured.set_percent(50);
         configured.set_placement_mode(ClientConfig_FeedConfig_AdPlacement::kAllRows);
         configured.set_column_spacing(4);
         m->set_num_ads_requested(6);
         m->set_num_rows(3);
         m->set_starting_phase(0);
         m->mutable_ad_placement()->CopyFrom(configured);
         m->mutable_ad_placement()->clear_percent();
       }),
       "08 06 20 03 28 00 32 04 10 01 18 04"},
      {"keywords one tag each", Build<AdsRequest_WallAds>([](AdsRequest_WallAds* m) {
         m->add_keywords("a");
         m->add_keywords("b");
       }),
       "1A 01 61 1A 01 62"},
      {"placement rows one tag each",
       Build<ClientConfig_FeedConfig_AdPlacement>([](ClientConfig_FeedConfig_AdPlacement* m) {
         // Repeated numbers are written one by one with tag 20. Row 0 is an element like the
         // others and must not be left out for being zero.
         m->set_placement_mode(ClientConfig_FeedConfig_AdPlacement::kIndexedRows);
         m->add_rows(0);
         m->add_rows(2);
       }),
       "10 03 20 00 20 02"},
      {"float and 32-bit layout", Build<ClientConfig>([](ClientConfig* m) {
         // Wire type 5 holds four bytes, low byte first, so 0.5f, which is 3F000000, becomes 00 00
         // 00 3F. The tag 1D is 3 * 8 + 5, and the outer length 05 counts the tag and the value.
         m->set_cookie("");
         m->mutable_renderer_config()->set_video_resolution_factor(0.5f);
       }),
       "1A 00 6A 05 1D 00 00 00 3F"},
  };
  return *cases;
}

// Compares hex text rather than raw strings, so that a failure prints readable bytes. The size is
// checked as well because ByteSizeLong computes it apart from the encoded string.
TEST(ServiceWireTest, HandBuiltRecordsEncodeToTheExpectedBytes) {
  for (const ByteCase& c : ByteCases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Message> message = c.build();
    const std::string expected = Bytes(c.bytes);
    EXPECT_EQ(Hex(Encode(*message)), Hex(expected));
    EXPECT_EQ(message->ByteSizeLong(), expected.size());
  }
}

// The reverse direction: the expected bytes are parsed, compared with the built record field by
// field, then encoded again.
TEST(ServiceWireTest, ExpectedBytesDecodeBackToTheSameRecord) {
  for (const ByteCase& c : ByteCases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Message> original = c.build();
    // New() makes an empty record of the same concrete type, which the caller owns; the table only
    // knows the records as Message.
    std::unique_ptr<Message> decoded(original->New());
    const std::string bytes = Bytes(c.bytes);
    // The partial form accepts a record whose required fields are missing, so a row may leave them
    // out and still be compared.
    ASSERT_TRUE(decoded->ParsePartialFromString(bytes));
    // Equals tells a field set to its default from one that is not set, so a lost presence bit
    // counts as a difference.
    EXPECT_TRUE(MessageDifferencer::Equals(*original, *decoded))
        << RecordToText(*original) << "---\n"
        << RecordToText(*decoded);
    EXPECT_EQ(Hex(Encode(*decoded)), Hex(bytes));
    // Fields the schema does not know are kept aside and written back on encoding, so equal bytes
    // alone would not prove that each field was understood.
    EXPECT_TRUE(decoded->GetReflection()->GetUnknownFields(*decoded).empty());
  }
}

// One response object is reused for all the inputs, so each successful parse must also clear what
// the previous one left.
TEST(ServiceWireTest, DecodedResponseYieldsThePartnerId) {
  UserActivityLogResponse response;
  ASSERT_TRUE(ParseRecord(Bytes("0A 05 0A 03 61 62 63"), &response));
  EXPECT_EQ(response.install_response().partner_id(), "abc");

  // A submessage of length zero is present, and its partner id reads as the empty default.
  ASSERT_TRUE(ParseRecord(Bytes("0A 00"), &response));
  EXPECT_TRUE(response.has_install_response());
  EXPECT_EQ(response.install_response().partner_id(), "");

  // No bytes at all is a valid record with nothing set. Reading through the absent submessage
  // yields defaults and does not create it.
  ASSERT_TRUE(ParseRecord("", &response));
  EXPECT_FALSE(response.has_install_response());
  EXPECT_EQ(response.install_response().partner_id(), "");

  // Truncated input: the outer length promises five bytes and three follow.
  EXPECT_FALSE(ParseRecord(Bytes("0A 05 0A 03 61"), &response));
}

// The schema compiler, run on the schema file, encodes the text form of each
// record to the same bytes.
class ProtocOracleTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a directory.
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
  }

  // Bytes that protoc produces for `text` as type `type`; false if it failed.
  bool EncodeWithProtoc(const std::string& type, const std::string& text, std::string* out) {
    // Both file names are fixed, so each call overwrites the files of the one before; calls must
    // not overlap within a fixture.
    const std::filesystem::path in = dir_ / "in.txt";
    const std::filesystem::path result = dir_ / "out.bin";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // protoc opens it.
    std::ofstream(in, std::ios::binary) << text;
    // The quotes keep paths with spaces in one piece. The type needs none, as a full protobuf name
    // has only letters, digits, underscores and dots. The schema file is looked up in the -I
    // directory.
    const std::string command = std::string("'") + VISTRAMA_PROTOC + "' -I'" + VISTRAMA_PROTO_DIR +
                                "' --encode=" + type + " FargroveInterface.proto < '" +
                                in.string() + "' > '" + result.string() + "'";
    // On failure the output string is left untouched. Only standard output is redirected, so
    // protoc's own error text still reaches the test log.
    if (std::system(command.c_str()) != 0) return false;
    std::ifstream file(result, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    *out = bytes.str();
    return true;
  }

  testing_support::ScopedTempDir temp_{"vistrama_proto_oracle"};
  std::filesystem::path dir_;
};

// Starts protoc once per row. The full name, package included, selects the type, and the text form
// carries the content, so neither side sees the other's bytes.
TEST_F(ProtocOracleTest, CompilerEncodesTheSameBytes) {
  for (const ByteCase& c : ByteCases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Message> message = c.build();
    std::string bytes;
    ASSERT_TRUE(
        EncodeWithProtoc(message->GetDescriptor()->full_name(), RecordToText(*message), &bytes));
    EXPECT_EQ(Hex(bytes), Hex(Bytes(c.bytes)));
  }
}

}  // namespace
}  // namespace tesselo
