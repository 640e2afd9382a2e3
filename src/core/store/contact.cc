#include "core/store/contact.h"

#include <algorithm>

#include "core/foundation/string_utils.h"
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

bool Contact::MatchesWord(const string16& word, bool strict) const {
  if (StartsWithIgnoreCase(firstname_, word) || StartsWithIgnoreCase(lastname_, word)) return true;
  if (strict) return false;
  for (const string16& alt : alt_) {
    if (StartsWithIgnoreCase(alt, word)) return true;
  }
  for (const EmailRoute& route : emailRoutes_) {
    if (StartsWithIgnoreCase(route.address(), word)) return true;
  }
  return false;
}

bool Contact::MatchesText(const string16& text) const {
  const size_t space = text.find(u' ');
  if (space == string16::npos) return MatchesWord(text, false);
  if (space == 0) return false;
  const string16 first = text.substr(0, space);
  const size_t second = text.find_first_not_of(u' ', space);
  if (second == string16::npos) return MatchesWord(first, false);
  if (text.find(u' ', second) != string16::npos) return false;
  return MatchesWord(first, true) && MatchesWord(text.substr(second), true);
}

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
  ApplyObjectsToManagers({Contact::CreateSelf(user_id)}, false, false);
}

ContactSearchResult ContactManager::Search(ContactSearchOrder order, const string16& text) const {
  const LoginManager* login = LoginManager::Instance();
  if (!login->IsLoggedIn(true)) return ContactSearchResult();
  std::vector<std::shared_ptr<Contact>> found;
  for (const auto& [local_id, contact] : byLocalId_) {
    if (!contact || !contact->visible_ || !contact->HasSortKey()) continue;
    if (order == kContactOrderByRank && contact->rank_ == 0) continue;
    if (contact->MatchesText(text)) found.push_back(contact);
  }

  // The own contact goes first; the others keep LocalId order, so that
  // ties of the stable sorts below stay in that order.
  auto begin = found.begin();
  const uint64_t self = login->GetSelfContactId();
  auto own = std::find_if(found.begin(), found.end(),
                          [self](const auto& contact) { return contact->local_id() == self; });
  if (self != 0 && own != found.end()) {
    std::rotate(found.begin(), own, own + 1);
    ++begin;
  }

  if (order == kContactOrderByFirstName || order == kContactOrderByLastName) {
    // Each key once, not once per comparison.
    std::vector<std::pair<string16, std::shared_ptr<Contact>>> keyed;
    keyed.reserve(found.end() - begin);
    for (auto it = begin; it != found.end(); ++it) {
      keyed.emplace_back((*it)->GetSortKey(order == kContactOrderByFirstName), std::move(*it));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : keyed) *begin++ = std::move(entry.second);
  } else if (order == kContactOrderByRank) {
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      if ((a->rank_ == 0) != (b->rank_ == 0)) return a->rank_ != 0;
      if (a->rank_ != b->rank_) return a->rank_ < b->rank_;
      return a->local_id() < b->local_id();
    });
  }
  return ContactSearchResult(std::move(found));
}

std::shared_ptr<Contact> ContactManager::FindContact(const EmailRoute& route) const {
  // The own contact carries a route without an address: an empty address
  // names nobody.
  if (!route.IsValid()) return nullptr;
  for (const auto& [local_id, contact] : byLocalId_) {
    if (contact && contact->HasEmailRoute(route)) return contact;
  }
  return nullptr;
}

}  // namespace tesselo
