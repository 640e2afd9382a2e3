/*
 * Moves protocol-buffer messages between memory and files in two stages, with a byte vector in
 * between. Reading loads the whole file under a size limit and then parses it; writing encodes the
 * message completely before the file is touched. The stages are joined with &&, so a failed read
 * never reaches the parser and leaves the message as it was.
 */
#include "core/service/message_files.h"

#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <climits>

#include "core/foundation/file.h"
#include "core/foundation/gzip.h"

namespace tesselo {
namespace {

bool WriteBytes(const string16& path, const std::vector<char>& bytes) {
  return File::WriteFile(path, bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace

bool ReadMessageFileBytes(const string16& path, std::vector<char>* bytes) {
  bytes->clear();
  // A negative size means failure. An empty file passes and returns true with no bytes; the parse
  // functions then refuse it.
  const int64_t size = File::GetFileSize(path);
  if (size < 0 || size > kMaxMessageFileBytes) return false;
  std::vector<uint8_t> raw;
  // The size is checked again because the file may have grown since it was queried.
  if (!File::ReadFile(path, &raw) || static_cast<int64_t>(raw.size()) > kMaxMessageFileBytes) {
    return false;
  }
  bytes->assign(raw.begin(), raw.end());
  return true;
}

bool ParseBinaryMessage(const std::vector<char>& bytes, google::protobuf::Message* message) {
  // ParseFromArray takes its length as an int, so a larger size would not survive the cast.
  if (!message || bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) return false;
  return message->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
}

bool ParseTextMessage(const std::string& text, google::protobuf::Message* message) {
  if (!message || text.empty()) return false;
  return google::protobuf::TextFormat::ParseFromString(text, message);
}

bool ParseTextMessageBytes(const std::vector<char>& bytes, google::protobuf::Message* message) {
  if (!message || bytes.empty()) return false;
  return ParseTextMessage(std::string(bytes.begin(), bytes.end()), message);
}

bool SerializeMessage(std::vector<char>* out, const google::protobuf::Message& message) {
  if (!out) return false;
  // The partial form encodes a message even when required fields are unset.
  const std::string encoded = message.SerializePartialAsString();
  out->assign(encoded.begin(), encoded.end());
  return true;
}

bool SerializeMessageGzipped(std::vector<char>* out, const google::protobuf::Message& message) {
  if (!out) return false;
  std::string compressed;
  GzipString(message.SerializePartialAsString(), &compressed);
  out->assign(compressed.begin(), compressed.end());
  return true;
}

bool ReadBinaryMessageFile(const string16& path, google::protobuf::Message* message) {
  if (!message) return false;
  std::vector<char> bytes;
  return ReadMessageFileBytes(path, &bytes) && ParseBinaryMessage(bytes, message);
}

bool ReadTextMessageFile(const string16& path, google::protobuf::Message* message) {
  if (!message) return false;
  std::vector<char> bytes;
  return ReadMessageFileBytes(path, &bytes) && ParseTextMessageBytes(bytes, message);
}

bool WriteBinaryMessageFile(const string16& path, const google::protobuf::Message& message) {
  std::vector<char> bytes;
  return SerializeMessage(&bytes, message) && WriteBytes(path, bytes);
}

// The read functions here do not decompress, so they cannot load a file written this way.
bool WriteGzippedMessageFile(const string16& path, const google::protobuf::Message& message) {
  std::vector<char> bytes;
  return SerializeMessageGzipped(&bytes, message) && WriteBytes(path, bytes);
}

}  // namespace tesselo
