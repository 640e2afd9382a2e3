/*
 * Collects an object's fields as tagged text or nested archives and plays them back, so that one
 * Serialize method serves both directions. The storing flag decides what each Field call does:
 * insert the value, or look its tag up and assign it. When loading, a tag that isn't found leaves
 * the field as it was.
 */
#include "core/store/archive.h"

#include <utility>

#include "core/feeds/content_feed.h"
#include "core/foundation/decimal_text.h"
#include "core/foundation/utf.h"
#include "core/foundation/xml_writer.h"

namespace tesselo {

Archive::Archive(bool storing) : storing_(storing) {}

// Nested archives must change direction too: InsertNested creates them storing, and
// LoadFromArchive ignores a storing archive, so their objects would otherwise stay unloaded. The
// collected values are kept.
void Archive::SetStoring(bool storing) {
  storing_ = storing;
  for (auto& [tag, value] : values_) {
    if (value.child) value.child->SetStoring(storing);
  }
}

void Archive::Clear() {
  name_.clear();
  values_.clear();
}

void Archive::Insert(const string16& tag, ArchiveValue value) {
  // An empty value leaves no entry, so a later load can't tell it from a field that was never
  // stored.
  if (value.IsEmpty()) return;
  values_.emplace(tag, std::move(value));
}

bool Archive::GetText(const string16& tag, string16* out) const {
  auto [begin, end] = values_.equal_range(tag);
  for (auto it = begin; it != end; ++it) {
    if (it->second.isText) {
      *out = it->second.text;
      return true;
    }
  }
  return false;
}

string16 Archive::ToXml(int level) const {
  // A nested archive without a name or values therefore adds no element to its parent.
  if (name_.empty() || values_.empty()) return string16();
  XmlWriter writer(true, level);
  writer.OpenTag(Utf16ToUtf8(name_));
  for (const auto& [tag, value] : values_) {
    if (value.isText) {
      writer.WriteElement(tag, value.text);
    } else if (value.child) {
      // The nested element carries its own archive's name, not the tag.
      writer.WriteText(value.child->ToXml(level + 1));
    }
  }
  writer.CloseTag();
  return writer.GetText();
}

void Archive::FromXml(const DomNodePtr& element) {
  if (storing_ || !element) return;
  DomNodeList children;
  element->GetChildNodes(&children);
  for (const DomNodePtr& child : children) {
    if (!child) continue;
    string16 tag = child->GetNodeName();
    if (tag.empty()) continue;
    Insert(tag, ArchiveValue(GetNodeText(child)));
  }
}

void Archive::Field(const string16& tag, string16& value) {
  if (storing_) {
    Insert(tag, ArchiveValue(value));
  } else {
    GetText(tag, &value);
  }
}

void Archive::Field(const string16& tag, uint64_t& value) {
  if (storing_) {
    Insert(tag, ArchiveValue(UInt64ToString(value)));
    return;
  }
  string16 text;
  if (GetText(tag, &text)) value = StringToUInt64(text);
}

void Archive::Field(const string16& tag, int32_t& value) {
  if (storing_) {
    // Zero is left out, unlike in the uint64_t form: storing 0 and then loading into a field that
    // holds 5 leaves 5.
    if (value != 0) Insert(tag, ArchiveValue(IntToString16(value)));
    return;
  }
  string16 text;
  if (!GetText(tag, &text)) return;
  int parsed = 0;
  ParseIntOrZero(&parsed, text);
  value = parsed;
}

void Archive::Field(const string16& tag, TSBoolT<0>& value) {
  if (storing_) {
    if (value.value()) Insert(tag, ArchiveValue(value.ToString()));
    return;
  }
  string16 text;
  if (GetText(tag, &text)) value.SetFromString(text);
}

void Archive::Field(const string16& tag, std::vector<uint64_t>& values) {
  if (storing_) {
    for (uint64_t value : values) Insert(tag, ArchiveValue(UInt64ToString(value)));
    return;
  }
  // Loading appends without clearing: two stored entries read into a vector of one element give
  // three.
  ForEachEntry(tag, [&values](const ArchiveValue& entry) {
    if (entry.isText) values.push_back(StringToUInt64(entry.text));
  });
}

void Archive::Field(const string16& tag, std::vector<string16>& values) {
  if (storing_) {
    for (const string16& value : values) Insert(tag, ArchiveValue(value));
    return;
  }
  ForEachEntry(tag, [&values](const ArchiveValue& entry) {
    if (entry.isText) values.push_back(entry.text);
  });
}

void Archive::Field(const string16& tag, Serializable& value) {
  if (storing_) {
    InsertNested(tag, value);
    return;
  }
  // Only the first nested archive under the tag is loaded; text entries are passed over.
  auto [begin, end] = values_.equal_range(tag);
  for (auto it = begin; it != end; ++it) {
    if (!it->second.isText && it->second.child) {
      LoadFromArchive(value, *it->second.child);
      return;
    }
  }
}

void Archive::InsertNested(const string16& tag, Serializable& value) {
  auto child = std::make_shared<Archive>(true);
  value.Serialize(*child);
  Insert(tag, ArchiveValue(std::move(child)));
}

// A loading archive is refused because Serialize would then write into the const object.
void StoreToArchive(const Serializable& object, Archive& archive) {
  // A storing archive only reads the object's fields.
  if (archive.IsStoring()) const_cast<Serializable&>(object).Serialize(archive);
}

void LoadFromArchive(Serializable& object, Archive& archive) {
  if (!archive.IsStoring()) object.Serialize(archive);
}

string16 SerializableToXml(const Serializable& object, int level) {
  Archive archive(true);
  StoreToArchive(object, archive);
  return archive.ToXml(level);
}

// With a null element the archive stays empty, so the Field calls find nothing to assign.
void SerializableFromXml(Serializable& object, const DomNodePtr& element) {
  Archive archive(false);
  archive.FromXml(element);
  object.Serialize(archive);
}

}  // namespace tesselo
