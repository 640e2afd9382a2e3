// Session ids and the names of a session's objects.
#include "host/flashbridge/ipc/ipc_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "host/flashbridge/ipc/helper_session_id.h"

namespace tesselo {
namespace {

// Each generated id goes value, text, value again, so the decimal form is checked in both
// directions. The set drops equal values, which is why its size after the loop tells whether two
// draws met.
TEST(HelperSessionIdTest, IdsAreRandomAndTheirTextIsPlainDecimal) {
  std::set<uint64_t> values;
  for (int i = 0; i < 16; ++i) {
    const std::optional<HelperSessionId> id = HelperSessionId::Generate();
    // ASSERT rather than EXPECT: it leaves the test before an empty optional is dereferenced
    // below.
    ASSERT_TRUE(id.has_value());
    values.insert(id->value());
    const std::string text = id->Text();
    EXPECT_EQ(text, std::to_string(id->value()));
    // FromText returns an optional too, so a refused text is empty and fails against the engaged
    // id.
    EXPECT_EQ(HelperSessionId::FromText(text), id);
  }
  // 64 random bits: sixteen draws never meet.
  EXPECT_EQ(values.size(), 16u);
  // The two ends of the range are built directly, since a random draw would practically never
  // reach them: one digit for 0, twenty for the largest value.
  EXPECT_EQ(HelperSessionId(0).Text(), "0");
  EXPECT_EQ(HelperSessionId(UINT64_MAX).Text(), "18446744073709551615");
}

// Two checks of different strictness run over the same texts. FromText takes only what Text could
// have written, so the number must fit 64 bits and have no leading zeros. IsValidSessionText looks
// at the form alone: "007" and 18446744073709551616 pass it though neither is an id, while empty,
// signed, spaced or 21-digit texts fail both.
TEST(HelperSessionIdTest, OnlyTheExactTextOfAnIdReadsBack) {
  const struct {
    const char* text;
    bool id;
    bool valid_session_text;
  } kCases[] = {
      {"0", true, true},
      {"12345", true, true},
      {"18446744073709551615", true, true},
      {"18446744073709551616", false, true},  // one past 64 bits
      {"007", false, true},                   // a helper may still be given it
      {"", false, false},
      {"-1", false, false},
      {"12a", false, false},
      {" 1", false, false},
      {"123456789012345678901", false, false},  // 21 digits
  };
  for (const auto& c : kCases) {
    // Names the row in a failure message, since the EXPECT lines let the loop run on.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HelperSessionId::FromText(c.text).has_value(), c.id);
    EXPECT_EQ(IsValidSessionText(c.text), c.valid_session_text);
  }
}

// The expected names are written out in full because separate processes find the same object by
// its name alone; a changed base would otherwise go unnoticed here.
TEST(IpcNamesTest, SessionObjectsAreBaseDashSession) {
  const struct {
    SessionObject object;
    const char* name;
  } kCases[] = {
      {SessionObject::kBridge2HelperQueue, "Bridge2HelperMessageQueue-12345"},
      {SessionObject::kHelper2BridgeQueue, "Helper2BridgeMessageQueue-12345"},
      {SessionObject::kWakeupHelperMutex, "WakeupHelperMutex-12345"},
      {SessionObject::kWakeupBridgeMutex, "WakeupBridgeMutex-12345"},
      {SessionObject::kWakeupHelperCondition, "WakeupHelperCondition-12345"},
      {SessionObject::kWakeupBridgeCondition, "WakeupBridgeCondition-12345"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SessionObjectName(c.object, "12345")->view(), c.name);
    // Session 0 gives names ending in a dash and the digit 0.
    const std::string zero(SessionObjectName(c.object, "0")->view());
    // "Bridge2HelperMessageQueue-0" has 27 characters, so the substring starts at 25 and leaves
    // "-0".
    EXPECT_EQ(zero.substr(zero.size() - 2), "-0");
    // A helper's text is used as it is.
    const std::string padded(SessionObjectName(c.object, "007")->view());
    // The zeros must survive: reading the text as a number and printing it again would give "-7"
    // and name a different object.
    EXPECT_EQ(padded.substr(padded.size() - 4), "-007");
    EXPECT_FALSE(SessionObjectName(c.object, "").has_value());
    // A session text that isn't all digits gives no name at all, so a slash can't get into one.
    EXPECT_FALSE(SessionObjectName(c.object, "1/2").has_value());
  }
}

TEST(IpcNamesTest, InstanceObjectsCarryTheSessionAndTheSignedId) {
  EXPECT_EQ(InstanceObjectName(InstanceObject::kSharedSegmentBmp, "5", 7)->view(),
            "SharedSegmentBmp-5-7");
  // The first of the two dashes is the separator and the second is the minus sign of -7.
  EXPECT_EQ(InstanceObjectName(InstanceObject::kSharedBufferBmp, "5", -7)->view(),
            "SharedBufferBmp-5--7");
  EXPECT_EQ(InstanceObjectName(InstanceObject::kFrameReadySemaphore, "0", 0)->view(),
            "FrameReadySemaphore-0-0");
  EXPECT_EQ(InstanceObjectName(InstanceObject::kFrameNeededSemaphore, "1", 2)->view(),
            "FrameNeededSemaphore-1-2");
  EXPECT_EQ(InstanceObjectName(InstanceObject::kSharedSegmentHttpInfo, "1", 2)->view(),
            "SharedSegmentHttpInfo-1-2");
  EXPECT_EQ(InstanceObjectName(InstanceObject::kSharedBufferHttpInfo, "1", 2)->view(),
            "SharedBufferHttpInfo-1-2");
  EXPECT_EQ(InstanceObjectName(InstanceObject::kSharedSegmentHttpData, "1", 2)->view(),
            "SharedSegmentHttpData-1-2");
  EXPECT_EQ(InstanceObjectName(InstanceObject::kSharedBufferHttpData, "1", 2)->view(),
            "SharedBufferHttpData-1-2");
  // The stream semaphores extend the buffer's complete name, with no separator before the suffix.
  EXPECT_EQ(StreamSemaphoreName("SharedBufferHttpData-1-2", StreamSemaphore::kPush)->view(),
            "SharedBufferHttpData-1-2PushSemaphore");
  EXPECT_EQ(StreamSemaphoreName("SharedBufferHttpData-1-2", StreamSemaphore::kPull)->view(),
            "SharedBufferHttpData-1-2PullSemaphore");
}

// The longest name a session forms fits; one character more is refused, not
// cut.
TEST(IpcNamesTest, NamesFitTheLongestAndRefuseLonger) {
  // The largest 64-bit id has 20 digits, and INT_MIN prints as 11 characters with its sign.
  const std::string longest_session = "18446744073709551615";
  const auto object =
      InstanceObjectName(InstanceObject::kSharedBufferHttpData, longest_session, INT_MIN);
  ASSERT_TRUE(object.has_value());
  const auto semaphore = StreamSemaphoreName(object->view(), StreamSemaphore::kPull);
  ASSERT_TRUE(semaphore.has_value());
  // 20 for the base, 1 for a dash, 20 for the session, 1 for a dash, 11 for the instance and 13
  // for "PullSemaphore" make 66.
  EXPECT_EQ(semaphore->size(), 66u);
  EXPECT_EQ(semaphore->view(),
            "SharedBufferHttpData-18446744073709551615--2147483648PullSemaphore");
  // Measured up to the terminator, so the C string must be as long as the view.
  EXPECT_EQ(std::string(semaphore->c_str()).size(), 66u);

  EXPECT_TRUE(IpcName::Make(std::string(66, 'n')).has_value());
  EXPECT_FALSE(IpcName::Make(std::string(67, 'n')).has_value());
  // 54 characters plus the 13 of "PushSemaphore" make 67, one over the limit, though the 54 alone
  // would fit.
  EXPECT_FALSE(StreamSemaphoreName(std::string(54, 'n'), StreamSemaphore::kPush).has_value());
  EXPECT_FALSE(IpcName::Make("").has_value());
  // The explicit length keeps the null character inside the string. Such a name is refused, as
  // c_str() would end at "a" and differ from the view.
  EXPECT_FALSE(IpcName::Make(std::string("a\0b", 3)).has_value());
}

// Only entries of the session formats are taken as a session's objects, the
// mutexes and semaphores only as "sem." entries.
TEST(IpcNamesTest, KnownSystemObjectsAreRecognisedExactly) {
  const struct {
    const char* entry;
    // Also decides whether the row expects a parse at all.
    const char* session;  // null: not a known object
    bool semaphore;
  } kCases[] = {
      {"Bridge2HelperMessageQueue-123", "123", false},
      {"Helper2BridgeMessageQueue-123", "123", false},
      {"sem.WakeupHelperMutex-123", "123", true},
      {"sem.WakeupBridgeMutex-123", "123", true},
      {"WakeupHelperCondition-123", "123", false},
      {"WakeupBridgeCondition-123", "123", false},
      {"SharedSegmentBmp-123-7", "123", false},
      {"SharedSegmentHttpInfo-123--7", "123", false},
      {"SharedSegmentHttpData-123-0", "123", false},
      {"sem.FrameReadySemaphore-123-7", "123", true},
      {"sem.FrameNeededSemaphore-123-7", "123", true},
      {"sem.SharedBufferHttpData-123-7PushSemaphore", "123", true},
      {"sem.SharedBufferHttpInfo-123-7PullSemaphore", "123", true},
      {"sem.SharedBufferBmp-123-2147483647PullSemaphore", "123", true},
      {"Bridge2HelperMessageQueue-0", "0", false},
      {"WakeupHelperMutex-123", nullptr, false},  // a mutex is a semaphore
      {"sem.Bridge2HelperMessageQueue-123", nullptr, false},
      {"Bridge2HelperMessageQueue-12x", nullptr, false},
      {"Bridge2HelperMessageQueue-", nullptr, false},
      {"Bridge2HelperMessageQueue123", nullptr, false},
      {"XBridge2HelperMessageQueue-123", nullptr, false},
      {"SharedSegmentBmp-123", nullptr, false},
      {"SharedSegmentBmp-123-007", nullptr, false},
      {"SharedSegmentBmp-123--0", nullptr, false},
      {"SharedSegmentBmp-123-2147483648", nullptr, false},
      {"SharedSegmentBmp-123-7PushSemaphore", nullptr, false},
      {"SharedBufferBmp-123-7", nullptr, false},  // lives inside a segment
      {"sem.SharedBufferBmp-123-7", nullptr, false},
      {"sem.SharedBufferBmp-123-7PushSemaphoreX", nullptr, false},
      {"sem.FrameReadySemaphore-123-7PushSemaphore", nullptr, false},
      {"Unrelated-123", nullptr, false},
      {"sem.", nullptr, false},
      {"", nullptr, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.entry);
    const std::optional<KnownSystemObject> known = ParseKnownSystemObject(c.entry);
    // Stops at a wrongly accepted or refused entry, so the lines below never compare against a
    // null session.
    ASSERT_EQ(known.has_value(), c.session != nullptr);
    if (!known) continue;
    EXPECT_EQ(known->session_text, c.session);
    EXPECT_EQ(known->semaphore, c.semaphore);
    const std::string entry = c.entry;
    // The name comes back without the four characters of "sem.": "sem.WakeupHelperMutex-123" gives
    // "WakeupHelperMutex-123", the form SessionObjectName builds.
    EXPECT_EQ(known->name.view(), c.semaphore ? entry.substr(4) : entry);
  }
}

}  // namespace
}  // namespace tesselo
