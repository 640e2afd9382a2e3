// A reader of XML property lists (the album file of the photo library):
// dictionaries, arrays, strings, numbers, dates, data and truth values, as an
// immutable tree. libxml2 reads the file through its SAX interface, with no
// network, no DTD loading and no entity expansion, nesting at most 64 deep.
#ifndef VISTRAMA_PLATFORM_LINUX_CHANNELS_PROPERTY_LIST_H_
#define VISTRAMA_PLATFORM_LINUX_CHANNELS_PROPERTY_LIST_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tesselo {

// One value. Plain data: read on any thread once built.
class PlistValue {
 public:
  enum class Kind : uint8_t {
    kString,
    kInteger,
    kReal,
    kTrue,
    kFalse,
    kDate,
    kData,
    kArray,
    kDict
  };

  explicit PlistValue(Kind kind = Kind::kString) : kind_(kind) {}

  Kind kind() const { return kind_; }
  bool IsString() const { return kind_ == Kind::kString; }
  bool IsArray() const { return kind_ == Kind::kArray; }
  bool IsDict() const { return kind_ == Kind::kDict; }
  bool IsNumber() const { return kind_ == Kind::kInteger || kind_ == Kind::kReal; }
  // UTF-8 text of a string, date or data (base64 as written); the digits of
  // a number.
  const std::string& text() const { return text_; }
  // A number's value; 0 for other kinds.
  double number() const { return number_; }
  // An array's items, or a dictionary's values in file order.
  const std::vector<PlistValue>& items() const { return items_; }
  // A dictionary's keys, parallel to items().
  const std::vector<std::string>& keys() const { return keys_; }

  // The dictionary's value of `key` (the first when repeated), or null.
  const PlistValue* Find(std::string_view key) const;
  // The same, only when it is a string (array, dictionary, number).
  const PlistValue* FindString(std::string_view key) const;
  const PlistValue* FindArray(std::string_view key) const;
  const PlistValue* FindDict(std::string_view key) const;
  const PlistValue* FindNumber(std::string_view key) const;

 private:
  friend class PlistBuilder;

  Kind kind_;
  double number_ = 0;
  std::string text_;
  std::vector<PlistValue> items_;
  std::vector<std::string> keys_;
};

// Files larger than this are not read.
inline constexpr size_t kMaxPropertyListBytes = size_t{256} << 20;
inline constexpr int kMaxPropertyListDepth = 64;

// The top-level value of the document in `data`; null when it is not a
// well-formed property list (or nests deeper than the limit, or declares
// entities).
std::shared_ptr<const PlistValue> ParsePropertyList(std::string_view data);

// The same for the file at `native_path` (system bytes), read in pieces;
// null when it is missing, not a regular file or too large.
std::shared_ptr<const PlistValue> ReadPropertyListFile(const std::string& native_path);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_CHANNELS_PROPERTY_LIST_H_
