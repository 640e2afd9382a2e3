#include "core/store/contact.h"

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

}  // namespace tesselo
