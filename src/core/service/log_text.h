// Texts the usage logs write: enum value names, decimal numbers and the
// anonymized form of a URL. Any thread.
#ifndef VISTRAMA_CORE_SERVICE_LOG_TEXT_H_
#define VISTRAMA_CORE_SERVICE_LOG_TEXT_H_

#include <cstdint>

#include "core/foundation/string16.h"

namespace google::protobuf {
class EnumDescriptor;
}  // namespace google::protobuf

namespace tesselo {

// The name of the value at `index` in the enum's declaration order; empty for
// a null descriptor or an index outside the enum.
string16 GetEnumValueName(const google::protobuf::EnumDescriptor* type, int index);

// Decimal text, "-" before negative values. False (out untouched) only when
// the conversion fails.
bool IntToString(int32_t value, string16* out);
bool Int64ToString16(int64_t value, string16* out);
// Up to 17 significant digits in the general format of a C++ stream, read in
// the "C" locale whatever the process's: 0.1 gives "0.10000000000000001".
bool DoubleToString16(double value, string16* out);

// "anon://authority/" for any URL not of the "file" scheme; "file://authority/"
// for a file URL, with "dir" for an empty authority. With `add_hash` the path
// also holds the first 12 hex digits of the SHA-256 of the whole URL's UTF-8
// text. Query and fragment are dropped.
void AnonymizeUrl(const string16& url, string16* out, bool add_hash);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_LOG_TEXT_H_
