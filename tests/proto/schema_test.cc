// The schema as the descriptors see it: every field, enum value and
// declaration order, the file settings, the registration, and the enum names
// that are read by position.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include "common/proto/service_schema.h"
#include "proto/expected_schema.h"

namespace tesselo {
namespace {

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

// Fetches the file through the registration call each time, so the helpers below work in whichever
// order the tests run.
const FileDescriptor* File() { return RegisterServiceSchema(); }

// Read during static initialization, before main and in no fixed order with
// the library's own initializers.
const bool kDefaultInstanceUsableBeforeMain = [] {
  const tesselo::ClientInfo& info = tesselo::ClientInfo::default_instance();
  // Four facts must hold this early: a default of true is readable, the instance encodes to
  // nothing, its missing required field is noticed, and a numeric default is in place.
  return info.renderer_info().mode_autoselected() && info.ByteSizeLong() == 0 &&
         !info.IsInitialized() &&
         tesselo::ClientConfig::default_instance().duration_seconds() == 86400;
}();

// Every message of the file, depth-first in declaration order.
void CollectMessages(const Descriptor* message, std::vector<const Descriptor*>* out) {
  // The message goes in before its nested types, so parents always precede their children.
  out->push_back(message);
  for (int i = 0; i < message->nested_type_count(); ++i) {
    CollectMessages(message->nested_type(i), out);
  }
}

// Starts from the top-level messages and lets the recursion add the nested ones. The pointers
// belong to the descriptor pool and need no cleanup.
std::vector<const Descriptor*> AllMessages() {
  std::vector<const Descriptor*> out;
  for (int i = 0; i < File()->message_type_count(); ++i)
    CollectMessages(File()->message_type(i), &out);
  return out;
}

// Takes the enums declared inside messages first and then those at file level. The tests look them
// up by full name or count them, so this order carries no meaning.
std::vector<const EnumDescriptor*> AllEnums() {
  std::vector<const EnumDescriptor*> out;
  for (const Descriptor* message : AllMessages()) {
    for (int i = 0; i < message->enum_type_count(); ++i) out.push_back(message->enum_type(i));
  }
  for (int i = 0; i < File()->enum_type_count(); ++i) out.push_back(File()->enum_type(i));
  return out;
}

// Spells the label as the expected tables write it.
std::string Label(const FieldDescriptor* field) {
  switch (field->label()) {
    case FieldDescriptor::LABEL_OPTIONAL:
      return "optional";
    case FieldDescriptor::LABEL_REQUIRED:
      return "required";
    case FieldDescriptor::LABEL_REPEATED:
      return "repeated";
  }
  // Reached only for a label outside the three cases; the text matches no real label, so a
  // comparison would fail visibly.
  return "?";
}

// Compares a field's type with the name in the tables. Messages and enums may be given by the end
// of their full name: "DisplayInfo" matches "tesselo.ClientInfo.DisplayInfo". A name that occurs
// in several scopes, such as LogSampling, needs its parent in front to tell them apart.
bool TypeMatches(const FieldDescriptor* field, const std::string& expected) {
  std::string full;
  if (field->message_type() != nullptr) {
    full = field->message_type()->full_name();
  } else if (field->enum_type() != nullptr) {
    full = field->enum_type()->full_name();
  } else {
    // Scalar types have no scope, so names such as "string" must match exactly.
    return expected == field->type_name();
  }
  // The leading dot forces a match on whole name parts; without it "Info" would match
  // "DisplayInfo".
  const std::string suffix = "." + expected;
  // The length test comes first because the subtraction below would wrap around for a name shorter
  // than the suffix.
  return full.size() > suffix.size() &&
         full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The value a field reads while unset, as text.
std::string DefaultText(const FieldDescriptor* field) {
  char buffer[32];
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      return std::to_string(field->default_value_int32());
    case FieldDescriptor::CPPTYPE_INT64:
      return std::to_string(field->default_value_int64());
    case FieldDescriptor::CPPTYPE_FLOAT:
      // %g prints six significant digits, so the float nearest 0.3 becomes "0.3" and not
      // 0.300000012.
      std::snprintf(buffer, sizeof(buffer), "%g", field->default_value_float());
      return buffer;
    case FieldDescriptor::CPPTYPE_BOOL:
      return field->default_value_bool() ? "true" : "false";
    case FieldDescriptor::CPPTYPE_STRING:
      return field->default_value_string();
    case FieldDescriptor::CPPTYPE_ENUM:
      // With no declared default, proto2 gives the first listed value, so this always has a name
      // to return.
      return field->default_value_enum()->name();
    default:
      // Covers messages as well as the number types not listed above, such as double and the
      // unsigned ones.
      return "<no default>";
  }
}

TEST(ServiceSchemaTest, FileSettings) {
  const FileDescriptor* file = File();
  // Stops here if registration gave nothing, as every later line uses the pointer.
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->name(), "FargroveInterface.proto");
  EXPECT_EQ(file->package(), "tesselo");
  EXPECT_EQ(file->syntax(), FileDescriptor::SYNTAX_PROTO2);
  EXPECT_EQ(file->dependency_count(), 0);
  EXPECT_EQ(file->service_count(), 0);
  EXPECT_EQ(file->extension_count(), 0);

