// Completion search over the ContactManager's contacts: which contacts a
// typed text finds, the own contact first, the three orders, and the sort
// keys they use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/utf.h"
#include "core/store/contact.h"
#include "core/store/login_manager.h"
#include "store/manager_test_support.h"

namespace tesselo {
namespace {

struct ContactSpec {
  uint64_t id;
  const char16* first;
  const char16* last;
  const char16* nick = u"";
  std::vector<string16> alt = {};
  std::vector<string16> routes = {};  // whole route texts
  int32_t rank = 0;
  bool visible = true;
};

// Contacts as the server sends them: routes as text, resolved on applying.
std::shared_ptr<Contact> MakeContact(const ContactSpec& spec) {
  auto contact = std::make_shared<Contact>();
  contact->set_id(spec.id);
  contact->set_revision(1);
  contact->firstname_ = spec.first;
  contact->lastname_ = spec.last;
  contact->nickname_ = spec.nick;
  contact->alt_ = spec.alt;
  for (const string16& route : spec.routes) contact->routes_.emplace_back(route);
  contact->rank_ = spec.rank;
  contact->visible_ = spec.visible;
  return contact;
}

class ContactSearchTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    LoginManager::Instance()->SetState(kLoginStateLoggedIn);
  }
  void TearDown() override {
    LoginManager::Instance()->set_self_contact_id(0);
    ManagerTest::TearDown();
  }

  void Apply(const std::vector<ContactSpec>& specs) {
    std::vector<DsObjectPtr> contacts;
    for (const ContactSpec& spec : specs) contacts.push_back(MakeContact(spec));
    ContactManager::Instance()->ApplyServerObjects(contacts, false);
  }

  // The server ids of the answer, in order, read through the cursor.
  static std::vector<uint64_t> IdsOf(ContactSearchResult result) {
    std::vector<uint64_t> ids;
    while (Contact* contact = result.Next()) ids.push_back(contact->id());
    return ids;
  }
  static std::vector<uint64_t> Search(const string16& text,
                                      ContactSearchOrder order = kContactOrderByFirstName) {
    return IdsOf(ContactManager::Instance()->Search(order, text));
  }
};

using Ids = std::vector<uint64_t>;

// The address book of the completion cases: who has "an" where.
const std::vector<ContactSpec> kBook = {
    {1, u"Ann", u"Lee", u"", {}, {u"Email:ann@lee.org"}},
    {2, u"Bob", u"Anders"},
    {3, u"Carl", u"Zed", u"", {u"Andy"}},
    {4, u"Dave", u"Moe", u"", {}, {u"Email:anon@x.org"}},
    {5, u"Ed", u"Foo", u"", {u"Edward"}, {u"Email:ed@foo.org", u"Skype:anna"}},
    {6, u"Annette", u"Lemon"},
    {7, u"Lee", u"Annan"},
};

