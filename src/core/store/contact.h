// An entry of the user's address book as the account server keeps it, and
// the one contact the client makes itself: the memory-only contact standing
// for the logged-in user.
#ifndef VISTRAMA_CORE_STORE_CONTACT_H_
#define VISTRAMA_CORE_STORE_CONTACT_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/store/contact_route.h"
#include "core/store/ds_object.h"
#include "core/store/ds_object_manager.h"

namespace tesselo {

class ContactManager;

// A copy's own shared-from-this link starts empty. Main thread.
class Contact : public DsObjectT<Contact, ContactManager>,
                public std::enable_shared_from_this<Contact> {
 public:
  static constexpr char16 kTypeName[] = u"Contact";

  Contact() = default;
  Contact(const Contact&) = default;
  Contact& operator=(const Contact&) = default;

  // Texts, "Rank" (0 not written; read as 32-bit, 0 when not a number),
  // "Visible" (always written; "true" and "false" read, other text leaves
  // it), "Alt" and "Route" lists of text.
  void Serialize(Archive& archive) override;
  // Appends an e-mail route for every route of kind "Email" with an address.
  void ResolveReferences() override;

  // First and last name, either of them, the first Alt string, the first
  // e-mail route's address, or empty; never the nickname.
  string16 GetDisplayName() const;
  // The display name, then " <address>" when the first e-mail route's
  // address differs from it.
  string16 GetAddressLabel() const;
  // Some e-mail route has exactly the route's address.
  bool HasEmailRoute(const EmailRoute& route) const;
  // Appends the route and its text form "Email:address".
  void AddEmailRoute(const EmailRoute& route);

  // The first of: nickname, first name (when preferred), last name, first
  // name, first Alt string, first e-mail address; with A-Z lowered. Keys
  // that differ only in ASCII case are equal; other units are kept as they
  // are, so keys compare by code unit.
  string16 GetSortKey(bool prefer_firstname) const;
  // Whether GetSortKey would be empty, without building it.
  bool HasSortKey() const;
  // The first or last name begins with `word` ignoring case; unless strict,
  // also an Alt string or an e-mail address. An empty word matches.
  bool MatchesWord(const string16& word, bool strict) const;
  // One word (no space, or one followed only by spaces) matches loosely;
  // two words separated by spaces must each begin the first or last name;
  // a leading space or a third word matches nothing.
  bool MatchesText(const string16& text) const;

  // The user's own contact: nickname "Me", rank 1, Id `user_id`, revision 1,
  // visible, memory-only, and one e-mail route with an empty address.
  static std::shared_ptr<Contact> CreateSelf(uint64_t user_id);

  string16 nickname_;
  string16 firstname_;
  string16 lastname_;
  int32_t rank_ = 0;  // 0: unranked
  string16 photoUrl_;
  string16 origin_;
  string16 icon_;
  string16 metadata_;
  bool visible_ = true;  // offered in completions
  std::vector<string16> alt_;
  std::vector<GenericRoute> routes_;
  // Derived from routes_; not stored.
  std::vector<EmailRoute> emailRoutes_;
};

// How a contact search orders its answer.
enum ContactSearchOrder : int {
  kContactOrderByRank = 1,       // only ranked contacts; by rank, then LocalId
  kContactOrderByFirstName = 2,  // by sort key preferring the first name
  kContactOrderByLastName = 3,   // by sort key preferring the last name
};

// The answer of a search: contacts and a cursor that starts at the first.
class ContactSearchResult {
 public:
  ContactSearchResult() = default;
  explicit ContactSearchResult(std::vector<std::shared_ptr<Contact>> contacts)
      : contacts_(std::move(contacts)) {}

  // The next contact, owned by the result; null at the end.
  Contact* Next() { return cursor_ < contacts_.size() ? contacts_[cursor_++].get() : nullptr; }
  const std::vector<std::shared_ptr<Contact>>& contacts() const { return contacts_; }

 private:
  std::vector<std::shared_ptr<Contact>> contacts_;
  size_t cursor_ = 0;
};

class ContactManager : public DsObjectSingletonManagerT<Contact, ContactManager> {
 public:
  // The visible contacts with a sort key that match `text`
  // (Contact::MatchesText), the user's own contact first, ordered; empty
  // while logged out (an anonymous session counts as logged in). Ties keep
  // LocalId order.
  ContactSearchResult Search(ContactSearchOrder order, const string16& text) const;
  // The first contact in LocalId order, visible or not, with the route's
  // address; null when none, or when the route holds no address.
  std::shared_ptr<Contact> FindContact(const EmailRoute& route) const;

  // Applies the user's own contact (Contact::CreateSelf) like an object from
  // the server, with notify and save off: it replaces a held contact of that
  // Id, is told only when notices are already on, and is never saved.
  void AddSelfContact(uint64_t user_id);

 private:
  friend class Singleton<ContactManager>;
  ContactManager() = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_STORE_CONTACT_H_
