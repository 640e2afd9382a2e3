#ifndef VISTRAMA_CORE_FOUNDATION_XML_WRITER_H_
#define VISTRAMA_CORE_FOUNDATION_XML_WRITER_H_

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {

// Writes XML text as UTF-8 for request bodies and feed documents. Indenting,
// each line starts with `level` tabs and ends with a line feed; not
// indenting, everything goes on one line. Element names are written as
// given (they are the engine's own); element values are escaped, WriteText
// is not. One document per writer, one thread at a time.
class XmlWriter {
 public:
  explicit XmlWriter(bool indent = true, int level = 0);

  void WriteIndent();
  void WriteNewline();
  // <?xml version="1.0"?> on a line of its own.
  void WriteDeclaration();
  // "<name>" on a line of its own; the level goes up by one.
  void OpenTag(const std::string& name);
  // Closes the last open element on a line of its own at the outer level.
  // Nothing when no element is open.
  void CloseTag();
  // The UTF-8 form of `text` as it stands; malformed text writes nothing.
  void WriteText(const string16& text);
  // "<name>value</name>" with the value escaped, or "<name/>" when the value
  // is empty, on a line of its own.
  void WriteElement(const std::string& name, const string16& value);
  void WriteElement(const string16& name, const string16& value);
  // The value in decimal digits ("0" for zero, a leading '-' when negative).
  void WriteUInt64Element(const std::string& name, uint64_t value);
  void WriteIntElement(const std::string& name, int value);

  // Everything written so far.
  string16 GetText() const;

 private:
  const bool indent_;
  int level_;
  std::vector<std::string> openTags_;
  std::ostringstream out_;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_XML_WRITER_H_