TEST_F(ContactSearchTest, TypedTextFindsByNamesAltAndAddresses) {
  Apply(kBook);
  struct Case {
    const char16* text;
    Ids ids;  // ordered by the first-name key
  };
  const Case kCases[] = {
      // Two letters: first and last name prefixes, then an Alt string or an
      // address; a route of another kind is not an address.
      {u"an", {1, 6, 2, 3, 4, 7}},
      {u"AN", {1, 6, 2, 3, 4, 7}},
      {u"anne", {6}},
      {u"", {1, 6, 2, 3, 4, 5, 7}},
      // Two words each begin the first or the last name, whatever the spaces
      // between; Alt strings and addresses do not count.
      {u"an le", {1, 6, 7}},
      {u"an   le", {1, 6, 7}},
      {u"le an", {1, 6, 7}},
      {u"ann lee", {1, 7}},
      {u"ca an", {}},
      {u"da an", {}},
      {u"an zzz", {}},
      // A word followed only by spaces is the word alone.
      {u"an  ", {1, 6, 2, 3, 4, 7}},
      // Three words, a leading space, or spaces after the second word find
      // nothing.
      {u"ann lee x", {}},
      {u" an", {}},
      {u"ann lee ", {}},
      {u"  ", {}},
      {u"ed@", {5}},
      {u"edw", {5}},
      {u"anna", {7}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    EXPECT_EQ(c.ids, Search(c.text));
  }
}

TEST_F(ContactSearchTest, HostileTextFindsNothingOrWhatItPrefixes) {
  Apply(kBook);
  const string16 long_word(100000, u'a');
  const string16 many_spaces = u"an" + string16(50000, u' ') + u"le";
  const string16 lone_surrogate(1, static_cast<char16>(0xD800));
  const string16 nul_inside(u"an\0x", 4);
  EXPECT_EQ(Ids{}, Search(long_word));
  EXPECT_EQ((Ids{1, 6, 7}), Search(many_spaces));
  EXPECT_EQ(Ids{}, Search(lone_surrogate));
  EXPECT_EQ(Ids{}, Search(nul_inside));
  EXPECT_EQ(Ids{}, Search(u"\u00c4\u4e2d"));
}

TEST_F(ContactSearchTest, HiddenAndUnnamedContactsAreNeverOffered) {
  Apply({
      {1, u"Hidden", u"Person", u"", {}, {u"Email:hidden@x.org"}, 3, false},
      // Only a nickname: found through Alt strings and addresses, sorted by
      // the nickname.
      {2, u"", u"", u"Zed", {u"Bea"}, {u"Email:zz@x.org"}},
      {3, u"Yan", u"", u"", {}, {u"Email:yz@x.org"}},
      // Nothing to show: no names, no Alt string, no e-mail route.
      {4, u"", u"", u"", {}, {u"Skype:who"}},
      {5, u"", u"", u"Nick", {}, {}},
  });
  const ContactManager* contacts = ContactManager::Instance();
  EXPECT_EQ(Ids{}, Search(u"hid"));
  EXPECT_EQ(Ids{}, Search(u"hidden@"));
  std::shared_ptr<Contact> hidden = contacts->FindContact(EmailRoute(string16(u" Hidden@X.org ")));
  ASSERT_NE(nullptr, hidden);
  EXPECT_EQ(1u, hidden->id());

  EXPECT_EQ(Ids{}, Search(u"ze"));
  EXPECT_EQ(Ids{2}, Search(u"be"));
  EXPECT_EQ(Ids{2}, Search(u"zz"));
  // "yan" before "zed", though the nickname-only contact's Alt and address
  // would sort first. A nickname alone gives a sort key, so the empty text
  // offers that contact, but no typed word finds it.
  EXPECT_EQ((Ids{5, 3, 2}), Search(u""));
  EXPECT_EQ(Ids{}, Search(u"who"));
  EXPECT_EQ(Ids{}, Search(u"nick"));
}

TEST_F(ContactSearchTest, FindContactTakesTheFirstByLocalIdAndNeverAnEmptyAddress) {
  Apply({{1, u"A", u"", u"", {}, {u"Email:same@x.org"}},
         {2, u"B", u"", u"", {}, {u"Email:same@x.org"}}});
  ContactManager* contacts = ContactManager::Instance();
  contacts->AddSelfContact(50);
  std::shared_ptr<Contact> found = contacts->FindContact(EmailRoute(string16(u"SAME@x.org")));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(1u, found->id());
  EXPECT_EQ(nullptr, contacts->FindContact(EmailRoute(string16(u"other@x.org"))));
  // The own contact's route has no address; text that is no address must
  // not name it.
  EXPECT_EQ(nullptr, contacts->FindContact(EmailRoute(string16(u"not an address"))));
  EXPECT_EQ(nullptr, contacts->FindContact(EmailRoute()));
}

TEST_F(ContactSearchTest, OwnContactComesFirstWhenItMatches) {
  Apply({{1, u"Alan", u"Zorn"}, {2, u"Abe", u"Young"}, {3, u"Bert", u"Xu"}});
  ContactManager* contacts = ContactManager::Instance();
  // As at login: the own contact, then the server's record of the user,
  // which keeps the own contact's LocalId.
  contacts->AddSelfContact(40);
  const uint64_t self = contacts->GetLocalId(40);
  LoginManager::Instance()->set_self_contact_id(self);
  Apply({{40, u"Zack", u"Able", u"", {}, {u"Email:zack@x.org"}, 1}});
  ASSERT_EQ(self, contacts->GetLocalId(40));

  EXPECT_EQ((Ids{40, 2, 1}), Search(u"a"));
  EXPECT_EQ((Ids{40, 2, 1}), Search(u"a", kContactOrderByLastName));
  EXPECT_EQ((Ids{3}), Search(u"b"));
  EXPECT_EQ((Ids{40, 2, 1, 3}), Search(u""));
}

TEST_F(ContactSearchTest, ThreeOrders) {
  Apply({
      {1, u"Cora", u"Adams", u"", {}, {}, 2},
      {2, u"Abel", u"Cole", u"", {}, {}, 0},
      {3, u"Bea", u"Burns", u"", {}, {}, -4},
      {4, u"Dan", u"Aaron", u"", {}, {}, 2},
      {5, u"Eve", u"", u"", {}, {}, 2},
      {6, u"", u"Ames", u"Bo", {}, {}, 1},
  });
  struct Case {
    ContactSearchOrder order;
    Ids ids;
  };
  const Case kCases[] = {
      // Eve has no last name: her first name is her key either way; the
      // nickname beats both names.
      {kContactOrderByFirstName, {2, 3, 6, 1, 4, 5}},
      {kContactOrderByLastName, {4, 1, 6, 3, 2, 5}},
      // Only ranked contacts; ascending signed rank, ties by LocalId.
      {kContactOrderByRank, {3, 6, 1, 4, 5}},
      // Not an order: the matches in LocalId order.
      {static_cast<ContactSearchOrder>(9), {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.order);
    EXPECT_EQ(c.ids, Search(u"", c.order));
  }
}

TEST_F(ContactSearchTest, RankOrderKeepsTheOwnContactAmongTheRanks) {
  Apply({{1, u"Amy", u"", u"", {}, {}, -1}, {2, u"Abe", u"", u"", {}, {}, 1}});
  ContactManager* contacts = ContactManager::Instance();
  contacts->AddSelfContact(40);
  LoginManager::Instance()->set_self_contact_id(contacts->GetLocalId(40));
  Apply({{40, u"Al", u"", u"", {}, {}, 1}});
  // Sorted like the others: after the rank -1, and after Abe's equal rank
  // with its larger LocalId.
  EXPECT_EQ((Ids{1, 2, 40}), Search(u"a", kContactOrderByRank));
}

TEST_F(ContactSearchTest, KeysLowerAsciiOnlyAndCompareByCodeUnit) {
  struct Case {
    const char16* name;
    const char16* key;
  };
  const Case kCases[] = {
      {u"ANN", u"ann"},
      {u"\u00c4rger", u"\u00c4rger"},  // Latin-1 letters keep their case
      {u"\u0130stanbul", u"\u0130stanbul"},
      {u"\u03a9mega", u"\u03a9mega"},
      {u"\uff21bc", u"\uff21bc"},  // fullwidth A is no ASCII letter
      {u"\U0001d49cLPHA", u"\U0001d49clpha"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    Contact contact;
    contact.firstname_ = c.name;
    EXPECT_EQ(c.key, contact.GetSortKey(true));
  }

  Apply({
      {1, u"\uff21bc", u""},
      {2, u"\u4e2d\u6587", u""},
      {3, u"\u00c9mile", u""},
      {4, u"ZO\u00cb", u""},
      {5, u"\U0001d49clpha", u""},
      {6, u"\u03a9mega", u""},
      {7, u"zo\u00cb", u""},
      {8, u"\u00c4rger", u""},
  });
  // Code unit order of the keys: ASCII, Latin-1, Greek, CJK, surrogates,
  // fullwidth. Equal keys ("zo\u00cb") keep LocalId order.
  EXPECT_EQ((Ids{4, 7, 8, 3, 6, 2, 5, 1}), Search(u""));
}

TEST_F(ContactSearchTest, LongKeysCompareToTheirLastUnit) {
  // Keys that share their first eight units, differ only in ASCII case, or
  // one of which begins the other.
  Apply({
      {1, u"Alexandrina", u""},
      {2, u"ALEXANDRA", u""},
      {3, u"alexandrinA", u""},
      {4, u"Alexandrin", u""},
      {5, u"Alexandrina\u00c9", u""},
      {6, u"Alexandrinb", u""},
      {7, u"Alexandrinaa", u""},
      {8, u"", u"Alexandrina"},
  });
  EXPECT_EQ((Ids{2, 4, 1, 3, 8, 7, 5, 6}), Search(u""));
  EXPECT_EQ((Ids{1, 3, 8, 7, 5}), Search(u"ALEXANDRINA", kContactOrderByLastName));
}

TEST_F(ContactSearchTest, NothingWhileLoggedOutAnonymousAllowed) {
  Apply(kBook);
  LoginManager* login = LoginManager::Instance();
  login->SetState(kLoginStateAuthorizing);
  ContactSearchResult result = ContactManager::Instance()->Search(kContactOrderByFirstName, u"");
  EXPECT_EQ(nullptr, result.Next());
  EXPECT_EQ(nullptr, result.Next());

  LoginStore anonymous;
  anonymous.anonymous_ = true;
  login->set_login_for_testing(anonymous);
  login->SetState(kLoginStateLoggedIn);
  EXPECT_EQ(7u, Search(u"").size());
  login->set_login_for_testing(LoginStore());
}

TEST_F(ContactSearchTest, EmptyManagerGivesAnEmptyResult) {
  ContactSearchResult result = ContactManager::Instance()->Search(kContactOrderByRank, u"a");
  EXPECT_TRUE(result.contacts().empty());
  EXPECT_EQ(nullptr, result.Next());
}

}  // namespace
}  // namespace tesselo
