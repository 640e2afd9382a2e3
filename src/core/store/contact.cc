#include "core/store/contact.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/foundation/string_utils.h"
#include "core/foundation/thread_check.h"
#include "core/store/login_manager.h"

namespace tesselo {

void Contact::Serialize(Archive& archive) {
  archive.SetName(kTypeName);
  DsObject::Serialize(archive);
  archive.Field(u"Nickname", nickname_);
  archive.Field(u"Firstname", firstname_);
  archive.Field(u"Lastname", lastname_);
  archive.Field(u"Rank", rank_);
  archive.Field(u"PhotoUrl", photoUrl_);
  archive.Field(u"Origin", origin_);
  archive.Field(u"Icon", icon_);
  archive.Field(u"Metadata", metadata_);
  // Written whatever its value: its default is true, an absent tag false.
  TSBoolT<0> visible(visible_);
  string16 text = visible.ToString();
  archive.Field(u"Visible", text);
  if (!archive.IsStoring()) {
    visible.SetFromString(text);
    visible_ = visible.value();
  }
  archive.Field(u"Alt", alt_);
  SerializeRoutes(archive, u"Route", routes_);
}

void Contact::ResolveReferences() {
  for (const GenericRoute& route : routes_) {
    EmailRoute email(route);
    if (email.IsValid()) emailRoutes_.push_back(email);
  }
}

string16 Contact::GetDisplayName() const {
  if (!firstname_.empty() && !lastname_.empty()) return firstname_ + u" " + lastname_;
  if (!firstname_.empty()) return firstname_;
  if (!lastname_.empty()) return lastname_;
  if (!alt_.empty()) return alt_.front();
  if (!emailRoutes_.empty()) return emailRoutes_.front().address();
  return string16();
}

string16 Contact::GetAddressLabel() const {
  string16 label = GetDisplayName();
  if (!emailRoutes_.empty() && emailRoutes_.front().address() != label) {
    label += u" <" + emailRoutes_.front().address() + u">";
  }
  return label;
}

bool Contact::HasEmailRoute(const EmailRoute& route) const {
  for (const EmailRoute& own : emailRoutes_) {
    if (own.address() == route.address()) return true;
  }
  return false;
}

void Contact::AddEmailRoute(const EmailRoute& route) {
  emailRoutes_.push_back(route);
  routes_.emplace_back(kEmailRouteKind, route.address());
}

namespace {

// The text GetSortKey lowers; null when it would be empty.
const string16* SortKeySource(const Contact& contact, bool prefer_firstname) {
  const string16* names[] = {&contact.nickname_, prefer_firstname ? &contact.firstname_ : nullptr,
                             &contact.lastname_, &contact.firstname_};
  for (const string16* name : names) {
    if (name && !name->empty()) return name;
  }
  if (!contact.alt_.empty() && !contact.alt_.front().empty()) return &contact.alt_.front();
  if (!contact.emailRoutes_.empty() && !contact.emailRoutes_.front().address().empty()) {
    return &contact.emailRoutes_.front().address();
  }
  return nullptr;
}

}  // namespace

string16 Contact::GetSortKey(bool prefer_firstname) const {
  const string16* source = SortKeySource(*this, prefer_firstname);
  // A-Z only: the C library's tolower is undefined for most UTF-16 units.
  return source ? LowerAscii(*source) : string16();
}

bool Contact::HasSortKey() const { return SortKeySource(*this, true) != nullptr; }

namespace {

// The words of a typed text as MatchesText reads them: none when nothing can
// match, one (matched loosely) or two (each matched strictly).
struct SearchWords {
  int count = 0;
  string16 first;
  string16 second;
};

SearchWords SplitSearchText(const string16& text) {
  const size_t space = text.find(u' ');
  SearchWords words;
  if (space == 0) return words;
  words.count = 1;
  if (space == string16::npos) {
    words.first = text;
    return words;
  }
  const size_t second = text.find_first_not_of(u' ', space);
  words.first = text.substr(0, space);
  if (second == string16::npos) return words;
  if (text.find(u' ', second) != string16::npos) return SearchWords();
  words.count = 2;
  words.second = text.substr(second);
  return words;
}

// StartsWithIgnoreCase(text, prefix) with the C library's tolower looked up
// once for the 256 units it can fold and the prefix folded once: the same
// answers, without two library calls per unit compared.
class PrefixMatcher {
 public:
  explicit PrefixMatcher(string16 prefix) : prefix_(std::move(prefix)) {
    for (int unit = 0; unit < 256; ++unit) lower_[unit] = static_cast<char16>(std::tolower(unit));
    folded_.resize(prefix_.size());
    for (size_t i = 0; i < prefix_.size(); ++i) folded_[i] = Fold(prefix_[i]);
  }
  bool operator()(const string16& text) const {
    if (prefix_.size() > text.size()) return false;
    for (size_t i = 0; i < prefix_.size(); ++i) {
      if (text[i] != prefix_[i] && Fold(text[i]) != folded_[i]) return false;
    }
    return true;
  }

 private:
  char16 Fold(char16 unit) const { return unit <= 0xFF ? lower_[unit] : unit; }

  string16 prefix_;
  string16 folded_;
  char16 lower_[256];
};

// `starts(text)`: whether the text begins with the word, ignoring case.
template <class StartsWithWord>
bool MatchesWordOf(const Contact& contact, const StartsWithWord& starts, bool strict) {
  if (starts(contact.firstname_) || starts(contact.lastname_)) return true;
  if (strict) return false;
  for (const string16& alt : contact.alt_) {
    if (starts(alt)) return true;
  }
  for (const EmailRoute& route : contact.emailRoutes_) {
    if (starts(route.address())) return true;
  }
  return false;
}

// Contact::MatchesText for one typed text, split and folded once.
class TextMatcher {
 public:
  explicit TextMatcher(const string16& text) : TextMatcher(SplitSearchText(text)) {}
  bool Matches(const Contact& contact) const {
    if (count_ == 1) return MatchesWordOf(contact, first_, false);
    return count_ == 2 && MatchesWordOf(contact, first_, true) &&
           MatchesWordOf(contact, second_, true);
  }

