// Hostile bytes: truncations, random strings and bit flips fed to the parser of
// every top-level record end in a clean result, never a crash; whatever
// parses re-encodes stably.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/proto/service_schema.h"
#include "proto/proto_test_util.h"

namespace tesselo {
namespace {

using google::protobuf::Message;
using test::Encode;

// A well-filled record of each top-level type, so truncations and flips reach
// nested records, repeated fields, floats and long varints.
std::vector<std::unique_ptr<Message>> Samples() {
  std::vector<std::unique_ptr<Message>> samples;

  auto info = std::make_unique<tesselo::ClientInfo>();
  info->set_instance_id("6f1c0a7e-0000-4000-8000-000000000001");
  info->set_config_cookie("cookie");
  info->set_renderer(tesselo::ClientInfo::kRendererOpenGl);
  info->set_tz_offset_minutes(-300);
  // Needs 41 bits, which makes six bytes as a varint, so truncation can cut inside the number at
  // several places.
  info->set_install_timestamp(1700000000000);
  info->mutable_system_arch_info()->set_cpu_arch(tesselo::ClientInfo::kCpuArchX64);
  auto* renderer = info->mutable_renderer_info();
  renderer->set_renderer_version("4.5 Mesa");
  renderer->set_num_displays(1);
  auto* display = renderer->add_display_info();
  display->set_screen_width_pixels(1280);
  display->set_screen_height_pixels(800);
  auto* perf = renderer->mutable_perf_info_no_flash();
  perf->set_average_frame_ms(16.5f);
  perf->set_histogram_min_bucket(17);
  perf->set_histogram_max_bucket(50);
  // Seven values, 0 to 18 in steps of 3, fill a repeated field inside a record nested two levels
  // deep.
  for (int i = 0; i < 7; ++i) perf->add_histogram_buckets(i * 3);
  info->mutable_preferences_info()->set_wall_tilt(0.25f);

  auto log = std::make_unique<tesselo::UserActivityLog>();
  log->mutable_client_info()->CopyFrom(*info);
  log->mutable_install_event()->set_install_mode(
      tesselo::UserActivityLog_VistramaInstallEvent::kUpdateInstall);
  auto* start = log->add_start_feed_events();
  start->set_timestamp(1700000000001);
  start->set_feed_uri("https://example.invalid/feed");
  start->set_is_forced_redirect(true);
  auto* item = log->add_item_events();
  item->set_id_ref(3);
  item->set_type(tesselo::UserActivityLog_ItemEvent::kItemStar);
  log->add_send_message_events()->add_id_refs(-1);
  log->mutable_session_event()->set_id(std::string(16, '\x7f'));
  log->mutable_session_info()->set_session_id("s");
  auto* share = log->add_social_peerframe_events();
  share->set_event_id("e");
  share->set_sharing_service("x");
  log->set_received_timestamp(5);
  log->set_ip_address("127.0.0.1");

  auto response = std::make_unique<tesselo::UserActivityLogResponse>();
  response->mutable_install_response()->set_partner_id("partner00001");

  auto config = std::make_unique<tesselo::ClientConfig>();
  config->set_cookie("c");
  config->set_duration_seconds(600);
  config->add_log_sampling()->set_percent(30);
  auto* feed = config->add_feed_config();
  feed->set_feed_uri_regex(".*");
  auto* placement = feed->add_ad_placement();
  placement->set_placement_mode(tesselo::ClientConfig_FeedConfig_AdPlacement::kIndexedRows);
  placement->add_rows(1);
  placement->add_rows(2);
  config->add_sidebar_config()->set_name("Places");
  config->mutable_renderer_config()->set_video_resolution_factor(0.5f);

  auto request = std::make_unique<tesselo::ClientConfigRequest>();
  request->mutable_client_info()->CopyFrom(*info);
  request->set_is_upgrade_or_install(true);
  request->mutable_current_download_partner_config()->set_name("p");

  auto package = std::make_unique<tesselo::ClientConfigPackage>();
  package->add_client_config()->CopyFrom(*config);
  auto* entry = package->add_version_update_map();
  entry->set_os(tesselo::ClientInfo::kSystemLinux);
  entry->mutable_update_info()->set_new_version("1.2.3.4");

  auto ads = std::make_unique<tesselo::AdsRequest>();
  ads->mutable_client_info()->set_config_cookie("c");
  ads->mutable_wall_ads()->set_num_ads_requested(6);
  // `placement` points into the record owned by `config`, so `config` has to stay alive until this
  // copy is made.
  ads->mutable_wall_ads()->mutable_ad_placement()->CopyFrom(*placement);

  // The moves come after the last CopyFrom. A moved unique_ptr is null, so handing over `info` or
  // `config` earlier would make the copies above dereference null.
  samples.push_back(std::move(info));
  samples.push_back(std::move(log));
  samples.push_back(std::move(response));
  samples.push_back(std::move(config));
  samples.push_back(std::move(request));
  samples.push_back(std::move(package));
  samples.push_back(std::move(ads));
  return samples;
}

// Parses `bytes` both ways; when the partial parse succeeds, re-encoding and
// parsing again gives the same bytes.
void Feed(const Message& prototype, const std::string& bytes) {
  // New() makes an empty record of the prototype's own type, which lets one function serve all the
  // samples; the caller owns the result.
  std::unique_ptr<Message> record(prototype.New());
  const bool checked = ParseRecord(bytes, record.get());
  record->Clear();
  const bool partial = record->ParsePartialFromString(bytes);
  // The implication runs one way. Bytes that lack a required field may pass the partial parse and
  // fail the checked one, but nothing may pass the checked parse alone.
  if (checked) {
    EXPECT_TRUE(partial);
  }
  // A refusal is a valid outcome for hostile bytes, so there is nothing further to compare.
  if (!partial) return;
  // The first encoding is not compared with the input, because the same record can be written in
  // several ways, for instance with overlong varints or another field order. What must hold is
  // that encoding, parsing and encoding again changes nothing.
  const std::string once = Encode(*record);
  std::unique_ptr<Message> again(prototype.New());
  ASSERT_TRUE(again->ParsePartialFromString(once));
  EXPECT_EQ(Encode(*again), once);
}

TEST(ServiceFuzzTest, TruncatedRecordsFailCleanly) {
  for (const auto& sample : Samples()) {
    SCOPED_TRACE(sample->GetDescriptor()->full_name());
    // A sample without a required field would be refused for that reason alone, and the failures
    // expected below would prove nothing about truncation.
    ASSERT_TRUE(sample->IsInitialized());
    const std::string whole = Encode(*sample);
    std::unique_ptr<Message> record(sample->New());
    ASSERT_TRUE(ParseRecord(whole, record.get()));
    // Lengths run from 0 to one less than the whole, so the empty string is tried too. A cut that
    // falls between two fields can leave a valid record, which is why Feed is used here and no
    // failure is demanded.
    for (size_t length = 0; length < whole.size(); ++length) {
      Feed(*sample, whole.substr(0, length));
    }
    // Cutting inside the first field's length or payload always fails.
    EXPECT_FALSE(ParseRecord(whole.substr(0, whole.size() - 1), record.get()));
  }
}

TEST(ServiceFuzzTest, RandomAndCorruptedBytesFailCleanly) {
  // A fixed seed gives the same sequence in each run, so a failure can be repeated. The generator
  // is shared by the samples, so adding a sample or a round changes the bytes that later ones
  // receive.
  std::mt19937 random(20261216);
  for (const auto& sample : Samples()) {
    SCOPED_TRACE(sample->GetDescriptor()->full_name());
    const std::string whole = Encode(*sample);
    for (int round = 0; round < 300; ++round) {
      // Lengths range from 0 to 63, so empty input occurs as well.
      std::string noise(random() % 64, '\0');
      for (char& c : noise) c = static_cast<char>(random());
      Feed(*sample, noise);

      std::string flipped = whole;
      // One to three flips of a single bit each. Two may hit the same bit and cancel out, leaving
      // the sample intact, so a successful parse is no error here.
      for (int flips = 1 + random() % 3; flips > 0; --flips) {
        // The modulo needs a string that is not empty, which holds because each sample has fields
        // set.
        flipped[random() % flipped.size()] ^= static_cast<char>(1 << (random() % 8));
      }
      Feed(*sample, flipped);
    }
  }
}

TEST(ServiceFuzzTest, AbsurdLengthsAndDeepNestingFailCleanly) {
  const std::string cases[] = {
      test::Bytes("0A FF FF FF FF 0F"),                    // length near 4 GiB
      test::Bytes("0A FF FF FF FF FF FF FF FF FF 01"),     // length beyond 64 bits
      test::Bytes("08 FF FF FF FF FF FF FF FF FF FF 01"),  // eleven-byte varint
      test::Bytes("0B 14"),                                // group ended by another number
      test::Bytes("9B 06"),                                // group never ended
      test::Bytes("0F"),                                   // invalid wire type
      test::Bytes("00 00"),                                // field number 0
  };
  // Unknown groups nested far deeper than the parser's recursion limit.
  std::string deep;
  // The tag 9B 06 decodes to 27 + 6 * 128 = 795, which is 99 * 8 + 3: field 99, start of group. 9C
  // 06 is 796, the end of the same group. Starts and ends are balanced, so the depth is the one
  // thing wrong with this input; protobuf's default limit is 100.
  for (int i = 0; i < 5000; ++i) deep += test::Bytes("9B 06");
  for (int i = 0; i < 5000; ++i) deep += test::Bytes("9C 06");
  for (const auto& sample : Samples()) {
    SCOPED_TRACE(sample->GetDescriptor()->full_name());
    // The same bytes go to each record type, whether or not it declares the field numbers they
    // use: a broken encoding has to be refused in unknown fields too.
    for (const std::string& bytes : cases) {
      // A fresh record for each case keeps anything left by a failed parse out of the next one.
      std::unique_ptr<Message> record(sample->New());
      EXPECT_FALSE(ParseRecord(bytes, record.get())) << test::Hex(bytes);
      Feed(*sample, bytes);
    }
    std::unique_ptr<Message> record(sample->New());
    EXPECT_FALSE(ParseRecord(deep, record.get()));
  }
}

}  // namespace
}  // namespace tesselo
