/*
 * Output gathers in one UTF-8 stream, and the element methods frame their markup with WriteIndent
 * and WriteNewline, which do nothing when indenting is off. OpenTag and CloseTag keep the level
 * and the stack of open names in step, so closing needs no name and calls nest by order alone.
 */
#include "core/foundation/xml_writer.h"

#include <string>

#include "core/foundation/utf.h"
#include "core/foundation/xml_escape.h"

namespace tesselo {

XmlWriter::XmlWriter(bool indent, int level) : indent_(indent), level_(level) {}

void XmlWriter::WriteIndent() {
  if (!indent_) return;
  for (int i = 0; i < level_; ++i) out_ << '\t';
}

void XmlWriter::WriteNewline() {
  if (!indent_) return;
  out_ << '\n';
  out_.flush();
}

void XmlWriter::WriteDeclaration() {
  WriteIndent();
  out_ << "<?xml version=\"1.0\"?>";
  WriteNewline();
}

void XmlWriter::OpenTag(const std::string& name) {
  WriteIndent();
  out_ << '<' << name << '>';
  WriteNewline();
  ++level_;
  openTags_.push_back(name);
}

void XmlWriter::CloseTag() {
  if (openTags_.empty()) return;
  // Lowered before indenting so both tags line up: opened at level 1, the content sits at 2 and
  // the closing tag returns to 1.
  --level_;
  WriteIndent();
  out_ << "</" << openTags_.back() << '>';
  WriteNewline();
  // Popped last, since the closing tag is written from this entry.
  openTags_.pop_back();
}

void XmlWriter::WriteText(const string16& text) { out_ << Utf16ToUtf8(text); }

void XmlWriter::WriteElement(const std::string& name, const string16& value) {
  WriteIndent();
  if (value.empty()) {
    out_ << '<' << name << "/>";
  } else {
    out_ << '<' << name << '>' << XmlEscape(value) << "</" << name << '>';
  }
  WriteNewline();
}

void XmlWriter::WriteElement(const string16& name, const string16& value) {
  WriteElement(Utf16ToUtf8(name), value);
}

void XmlWriter::WriteUInt64Element(const std::string& name, uint64_t value) {
  WriteIndent();
  out_ << '<' << name << '>' << std::to_string(value) << "</" << name << '>';
  WriteNewline();
}

void XmlWriter::WriteIntElement(const std::string& name, int value) {
  WriteIndent();
  out_ << '<' << name << '>' << std::to_string(value) << "</" << name << '>';
  WriteNewline();
}

// Elements still open are not closed here; each call converts the whole stream again.
string16 XmlWriter::GetText() const { return Utf8ToUtf16(out_.str()); }

}  // namespace tesselo
