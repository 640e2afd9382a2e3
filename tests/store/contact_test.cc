/*
 * Checks how contacts read email addresses out of route texts, how their fields survive a trip
 * through an archive or XML, and which name they show. A contact holds two linked lists: routes_
 * has the route texts of whatever kind, and emailRoutes_ has the addresses found among them. After
 * loading, the tests call ResolveReferences before they look at emailRoutes_, while AddEmailRoute
 * fills both lists at once. Most tests walk a table of cases and name the current one with
 * SCOPED_TRACE.
 */
#include "core/store/contact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store_test_support.h"

namespace tesselo {
namespace {

string16 Letters(size_t count) { return string16(count, u'q'); }

TEST(EmailRouteTest, ExtractAddress) {
  struct Case {
    string16 text;
    string16 address;
  };
  // The whole text must be one address: outer ASCII blanks are trimmed and letters lowercased, but
  // an address inside other words gives an empty result. The last label needs 2 to 63 letters, so
  // Letters(1) and Letters(64) fail on either side of the range. Non-ASCII input is refused, not
  // folded: U+212A, the Kelvin sign, lowercases to a plain k in Unicode, so folding before the
  // check would let it through.
  const Case cases[] = {
      {u" \tAnn.Lee+tag@Example.ORG \n", u"ann.lee+tag@example.org"},
      {u"ann@mail.example.co", u"ann@mail.example.co"},
      {u"ann@x." + Letters(1), u""},
      {u"ann@x." + Letters(2), u"ann@x." + Letters(2)},
      {u"ann@x." + Letters(5), u"ann@x." + Letters(5)},
      {u"ann@x." + Letters(63), u"ann@x." + Letters(63)},
      {u"ann@x." + Letters(64), u""},
      {u"ann@x.museum1", u""},
      {u"ann@localhost", u""},
      {u"ann @x.org", u""},
      {u"write to ann@x.org", u""},
      {u"ann@x.org, bob@y.org", u""},
      {u"", u""},
      {u"   ", u""},
      {u"\u00e4nn@x.org", u""},
      {u"ann@x.org\u00a0", u""},
      {u"\u00c0nn@x.org", u""},
      {u"ANN@\u212A.org", u""},
      {string16(1, 0xD800) + u"a@x.org", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(c.address, EmailRoute::ExtractAddress(c.text));
    EXPECT_EQ(!c.address.empty(), EmailRoute(c.text).IsValid());
  }
}

TEST(EmailRouteTest, RoutesOfKindEmailOnly) {
  struct Case {
    const char16* text;
    const char16* address;
  };
  // The kind is matched with its exact case, so "email:" and "EMAIL:" give no address. What
  // follows the colon is trimmed and lowercased as in ExtractAddress.
  const Case cases[] = {
      {u"Email:Ann@X.org", u"ann@x.org"},
      {u"Email: ann@x.org ", u"ann@x.org"},
      {u"email:ann@x.org", u""},
      {u"EMAIL:ann@x.org", u""},
      {u"Email", u""},
      {u"Email:", u""},
      {u"Phone:12345", u""},
      {u"ann@x.org", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    EXPECT_EQ(c.address, EmailRoute(GenericRoute(string16(c.text))).address());
  }
  EXPECT_EQ(u"Email:a@b.cd", GenericRoute(u"Email", u"a@b.cd").text());
  EXPECT_FALSE(GenericRoute().IsValid());
  // A generic route needs no colon or known kind to be valid.
  EXPECT_TRUE(GenericRoute(string16(u"x")).IsValid());
}

// A contact read back the way the managers take it: from XML, then resolved.
Contact ThroughXml(const Contact& contact) {
  DomNodePtr element = ParseElement(ToUtf8(SerializableToXml(contact, 0)));
  Contact loaded;
  // If parsing yields no element, the contact stays at its defaults and the caller's expectations
  // fail instead of a null being read.
  if (element) SerializableFromXml(loaded, element);
  loaded.ResolveReferences();
  return loaded;
}

TEST(ContactTest, RoutesAreKeptAndWrittenBackWhateverTheirKind) {
  Archive archive = LoadingArchive(
      {{u"Route", u"email:ann@x.org"}, {u"Route", u"Phone:1"}, {u"Route", u"Email:Bob@Y.org"}});
  Contact contact;
  LoadFromArchive(contact, archive);
  contact.ResolveReferences();
  ASSERT_EQ(1u, contact.emailRoutes_.size());
  EXPECT_EQ(u"bob@y.org", contact.emailRoutes_[0].address());

  Archive written(true);
  StoreToArchive(contact, written);
  EXPECT_EQ((std::vector<string16>{u"email:ann@x.org", u"Phone:1", u"Email:Bob@Y.org"}),
            TextsOf(written, u"Route"));
}

TEST(ContactTest, AddedEmailRouteReadsBackTheSameAddress) {
  Contact contact;
  contact.set_revision(1);
  contact.AddEmailRoute(EmailRoute(string16(u" Ann@X.org")));
  ASSERT_EQ(1u, contact.routes_.size());
  // The stored text is built from the normalized address, not from the text passed in.
  EXPECT_EQ(u"Email:ann@x.org", contact.routes_[0].text());

  Contact loaded = ThroughXml(contact);
  ASSERT_EQ(1u, loaded.emailRoutes_.size());
  EXPECT_EQ(u"ann@x.org", loaded.emailRoutes_[0].address());
  EXPECT_TRUE(loaded.HasEmailRoute(EmailRoute(string16(u"ANN@x.org"))));
  EXPECT_FALSE(loaded.HasEmailRoute(EmailRoute(string16(u"ann@x.com"))));
  EXPECT_TRUE(loaded.IsValid());
}

TEST(ContactTest, RankAndVisible) {
  struct Case {
    const char* name;
    int32_t rank;
    bool visible;
    // Empty when no Rank entry may be written, as for rank 0.
    std::vector<string16> written_rank;
    const char16* written_visible;
  };
  const Case cases[] = {
      {"unranked", 0, true, {}, u"true"},
      {"negative", -3, false, {u"-3"}, u"false"},
      {"largest", 2147483647, true, {u"2147483647"}, u"true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contact contact;
    contact.rank_ = c.rank;
    contact.visible_ = c.visible;
    Archive archive(true);
    StoreToArchive(contact, archive);
    EXPECT_EQ(c.written_rank, TextsOf(archive, u"Rank"));
    EXPECT_EQ(std::vector<string16>{c.written_visible}, TextsOf(archive, u"Visible"));
    Contact loaded = ThroughXml(contact);
    EXPECT_EQ(c.rank, loaded.rank_);
    EXPECT_EQ(c.visible, loaded.visible_);
  }

  struct ReadCase {
    const char16* rank;     // null: no entry
    const char16* visible;  // null: no entry
    int32_t read_rank;
    bool read_visible;
  };
  // Unparsable or out-of-range ranks read as 0. 4294967297 is 2^32 + 1, so plain truncation to 32
  // bits would wrongly give 1. Of these visible texts only the exact "false" hides the contact;
  // "FALSE" and "maybe" leave it shown.
  const ReadCase reads[] = {
      {u"abc", u"false", 0, false},        {u"4294967297", u"maybe", 0, true},
      {u"-2147483649", u"FALSE", 0, true}, {nullptr, nullptr, 5, true},
      {u"+7", u"true", 7, true},
  };
  for (const ReadCase& c : reads) {
    SCOPED_TRACE(ToUtf8(c.rank ? c.rank : u"-") + " " + ToUtf8(c.visible ? c.visible : u"-"));
    Archive archive(false);
    if (c.rank) archive.Insert(u"Rank", ArchiveValue(string16(c.rank)));
    if (c.visible) archive.Insert(u"Visible", ArchiveValue(string16(c.visible)));
    Contact contact;
    // A nonzero start tells a missing entry, which keeps 5, from a bad one, which sets 0.
    contact.rank_ = 5;
    LoadFromArchive(contact, archive);
    EXPECT_EQ(c.read_rank, contact.rank_);
    EXPECT_EQ(c.read_visible, contact.visible_);
  }
}

TEST(ContactTest, TextsAndAltListsRoundTrip) {
  Contact contact;
  contact.nickname_ = u"Nick";
  contact.firstname_ = u"Ann";
  contact.lastname_ = u"Lee";
  contact.photoUrl_ = u"http://x/p.jpg";
  contact.origin_ = u"o";
  contact.icon_ = u"i";
  // Markup inside a text field must return as text, not as a child element.
  contact.metadata_ = u"<m/>";
  contact.alt_ = {u"A. Lee", u"", u"Annie"};
  Contact loaded = ThroughXml(contact);
  EXPECT_EQ(u"Nick", loaded.nickname_);
  EXPECT_EQ(u"Ann", loaded.firstname_);
  EXPECT_EQ(u"Lee", loaded.lastname_);
  EXPECT_EQ(u"http://x/p.jpg", loaded.photoUrl_);
  EXPECT_EQ(u"o", loaded.origin_);
  EXPECT_EQ(u"i", loaded.icon_);
  EXPECT_EQ(u"<m/>", loaded.metadata_);
  // Empty alternatives are dropped, so positions in alt_ can shift after a round trip.
  EXPECT_EQ((std::vector<string16>{u"A. Lee", u"Annie"}), loaded.alt_);
}

TEST(ContactTest, DisplayNameAndAddressLabel) {
  struct Case {
    const char* name;
    const char16* first;
    const char16* last;
    std::vector<string16> alt;
    const char16* address;
    const char16* display;
    const char16* label;
  };
  // First and last name come first, then an alternative, then the address. The label adds the
  // address in angle brackets unless the address is already the display name.
  const Case cases[] = {
      {"first name and address", u"Ann", u"", {}, u"ann@x.org", u"Ann", u"Ann <ann@x.org>"},
      {"address only", u"", u"", {}, u"ann@x.org", u"ann@x.org", u"ann@x.org"},
      {"both names", u"Ann", u"Lee", {u"alt"}, u"", u"Ann Lee", u"Ann Lee"},
      {"last name", u"", u"Lee", {}, u"", u"Lee", u"Lee"},
      {"alt before address", u"", u"", {u"Annie"}, u"ann@x.org", u"Annie", u"Annie <ann@x.org>"},
      {"nothing", u"", u"", {}, u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contact contact;
    contact.nickname_ = u"never shown";
    contact.firstname_ = c.first;
    contact.lastname_ = c.last;
    contact.alt_ = c.alt;
    // An empty address here means no route at all, unlike the self contact, which holds one empty
    // route.
    if (*c.address) contact.AddEmailRoute(EmailRoute(string16(c.address)));
    EXPECT_EQ(c.display, contact.GetDisplayName());
    EXPECT_EQ(c.label, contact.GetAddressLabel());
  }
}

TEST(ContactTest, CreateSelf) {
  std::shared_ptr<Contact> self = Contact::CreateSelf(77);
  ASSERT_NE(nullptr, self);
  // Holds only if the object is owned by a shared_ptr from its creation.
  EXPECT_EQ(self, self->weak_from_this().lock());
  EXPECT_EQ(u"Me", self->nickname_);
  EXPECT_EQ(1, self->rank_);
  EXPECT_EQ(77u, self->id());
  EXPECT_EQ(1u, self->revision());
  EXPECT_TRUE(self->visible_);
  EXPECT_TRUE(self->mem_only());
  EXPECT_FALSE(self->deleted());
  EXPECT_TRUE(self->IsValid());
  ASSERT_EQ(1u, self->emailRoutes_.size());
  // The self contact starts with a placeholder route: its address is empty and its text is the
  // bare "Email:" prefix.
  EXPECT_EQ(string16(), self->emailRoutes_[0].address());
  ASSERT_EQ(1u, self->routes_.size());
  EXPECT_EQ(u"Email:", self->routes_[0].text());

  // A copy is a new object as far as shared ownership goes.
  Contact copy(*self);
  EXPECT_TRUE(copy.weak_from_this().expired());
  // The local id is copied too, so it cannot tell a copy from its source.
  EXPECT_EQ(self->local_id(), copy.local_id());
}

}  // namespace
}  // namespace tesselo
