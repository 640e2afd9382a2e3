// The neutral form of a stored object: a named bag of tagged values in which
// a tag may repeat (lists) and a value may be a nested archive. A stored type
// describes its fields once, in Serialize; the archive's direction decides
// whether each Field call writes the field into the archive or reads it out.
//
// Archives are plain values built for one transfer, used by one thread.
#ifndef VISTRAMA_CORE_STORE_ARCHIVE_H_
#define VISTRAMA_CORE_STORE_ARCHIVE_H_

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/foundation/dom_node.h"
#include "core/foundation/string16.h"
#include "core/foundation/ts_bool.h"

namespace tesselo {

class Archive;

// Anything that transfers its fields through an archive.
class Serializable {
 public:
  virtual ~Serializable() = default;
  // Writes the fields into a storing archive, reads them from a loading one.
  virtual void Serialize(Archive& archive) = 0;
};

// One value of an archive: a text leaf or a nested archive.
struct ArchiveValue {
  explicit ArchiveValue(const string16& value) : isText(true), text(value) {}
  explicit ArchiveValue(std::shared_ptr<Archive> nested)
      : isText(false), child(std::move(nested)) {}

  // Empty values are never inserted.
  bool IsEmpty() const { return isText ? text.empty() : child == nullptr; }

  bool isText;
  string16 text;
  std::shared_ptr<Archive> child;
};

class Archive {
 public:
  // Tags ascending by code unit; equal tags keep their insertion order.
  using Values = std::multimap<string16, ArchiveValue>;

  explicit Archive(bool storing);

  bool IsStoring() const { return storing_; }
  // Sets the direction here and in every nested archive.
  void SetStoring(bool storing);
  void SetName(const string16& name) { name_ = name; }
  const string16& GetName() const { return name_; }
  // Drops the name and every value; the direction stays.
  void Clear();
  const Values& values() const { return values_; }

  // Inserts a value unless it is empty.
  void Insert(const string16& tag, ArchiveValue value);
  // The first text entry under the tag; false, with *out untouched, when none.
  bool GetText(const string16& tag, string16* out) const;

  // The element named after the archive, its values as child elements in
  // ascending tag order (texts escaped), nested archives one level deeper
  // under their own names, as indented UTF-8 text starting `level` tabs in.
  // Empty when the archive has no name or no values.
  string16 ToXml(int level) const;
  // Loading archives only: every child node of `element` with a name and
  // non-empty decoded text becomes a text entry. One level: nested elements
  // become text too. The name is not set. Null does nothing.
  void FromXml(const DomNodePtr& element);

  // Field transfers. Storing: empty texts, zeros and false flags are not
  // written. Loading: the first entry under the tag is read; without one the
  // field keeps its value (lists are appended to, never emptied).
  void Field(const string16& tag, string16& value);
  void Field(const string16& tag, uint64_t& value);
  // Negative values carry a "-"; read as 32-bit, 0 when the text is not a
  // number or does not fit.
  void Field(const string16& tag, int32_t& value);
  // "true" is written; read with TSBoolT::SetFromString.
  void Field(const string16& tag, TSBoolT<0>& value);
  void Field(const string16& tag, std::vector<uint64_t>& values);
  void Field(const string16& tag, std::vector<string16>& values);
  // One nested object, written as a nested archive under the tag; loading
  // reads the first nested archive under the tag.
  void Field(const string16& tag, Serializable& value);
  // Nested objects of one type; loading appends one default-constructed
  // element per nested archive under the tag and skips text entries.
  template <std::derived_from<Serializable> T>
  void Field(const string16& tag, std::vector<T>& values);

 private:
  void InsertNested(const string16& tag, Serializable& value);
  template <class Visit>
  void ForEachEntry(const string16& tag, Visit visit) const;

  bool storing_;
  string16 name_;
  Values values_;
};

// Serialize only when the archive's direction fits; otherwise nothing.
void StoreToArchive(const Serializable& object, Archive& archive);
void LoadFromArchive(Serializable& object, Archive& archive);
// The object as XML text (Archive::ToXml), and back from an element.
string16 SerializableToXml(const Serializable& object, int level);
void SerializableFromXml(Serializable& object, const DomNodePtr& element);

template <class Visit>
void Archive::ForEachEntry(const string16& tag, Visit visit) const {
  auto [begin, end] = values_.equal_range(tag);
  for (auto it = begin; it != end; ++it) visit(it->second);
}

template <std::derived_from<Serializable> T>
void Archive::Field(const string16& tag, std::vector<T>& values) {
  if (storing_) {
    for (T& value : values) InsertNested(tag, value);
    return;
  }
  ForEachEntry(tag, [&values](const ArchiveValue& entry) {
    if (entry.isText || !entry.child) return;
    T element;
    LoadFromArchive(element, *entry.child);
    values.push_back(std::move(element));
  });
}

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_ARCHIVE_H_
