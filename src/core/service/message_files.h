// Service records (and any other protocol-buffer message) read from and
// written to byte vectors and files: binary, gzip-compressed binary, or the
// text format. Every function reports failure by its result and never throws;
// the read and parse functions leave a null message alone. Any thread, one
// message at a time.
#ifndef VISTRAMA_CORE_SERVICE_MESSAGE_FILES_H_
#define VISTRAMA_CORE_SERVICE_MESSAGE_FILES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/string16.h"

namespace google::protobuf {
class Message;
}  // namespace google::protobuf

namespace tesselo {

// Larger message files are not read: they cannot be ours.
inline constexpr int64_t kMaxMessageFileBytes = int64_t{64} << 20;

// False for an empty vector (the message untouched); else the result of
// parsing the binary encoding (the message is cleared first).
bool ParseBinaryMessage(const std::vector<char>& bytes, google::protobuf::Message* message);
// False for empty text (the message untouched); else the result of the
// text-format parser, which clears the message first. Records read before a
// syntax error stay in the message; the library logs the error.
bool ParseTextMessage(const std::string& text, google::protobuf::Message* message);
// ParseTextMessage of the bytes taken as text; false for an empty vector.
bool ParseTextMessageBytes(const std::vector<char>& bytes, google::protobuf::Message* message);

// `out` becomes the binary encoding (missing required fields are not
// checked), plain or gzip-compressed. False only for a null `out`.
bool SerializeMessage(std::vector<char>* out, const google::protobuf::Message& message);
bool SerializeMessageGzipped(std::vector<char>* out, const google::protobuf::Message& message);

// The whole file; false (bytes emptied) when it cannot be read or is larger
// than kMaxMessageFileBytes.
bool ReadMessageFileBytes(const string16& path, std::vector<char>* bytes);

// The whole file parsed as ParseBinaryMessage or ParseTextMessageBytes do;
// false when it cannot be read or is larger than kMaxMessageFileBytes.
bool ReadBinaryMessageFile(const string16& path, google::protobuf::Message* message);
bool ReadTextMessageFile(const string16& path, google::protobuf::Message* message);

// Replaces the file (File::WriteFile) with the encoding; the write's result.
bool WriteBinaryMessageFile(const string16& path, const google::protobuf::Message& message);
bool WriteGzippedMessageFile(const string16& path, const google::protobuf::Message& message);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_SERVICE_MESSAGE_FILES_H_
