/*
 * Loads a table of keys and texts from an XML file and turns its entries into display text. Load
 * parses the file and swaps the table in; Lookup reads it under the same mutex, and the Localize
 * functions convert the text to UTF-16 and fill in arguments. LocalizeSegments instead splits a
 * text into plain and named parts.
 */
#include "core/foundation/localized_strings.h"

#include "core/foundation/config_settings.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/file.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"

namespace tesselo {

LocalizedStrings* LocalizedStrings::Instance() {
  static LocalizedStrings* instance = new LocalizedStrings;
  return instance;
}

LocalizedStrings::LocalizedStrings(const string16& path) : path_(path) {}

string16 LocalizedStrings::path() const {
  if (path_) return *path_;
  return ConfigSettings::Instance()->Get(u"Localization", u"File",
                                         GetResourceFolder() + u"/strings.xml");
}

bool LocalizedStrings::Load() {
  std::vector<uint8_t> bytes;
  // A file that cannot be read or parsed leaves the earlier table in use. One that parses but
  // holds no complete entry replaces it with an empty table, and Load returns false.
  if (!File::ReadFile(path(), &bytes)) return false;
  DomDocumentPtr document = DomDocument::ParseXml(bytes.data(), bytes.size(), string16(), 0);
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  if (!root) return false;
  DomNodeList strings;
  root->GetElementsByTagName(u"String", &strings);
  std::map<std::string, std::string> entries;
  for (const DomNodePtr& entry : strings) {
    DomNodePtr key = FindChildElementByName(entry, u"Key");
    DomNodePtr value = FindChildElementByName(entry, u"Value");
    if (!key || !value) continue;
    // emplace keeps the first entry when a key occurs twice.
    entries.emplace(Utf16ToUtf8(key->GetTextContent()), Utf16ToUtf8(value->GetTextContent()));
  }
  // Parsing is done before locking, so lookups wait only for the swap. The cache must be cleared
  // under the same lock, or it would go on answering with the old table's texts.
  std::lock_guard<std::mutex> lock(mutex_);
  entries_ = std::move(entries);
  cache_.clear();
  return !entries_.empty();
}

std::string LocalizedStrings::Lookup(const char* key) {
  if (!key) return std::string();
  std::lock_guard<std::mutex> lock(mutex_);
  auto cached = cache_.find(key);
  if (cached != cache_.end()) return cached->second;
  auto entry = entries_.find(key);
  // Misses are not cached; to the caller an unknown key looks the same as an entry with an empty
  // value.
  if (entry == entries_.end()) return std::string();
  cache_.emplace(key, entry->second);
  return entry->second;
}

string16 Localize(const char* key) {
  return Utf8ToUtf16(LocalizedStrings::Instance()->Lookup(key));
}

string16 Localize(const char* key, const string16& arg0) {
  string16 text = Localize(key);
  size_t at = text.find(u"{0}");
  // Only the first "{0}" is replaced.
  if (at != string16::npos) text.replace(at, 3, arg0);
  return text;
}

string16 SubstituteArguments(const string16& text, const string16& arg0, const string16& arg1) {
  // Both places are found before anything is inserted, so markers inside an argument stay literal:
  // "{0} of {1}" with "{1}" and "9" gives "{1} of 9". A missing marker is npos, which `position`
  // never reaches.
  size_t first = text.find(u"{0}");
  size_t second = text.find(u"{1}");
  string16 result;
  result.reserve(text.size() + arg0.size() + arg1.size());
  size_t position = 0;
  while (position < text.size()) {
    if (position == first) {
      result += arg0;
      position += 3;
    } else if (position == second) {
      result += arg1;
      position += 3;
    } else {
      result += text[position++];
    }
  }
  return result;
}

string16 Localize(const char* key, const string16& arg0, const string16& arg1) {
  return SubstituteArguments(Localize(key), arg0, arg1);
}

// Walks the text once, gathering a name and a plain part until a brace closes the segment. "Read
// {link:the terms} now" gives the text "Read ", a placeholder named "link" with "the terms", and
// the text " now".
std::vector<LocalizedSegment> SplitLocalizedSegments(const string16& text) {
  std::vector<LocalizedSegment> segments;
  string16 plain, name;
  uint32_t kind = LocalizedSegment::kText;
  bool in_name = false;
  auto flush = [&] {
    // Uses the current `kind`, so callers must flush before they change it.
    segments.push_back(LocalizedSegment{kind, name, plain});
    plain.clear();
    name.clear();
  };
  for (char16 unit : text) {
    if (unit == u'{') {
      if (!plain.empty()) flush();
      kind = LocalizedSegment::kPlaceholder;
      in_name = true;
    } else if (unit == u'}') {
      if (!plain.empty() && !name.empty()) flush();
      kind = LocalizedSegment::kText;
    } else if (unit == u':' && in_name) {
      // Only the first colon ends the name; in "{a:b:c}" the text is "b:c".
      in_name = false;
    } else if (in_name) {
      name += unit;
    } else {
      plain += unit;
    }
  }
  if (!plain.empty()) flush();
  return segments;
}

std::vector<LocalizedSegment> LocalizeSegments(const char* key) {
  return SplitLocalizedSegments(Localize(key));
}

std::string GetDefaultLocale() { return "en-US"; }

}  // namespace tesselo