  // Exactly one file option: number 1, the package for other languages.
  google::protobuf::FileDescriptorProto proto;
  // Copies the descriptor back into its message form, whose options can then be listed like the
  // fields of any message.
  file->CopyTo(&proto);
  EXPECT_EQ(proto.options().java_package(), "com.vistrama.fargrove");
  std::vector<const FieldDescriptor*> set_options;
  // Lists only the options that are set, so an additional one would change the count even if this
  // test does not know its name.
  proto.options().GetReflection()->ListFields(proto.options(), &set_options);
  ASSERT_EQ(set_options.size(), 1u);
  EXPECT_EQ(set_options[0]->number(), 1);

  // Counts nested types too. The seven top-level messages bring in the other 55.
  EXPECT_EQ(AllMessages().size(), 62u);
  EXPECT_EQ(AllEnums().size(), 31u);
}

TEST(ServiceSchemaTest, DeclarationOrderOfMessagesAndEnums) {
  struct Scope {
    // The path below the package, such as "ClientConfig.FeedConfig"; an empty name stands for the
    // file itself.
    std::string name;
    std::vector<std::string> messages;
    std::vector<std::string> enums;
  };
  // The message lists add up to all 62 messages: 7 + 5 + 33 + 1 + 12 + 2 + 1 + 1. The enum lists
  // name 14 of the 31; messages such as ItemEvent, which have an enum but no row here, are covered
  // by the enum value table.
  const std::vector<Scope> scopes = {
      {"",
       {"ClientInfo", "UserActivityLog", "UserActivityLogResponse", "ClientConfig",
        "ClientConfigRequest", "ClientConfigPackage", "AdsRequest"},
       {"VistramaService", "LogSetting"}},
      {"ClientInfo",
       {"DisplayInfo", "SystemArchInfo", "PerformanceInfo", "RendererInfo", "PreferencesInfo"},
       {"Renderer", "OperatingSystem", "Browser", "Product", "CpuArchitecture"}},
      {"UserActivityLog",
       {"VistramaInstallEvent",
        "GetConfigEvent",
        "VistramaLaunchEvent",
        "VistramaCloseEvent",
        "StartFeedEvent",
        "EndFeedEvent",
        "ButtonClickEvent",
        "ViewModeChangeEvent",
        "SearchEvent",
        "ItemIntro",
        "ItemEvent",
        "ItemEventSummary",
        "BackgroundEvent",
        "SlideChangeEvent",
        "LoginEvent",
        "MessageEvent",
        "SendMessageEvent",
        "MenuSelectionEvent",
        "TutorialStickyEvent",
        "FlashEmbedWallLaunchEvent",
        "PreviewsLifetimeEvent",
        "ServiceMonitoringEvent",
        "SubscriptionStatusEvent",
        "RepeatUsageStatusEvent",
        "BrowserProcessEvent",
        "JavaScriptStatsEvent",
        "WelcomePageEvent",
        "ContextualLaunchEvent",
        "PreviewsAdIdEvent",
        "SessionEvent",
        "SectionLayoutEvent",
        "SessionInfo",
        "SocialPeerframeEvent"},
       {}},
      {"UserActivityLog.StartFeedEvent", {}, {"FeedOrigin", "StartFeedMode"}},
      {"UserActivityLog.ViewModeChangeEvent", {}, {"ViewMode", "ChangeMode"}},
      {"UserActivityLogResponse", {"InstallResponse"}, {}},
      {"ClientConfig",
       {"LogBufferingParams", "LogSampling", "Custom", "VersionUpdateInfo", "ServiceUrlConfig",
        "RendererConfig", "SearchProviderConfig", "DefaultSearchConfig", "SearchConfig",
        "SidebarConfig", "ScraperConfig", "FeedConfig"},
       {}},
      {"ClientConfig.SearchProviderConfig", {}, {"SearchProviderType", "SearchDisplayType"}},
      {"ClientConfig.FeedConfig", {"LogSampling", "AdPlacement"}, {}},
      {"ClientConfig.FeedConfig.AdPlacement", {}, {"PlacementMode"}},
      {"ClientConfigPackage", {"VersionUpdateMapEntry"}, {}},
      {"AdsRequest", {"WallAds"}, {}},
  };
  for (const Scope& scope : scopes) {
    SCOPED_TRACE(scope.name);
    std::vector<std::string> messages;
    std::vector<std::string> enums;
    if (scope.name.empty()) {
      for (int i = 0; i < File()->message_type_count(); ++i) {
        messages.push_back(File()->message_type(i)->name());
      }
      for (int i = 0; i < File()->enum_type_count(); ++i) {
        enums.push_back(File()->enum_type(i)->name());
      }
    } else {
      // The pool wants the full name, so the package is put in front: "ClientInfo" is looked up as
      // "tesselo.ClientInfo".
      const Descriptor* message = File()->pool()->FindMessageTypeByName("tesselo." + scope.name);
      ASSERT_NE(message, nullptr);
      for (int i = 0; i < message->nested_type_count(); ++i) {
        messages.push_back(message->nested_type(i)->name());
      }
      for (int i = 0; i < message->enum_type_count(); ++i) {
        enums.push_back(message->enum_type(i)->name());
      }
    }
    // Comparing whole vectors catches a missing, an additional and a reordered name alike.
    EXPECT_EQ(messages, scope.messages);
    EXPECT_EQ(enums, scope.enums);
  }
}

TEST(ServiceSchemaTest, EveryFieldMatchesTheTables) {
  std::map<std::string, std::vector<const ExpectedField*>> expected;
  // Groups the rows by message and keeps their order within each group. That order has to be the
  // declaration order, because rows and fields are paired by position below.
  for (const ExpectedField& field : kExpectedFields) expected[field.message].push_back(&field);

  const std::vector<const Descriptor*> messages = AllMessages();
  // Together with the lookup in the loop, equal counts prove that neither side has a message the
  // other lacks. A message without fields would have no rows and fail here.
  EXPECT_EQ(expected.size(), messages.size());
  for (const Descriptor* message : messages) {
    SCOPED_TRACE(message->full_name());
    auto rows = expected.find(message->full_name());
    ASSERT_NE(rows, expected.end());
    // An assertion rather than an expectation, since the loop indexes the rows by field position
    // and must not run past them.
    ASSERT_EQ(static_cast<size_t>(message->field_count()), rows->second.size());
    EXPECT_EQ(message->extension_range_count(), 0);
    for (int i = 0; i < message->field_count(); ++i) {
      const FieldDescriptor* field = message->field(i);
      // Row i is held against field i, so two swapped declarations fail even when each is right in
      // itself.
      const ExpectedField& row = *rows->second[i];
      SCOPED_TRACE(row.name);
      EXPECT_EQ(field->name(), row.name);
      EXPECT_EQ(field->number(), row.number);
      EXPECT_EQ(Label(field), row.label);
      EXPECT_TRUE(TypeMatches(field, row.type)) << field->type_name();
      // True only for a default written in the schema, not for the zero or first value that a
      // field reads without one.
      EXPECT_EQ(field->has_default_value(), row.declaredDefault);
      // A null readsAs leaves the value read while unset untested for that row.
      if (row.readsAs != nullptr) {
        EXPECT_EQ(DefaultText(field), row.readsAs);
      }
      // Repeated scalars travel one tag per element.
      EXPECT_FALSE(field->is_packed());
      // Groups are framed by start and end tags instead of a length, so one of them would change
      // the wire form.
      EXPECT_NE(field->type(), FieldDescriptor::TYPE_GROUP);
    }
  }
}

TEST(ServiceSchemaTest, EveryEnumValueMatchesTheTables) {
  std::map<std::string, std::vector<const ExpectedEnumValue*>> expected;
  // Grouped as in the field test: values stay in table order and are matched by position.
  for (const ExpectedEnumValue& value : kExpectedEnumValues)
    expected[value.enumName].push_back(&value);

  const std::vector<const EnumDescriptor*> enums = AllEnums();
  // Catches table rows for an enum that the schema does not have, which the loop over the schema's
  // enums would never visit.
  EXPECT_EQ(expected.size(), enums.size());
  for (const EnumDescriptor* type : enums) {
    SCOPED_TRACE(type->full_name());
    auto rows = expected.find(type->full_name());
    ASSERT_NE(rows, expected.end());
    // Must hold before the loop, which uses the same index on both sides.
    ASSERT_EQ(static_cast<size_t>(type->value_count()), rows->second.size());
    for (int i = 0; i < type->value_count(); ++i) {
      EXPECT_EQ(type->value(i)->name(), rows->second[i]->name);
      EXPECT_EQ(type->value(i)->number(), rows->second[i]->number);
    }
  }
}

TEST(ServiceSchemaTest, KeyedEnumsAreNumberedByPosition) {
  // These three have their names looked up by index, so their numbers must run 0, 1, 2 without
  // gaps or reordering. A value inserted in the middle under a new number would give wrong names
  // for those behind it.
  const EnumDescriptor* keyed[] = {
      tesselo::VistramaService_descriptor(),
      tesselo::UserActivityLog_RepeatUsageStatusEvent_Feature_descriptor(),
      tesselo::UserActivityLog_ItemEvent_ItemEventType_descriptor(),
  };
  for (const EnumDescriptor* type : keyed) {
    SCOPED_TRACE(type->full_name());
    for (int i = 0; i < type->value_count(); ++i) {
      EXPECT_EQ(type->value(i)->number(), i);
      // Number, position and looked-up name have to agree for each value.
      EXPECT_EQ(EnumValueNameAt(type, i), type->value(i)->name());
    }
    // One step outside either end gives an empty string and not a neighbouring name; a null type
    // below is handled the same way.
    EXPECT_EQ(EnumValueNameAt(type, -1), "");
    EXPECT_EQ(EnumValueNameAt(type, type->value_count()), "");
  }
  EXPECT_EQ(EnumValueNameAt(nullptr, 0), "");
}

TEST(ServiceSchemaTest, EnumNamesUsedAsKeysAndLabels) {
  struct Case {
    std::string actual;
    std::string expected;
  };
  // Numbers are cast where the test goes by number instead of by constant: 10 must give
  // kServiceVistramaTab, while 18 and 23 lie one past the last value of their enums (17 and 22)
  // and give an empty name.
  const Case cases[] = {
      {ServiceName(tesselo::kServiceFargroveConfig), "kServiceFargroveConfig"},
      {ServiceName(tesselo::kServiceSharing), "kServiceSharing"},
      {ServiceName(tesselo::kServiceLogin), "kServiceLogin"},
      {ServiceName(static_cast<tesselo::VistramaService>(10)), "kServiceVistramaTab"},
      {ServiceName(tesselo::kServiceHelpOsterly), "kServiceHelpOsterly"},
      {ServiceName(static_cast<tesselo::VistramaService>(18)), ""},
      {EnumValueNameAt(tesselo::LogSetting_descriptor(), 2), "kLogNothing"},
      {FeatureName(tesselo::UserActivityLog_RepeatUsageStatusEvent::kFeatureLaunch),
       "kFeatureLaunch"},
      {FeatureName(tesselo::UserActivityLog_RepeatUsageStatusEvent::kFeatureSendMessage),
       "kFeatureSendMessage"},
      {ItemEventTypeName(tesselo::UserActivityLog_ItemEvent::kItemShowThumbnail),
       "kItemShowThumbnail"},
      {ItemEventTypeName(tesselo::UserActivityLog_ItemEvent::kItemShowThumbnailUnique),
       "kItemShowThumbnailUnique"},
      {ItemEventTypeName(static_cast<tesselo::UserActivityLog_ItemEvent_ItemEventType>(23)), ""},
      // The generated lookup agrees.
      {tesselo::VistramaService_Name(tesselo::kServiceFargroveAds), "kServiceFargroveAds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.actual, c.expected);
  }
}

TEST(ServiceSchemaTest, EnumValidityTestsAcceptListedNumbersOnly) {
  EXPECT_TRUE(tesselo::VistramaService_IsValid(0));
  EXPECT_TRUE(tesselo::VistramaService_IsValid(17));
  EXPECT_FALSE(tesselo::VistramaService_IsValid(18));
  EXPECT_FALSE(tesselo::VistramaService_IsValid(-1));
  // Install modes do not start at 0, so 0 is as invalid as 5. A zero on the wire is therefore kept
  // as an unknown value and does not set the field.
  EXPECT_FALSE(tesselo::UserActivityLog_VistramaInstallEvent_InstallMode_IsValid(0));
  EXPECT_TRUE(tesselo::UserActivityLog_VistramaInstallEvent_InstallMode_IsValid(4));
  EXPECT_FALSE(tesselo::UserActivityLog_VistramaInstallEvent_InstallMode_IsValid(5));
  EXPECT_TRUE(tesselo::LogSetting_IsValid(2));
  EXPECT_FALSE(tesselo::LogSetting_IsValid(3));
}

TEST(ServiceSchemaTest, RegistrationRunsOnceAndFeedsTheGeneratedFactory) {
  // Evaluated during static initialization; a failure here means that some default was not ready
  // at that time.
  EXPECT_TRUE(kDefaultInstanceUsableBeforeMain);
  const FileDescriptor* first = RegisterServiceSchema();
  // The second call must return the same descriptor, not build another. Descriptors are compared
  // by address in these tests, so a duplicate would break them.
  EXPECT_EQ(RegisterServiceSchema(), first);
  // The generated pool has to know the file under its registered name, as lookups of types by name
  // go through that pool.
  EXPECT_EQ(
      google::protobuf::DescriptorPool::generated_pool()->FindFileByName(kServiceSchemaFileName),
      first);

  // Each type's prototype is its default instance: empty, nothing set.
  for (const Descriptor* message : AllMessages()) {
    SCOPED_TRACE(message->full_name());
    const google::protobuf::Message* prototype =
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(message);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetDescriptor(), message);
    // Holds also for types with required fields: missing ones add nothing to the size.
    EXPECT_EQ(prototype->ByteSizeLong(), 0u);
    std::vector<const FieldDescriptor*> set_fields;
    prototype->GetReflection()->ListFields(*prototype, &set_fields);
    EXPECT_TRUE(set_fields.empty());
  }
  // Factory and class must share one object, so that records made by type name and records made
  // from the C++ class start from the same defaults.
  EXPECT_EQ(google::protobuf::MessageFactory::generated_factory()->GetPrototype(
                tesselo::ClientConfig::descriptor()),
            &tesselo::ClientConfig::default_instance());
}

}  // namespace
}  // namespace tesselo
