/*
 * Wraps the protobuf runtime for the service schema: registration, enum names looked up by
 * position, and conversion of records to and from bytes and text. The three typed name functions
 * all go through EnumValueNameAt, which does the range check. Both parsers clear the message
 * before reading and report failure by their result alone.
 */
#include "common/proto/service_schema.h"

#include <climits>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/stubs/common.h>
#include <google/protobuf/text_format.h>

namespace tesselo {
namespace {

// Never destroyed, so a reference handed out stays valid even while the process exits.
const std::string& EmptyText() {
  static const std::string* const empty = new std::string();
  return *empty;
}

// Text-form errors become a false result; the library would log them.
class SilentErrorCollector : public google::protobuf::io::ErrorCollector {
 public:
  // Both overrides drop their message; ParseRecordText passes the failure on through the parser's
  // own result.
  void AddError(int line, google::protobuf::io::ColumnNumber column,
                const std::string& message) override {}
  void AddWarning(int line, google::protobuf::io::ColumnNumber column,
                  const std::string& message) override {}
};

}  // namespace

const google::protobuf::FileDescriptor* RegisterServiceSchema() {
  // Runs before any descriptor is touched, so that mismatched generated code is not used first.
  GOOGLE_PROTOBUF_VERIFY_VERSION;
  // Referencing a generated class links in its registration and builds the
  // file's descriptors once.
  return tesselo::ClientInfo::descriptor()->file();
}

const std::string& EnumValueNameAt(const google::protobuf::EnumDescriptor* type, int position) {
  // With three values, positions 0 to 2 give names, while -1 and 3 give the empty text.
  if (type == nullptr || position < 0 || position >= type->value_count()) return EmptyText();
  return type->value(position)->name();
}

const std::string& ServiceName(tesselo::VistramaService service) {
  // The number is used as a position: value 3 gets the fourth declared name. A gap or reordering
  // in the enum would shift the names without any error.
  return EnumValueNameAt(tesselo::VistramaService_descriptor(), static_cast<int>(service));
}

const std::string& FeatureName(tesselo::UserActivityLog_RepeatUsageStatusEvent_Feature feature) {
  return EnumValueNameAt(tesselo::UserActivityLog_RepeatUsageStatusEvent_Feature_descriptor(),
                         static_cast<int>(feature));
}

const std::string& ItemEventTypeName(tesselo::UserActivityLog_ItemEvent_ItemEventType type) {
  return EnumValueNameAt(tesselo::UserActivityLog_ItemEvent_ItemEventType_descriptor(),
                         static_cast<int>(type));
}

bool ParseRecord(std::string_view bytes, google::protobuf::Message* message) {
  if (message == nullptr) return false;
  message->Clear();
  // The library takes the size as an int, which a larger size would not fit. The message is
  // already cleared by then.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  // The partial parse does not log; the required-field check follows.
  if (!message->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) return false;
  // A false here leaves the fields that were read in place, so callers must look at the result and
  // not at the message.
  return message->IsInitialized();
}

std::string RecordToText(const google::protobuf::Message& message) {
  std::string text;
  google::protobuf::TextFormat::PrintToString(message, &text);
  return text;
}

std::string RecordToShortText(const google::protobuf::Message& message) {
  return message.ShortDebugString();
}

bool ParseRecordText(std::string_view text, google::protobuf::Message* message) {
  if (message == nullptr) return false;
  message->Clear();
  if (text.size() > static_cast<size_t>(INT_MAX)) return false;
  SilentErrorCollector errors;
  google::protobuf::TextFormat::Parser parser;
  parser.RecordErrorsTo(&errors);
  return parser.ParseFromString(std::string(text), message);
}

}  // namespace tesselo