 private:
  explicit TextMatcher(SearchWords words)
      : count_(words.count), first_(std::move(words.first)), second_(std::move(words.second)) {}

  int count_;
  PrefixMatcher first_;
  PrefixMatcher second_;
};

}  // namespace

bool Contact::MatchesWord(const string16& word, bool strict) const {
  return MatchesWordOf(
      *this, [&word](const string16& text) { return StartsWithIgnoreCase(text, word); }, strict);
}

bool Contact::MatchesText(const string16& text) const { return TextMatcher(text).Matches(*this); }

std::shared_ptr<Contact> Contact::CreateSelf(uint64_t user_id) {
  auto self = std::make_shared<Contact>();
  self->nickname_ = u"Me";
  self->rank_ = 1;
  self->set_id(user_id);
  self->AddEmailRoute(EmailRoute(string16()));
  self->set_revision(1);
  self->visible_ = true;
  self->set_mem_only(true);
  return self;
}

void ContactManager::AddSelfContact(uint64_t user_id) {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  ApplyObjectsToManagers({Contact::CreateSelf(user_id)}, false, false);
}

namespace {

// A found contact and its sort key, read in place: the key's first eight
// units, lowered and packed so that integer order is key order, settle most
// comparisons without going back to the contact.
struct KeyedMatch {
  uint64_t head[2];
  const string16* key;  // SortKeySource: never null for a found contact
  size_t size;          // of the key
  const std::shared_ptr<Contact>* contact;
  uint32_t position;  // in LocalId order: ties keep it
};

constexpr size_t kHeadUnits = 8;

KeyedMatch MakeKeyedMatch(const std::shared_ptr<Contact>& contact, bool prefer_firstname,
                          uint32_t position) {
  const string16* key = SortKeySource(*contact, prefer_firstname);
  KeyedMatch match{{0, 0}, key, key->size(), &contact, position};
  for (size_t i = 0; i < kHeadUnits; ++i) {
    uint64_t& head = match.head[i / 4];
    head = (head << 16) | (i < key->size() ? LowerAscii((*key)[i]) : 0);
  }
  return match;
}

// The order of GetSortKey's strings, without making them; ties by position.
bool KeyLess(const KeyedMatch& a, const KeyedMatch& b) {
  if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
  if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
  const size_t length = std::min(a.size, b.size);
  for (size_t i = kHeadUnits; i < length; ++i) {
    const char16 x = LowerAscii((*a.key)[i]);
    const char16 y = LowerAscii((*b.key)[i]);
    if (x != y) return x < y;
  }
  if (a.size != b.size) return a.size < b.size;
  return a.position < b.position;
}

}  // namespace

ContactSearchResult ContactManager::Search(ContactSearchOrder order, const string16& text) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  const LoginManager* login = LoginManager::Instance();
  if (!login->IsLoggedIn(true)) return ContactSearchResult();
  const TextMatcher matcher(text);
  const bool by_rank = order == kContactOrderByRank;
  const bool by_key = order == kContactOrderByFirstName || order == kContactOrderByLastName;
  // The own contact goes first, except among ranks; the others are found in
  // LocalId order, which ties keep. The map's pointers are held while
  // sorting and copied once into the answer.
  const uint64_t self = by_rank ? 0 : login->GetSelfContactId();
  const std::shared_ptr<Contact>* own = nullptr;
  std::vector<const std::shared_ptr<Contact>*> found;
  std::vector<KeyedMatch> keyed;
  for (const auto& [local_id, contact] : byLocalId_) {
    if (!contact || !contact->visible_ || !contact->HasSortKey()) continue;
    if (by_rank && contact->rank_ == 0) continue;
    if (!matcher.Matches(*contact)) continue;
    if (self != 0 && local_id == self) {
      own = &contact;
    } else if (by_key) {
      keyed.push_back(MakeKeyedMatch(contact, order == kContactOrderByFirstName,
                                     static_cast<uint32_t>(keyed.size())));
    } else {
      found.push_back(&contact);
    }
  }

  std::vector<std::shared_ptr<Contact>> contacts;
  contacts.reserve((own ? 1 : 0) + found.size() + keyed.size());
  if (own) contacts.push_back(*own);
  if (by_key) {
    // Positions break ties: an unstable sort keeps LocalId order.
    std::sort(keyed.begin(), keyed.end(), KeyLess);
    for (const KeyedMatch& match : keyed) contacts.push_back(*match.contact);
  } else {
    if (by_rank) {
      // Unranked ones cannot be found here; LocalIds make the order total.
      std::sort(found.begin(), found.end(), [](const auto* a, const auto* b) {
        const Contact& x = **a;
        const Contact& y = **b;
        if (x.rank_ != y.rank_) return x.rank_ < y.rank_;
        return x.local_id() < y.local_id();
      });
    }
    for (const auto* contact : found) contacts.push_back(*contact);
  }
  return ContactSearchResult(std::move(contacts));
}

std::shared_ptr<Contact> ContactManager::FindContact(const EmailRoute& route) const {
  VISTRAMA_DCHECK_ON_MAIN_THREAD();
  // The own contact carries a route without an address: an empty address
  // names nobody.
  if (!route.IsValid()) return nullptr;
  for (const auto& [local_id, contact] : byLocalId_) {
    if (contact && contact->HasEmailRoute(route)) return contact;
  }
  return nullptr;
}

}  // namespace tesselo
