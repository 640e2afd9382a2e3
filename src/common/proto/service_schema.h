#ifndef VISTRAMA_COMMON_PROTO_SERVICE_SCHEMA_H_
#define VISTRAMA_COMMON_PROTO_SERVICE_SCHEMA_H_

#include <string>
#include <string_view>

#include "common/proto/FargroveInterface.pb.h"

namespace tesselo {

// Name of the service schema in the generated descriptor pool.
inline constexpr char kServiceSchemaFileName[] = "FargroveInterface.proto";

// Makes sure the service schema is registered and its descriptors are built,
// checking the linked runtime against the generated code first (a mismatch
// stops the process). Registration also runs when the engine library loads;
// this call pulls it in for programs that reach no record before asking the
// descriptor pool by name. Returns the schema's file descriptor, never null.
// Any thread; idempotent.
const google::protobuf::FileDescriptor* RegisterServiceSchema();

// Name of the value at `position` in declaration order, or the empty text when
// `position` is outside the enum (or `type` is null). Names stand for values
// by position in the enums below, whose numbers equal their positions.
const std::string& EnumValueNameAt(const google::protobuf::EnumDescriptor* type, int position);

// Keys and labels taken from the value names, by position.
const std::string& ServiceName(tesselo::VistramaService service);
const std::string& FeatureName(tesselo::UserActivityLog_RepeatUsageStatusEvent_Feature feature);
const std::string& ItemEventTypeName(tesselo::UserActivityLog_ItemEvent_ItemEventType type);

// Checking parse of binary bytes: false on malformed input or when a required
// field (here or in a present sub-message) is unset; `message` then holds what
// was read. Unknown fields and unknown enum numbers are kept. Never logs.
bool ParseRecord(std::string_view bytes, google::protobuf::Message* message);

// Multi-line and one-line text forms, as written into usage-log summaries.
std::string RecordToText(const google::protobuf::Message& message);
std::string RecordToShortText(const google::protobuf::Message& message);

// Parses the text form into `message` (cleared first). False on a syntax
// error, an unknown field name or enum name, or a missing required field.
// Never logs.
bool ParseRecordText(std::string_view text, google::protobuf::Message* message);

}  // namespace tesselo

#endif  // VISTRAMA_COMMON_PROTO_SERVICE_SCHEMA_H_
