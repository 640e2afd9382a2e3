// The recipients field and its completion list over contacts synced from the
// loopback account server: typed addresses and offered contacts becoming
// chips, text that stays, Backspace, rows of chips, and the list itself.
#include "core/ui/contact_list_field.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/store/contact.h"
#include "store/server_session_test_support.h"
#include "ui/account_panels_fixture.h"

namespace tesselo {
namespace {

// Works on one field over eight synced contacts: seven whose names begin with Ann, two more than
// the list can show, and Zed.
class ContactListFieldTest : public ServerSessionTest,
                             protected testing_support::AccountPanelsDriver {
 protected:
  // The contacts go to the server before LogIn, whose sync brings them to the ContactManager; the
  // search for Ann proves that they came. Tests find local ids by address instead of relying on
  // the 501 to 508 given out here.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ServerSessionTest::SetUp());
    uint64_t id = 500;
    for (const char* name : {"Ann", "Anna", "Annabel", "Anne", "Annette", "Annie", "Annika"}) {
      std::string address = name;
      for (char& c : address) c = static_cast<char>(std::tolower(c));
      server_.AddContact(alice_, ++id, name, address + "@x.org");
    }
    server_.AddContact(alice_, ++id, "Zed", "zed@zoo.org");
    LogIn(u"alice@example.com", u"secret");
    ASSERT_EQ(ContactManager::Instance()->Search(kContactOrderByFirstName, u"Ann").contacts().size(),
              7u);
    field_.SetFrame(TSRect{{10, 35}, {355, 30}});
    root_.AddChild(&field_);
    Advance(0.0);
  }
  // Detaches the field while the session still stands; as a member, it is destroyed only after the
  // base TearDown.
  void TearDown() override {
    field_.RemoveFromParent();
    ServerSessionTest::TearDown();
  }

  TextLayer* entry() { return field_.entry(); }
  ContactCompletePanel* completion() { return field_.completion(); }
  // The chips' labels, in order.
  std::vector<string16> Labels() const {
    std::vector<string16> labels;
    for (const auto& chip : field_.GetChips()) labels.push_back(chip->label());
    return labels;
  }
  // The LocalId of the contact with that address.
  static uint64_t ContactOf(const string16& address) {
    // Gives 0 when nobody has the address. Chips made from a plain address carry 0 too, so 0 means
    // no contact.
    auto contact = ContactManager::Instance()->FindContact(EmailRoute(address));
    return contact ? contact->local_id() : 0;
  }
  // Made for calling OnKeyDown directly, where a test wants the returned value that tells whether
  // the field handled the key.
  static WindowEvent KeyEvent(char16 key) {
    WindowEvent event;
    event.type = WindowEvent::kKey;
    event.down = true;
    event.character = key;
    return event;
  }
  // Inserts the text in one piece, so a separator in the middle arrives together with what follows
  // it.
  void Paste(const string16& text) {
    entry()->SetFocused(true);
    entry()->InsertText(text);
  }

  ContactListField field_{true};
};

// A closing comma or semicolon makes a chip when the whole text before it is one address. Extra
// text, such as angle brackets or a second address, leaves the entry as it was, separator
// included.
TEST_F(ContactListFieldTest, SeparatorsTurnWholeAddressesIntoChips) {
  struct Case {
    const char* name;
    string16 typed;
    std::vector<string16> chips;
    string16 left;  // in the entry afterwards
  };
  const Case kCases[] = {
      {"mixed case and a comma", u"New.Person@Example.ORG,", {u"new.person@example.org"}, u""},
      {"a long top-level domain", u"x@y.international;", {u"x@y.international"}, u""},
      {"a word holds no address", u"hello,", {}, u"hello,"},
      {"a name before the address", u"<zed@zoo.org>,", {}, u"<zed@zoo.org>,"},
      {"two addresses", u"a@b.org;c@d.org,", {}, u"a@b.org;c@d.org,"},
      {"no letters in the domain's last label", u"a@b.123,", {}, u"a@b.123,"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    while (field_.RemoveLastChip()) {
    }
    entry()->SetText(u"");
    Paste(c.typed);
    EXPECT_EQ(Labels(), c.chips);
    EXPECT_EQ(entry()->GetText(), c.left);
    for (const auto& chip : field_.GetChips()) EXPECT_EQ(chip->contact_id(), 0u);
  }
}

// Seven names match and five rows show. The space accepts the first one, Ann, without an arrow
// key, and is itself not kept in the entry.
TEST_F(ContactListFieldTest, TypedSpaceTakesTheOfferedContact) {
  Type(entry(), u"ann");
  EXPECT_TRUE(completion()->IsShown());
  EXPECT_EQ(completion()->visible_count(), 5u);
  Type(entry(), u" ");
  ASSERT_EQ(field_.GetChips().size(), 1u);
  EXPECT_EQ(field_.GetChips()[0]->contact_id(), ContactOf(u"ann@x.org"));
  EXPECT_EQ(Labels(), std::vector<string16>{u"Ann"});
  EXPECT_EQ(entry()->GetText(), u"");
  EXPECT_TRUE(completion()->IsHidden());
}

TEST_F(ContactListFieldTest, ReturnAndLeavingTheFieldCommit) {
  // Return with nothing typed is not handled.
  entry()->SetFocused(true);
  EXPECT_FALSE(field_.OnKeyDown(KeyEvent(kKeyReturn)));
  Type(entry(), u"zed");
  // Of the contacts added here just Zed matches, so Down has no other row to reach and Return
  // takes Zed.
  Key(kKeyDown);
  Key(kKeyReturn);
  EXPECT_EQ(Labels(), std::vector<string16>{u"Zed"});
  // A complete address left in the entry becomes a chip when the focus
  // goes elsewhere.
  Type(entry(), u"someone@elsewhere.net");
  entry()->SetFocused(false);
  EXPECT_EQ(Labels(), (std::vector<string16>{u"Zed", u"someone@elsewhere.net"}));
  EXPECT_EQ(entry()->GetText(), u"");
}

TEST_F(ContactListFieldTest, BackspaceInTheEmptyEntryTakesBackTheLastChip) {
  entry()->SetFocused(true);
  EXPECT_FALSE(field_.OnKeyDown(KeyEvent(kKeyBackspace)));
  ASSERT_TRUE(field_.AddContactChip(ContactOf(u"zed@zoo.org")));
  // Blanks around the address are dropped and its letters lowered before it becomes the label.
  ASSERT_TRUE(field_.AddAddressChip(u"  Me@Here.org "));
  EXPECT_EQ(Labels(), (std::vector<string16>{u"Zed", u"me@here.org"}));
  Key(kKeyBackspace);
  EXPECT_EQ(Labels(), std::vector<string16>{u"Zed"});
  // An address chip goes back into the entry as text for editing, whereas the contact chip removed
  // below leaves nothing there.
  EXPECT_EQ(entry()->GetText(), u"me@here.org");
  // With text in the entry Backspace edits it.
  Key(kKeyBackspace);
  EXPECT_EQ(entry()->GetText(), u"me@here.or");
  EXPECT_EQ(field_.GetChips().size(), 1u);
  entry()->SetText(u"");
  // A contact chip leaves the entry empty.
  Key(kKeyBackspace);
  EXPECT_TRUE(field_.GetChips().empty());
  EXPECT_EQ(entry()->GetText(), u"");
}

// The click leaves the chip in place and the removal waits for the next turn of the loop. Removing
// it at once would destroy the button while its own click handler is running.
TEST_F(ContactListFieldTest, ChipRemoveButtonRemovesAfterTheClick) {
  ASSERT_TRUE(field_.AddAddressChip(u"a@b.org"));
  ASSERT_TRUE(field_.AddAddressChip(u"c@d.org"));
  field_.GetChips()[0]->remove_button()->Click(true);
  EXPECT_EQ(field_.GetChips().size(), 2u);
  loop_.RunOnce(0.0);
  EXPECT_EQ(Labels(), std::vector<string16>{u"c@d.org"});
}

TEST_F(ContactListFieldTest, ChipsWrapIntoRowsTwentyThreeApart) {
  const float height = field_.GetBounds().size.h;
  const string16 long_address = u"a.rather.long.address.of.someone@a-long-domain.example.org";
  ASSERT_TRUE(field_.AddAddressChip(long_address));
  Advance(0.0);
  const TSRect first = field_.GetChips()[0]->GetFrame();
  EXPECT_EQ(first.origin, (TSPoint{5, 5}));
  ASSERT_TRUE(field_.AddAddressChip(long_address));
  Advance(0.0);
  const TSRect second = field_.GetChips()[1]->GetFrame();
  // Guards the test itself: if both chips fitted in 335, counting 5 after each, the second would
  // stay in the first row. Rows are 23 apart, so it starts at 5 + 23 = 28.
  ASSERT_GT(first.size.w + 5 + second.size.w + 5, 335.0f) << "the chips are not wide enough";
  EXPECT_EQ(second.origin, (TSPoint{5, 28}));
  EXPECT_GE(field_.GetBounds().size.h, height + 23.0f);
}

TEST_F(ContactListFieldTest, CompletionOffersFiveAndWraps) {
  Type(entry(), u"Ann");
  ASSERT_EQ(completion()->visible_count(), 5u);
  ContactSearchResult expected = ContactManager::Instance()->Search(kContactOrderByFirstName, u"Ann");
  for (size_t i = 0; i < 5; ++i) {
    // Next steps through the search result once a pass, so the rows must hold its first five
    // contacts in the same order.
    EXPECT_EQ(completion()->row(i)->contact_id(), expected.Next()->local_id()) << i;
    EXPECT_EQ(completion()->row(i)->GetParent(), completion());
  }
  EXPECT_EQ(ContactManager::Instance()->Get(completion()->row(0)->contact_id())->GetAddressLabel(),
            u"Ann <ann@x.org>");
  // Rows and dividers all as wide as the widest row.
  Advance(0.0);
  const float width = completion()->GetBounds().size.w;
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(completion()->row(i)->GetBounds().size.w, width);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(completion()->divider(i)->GetBounds().size.w, width);

  EXPECT_EQ(completion()->selected_index(), 0u);
  // The selection wraps at both ends: Up from row 0 goes to row 4, and Down from there back to 0.
  Key(kKeyUp);
  EXPECT_EQ(completion()->selected_index(), 4u);
  EXPECT_TRUE(completion()->row(4)->selected());
  EXPECT_FALSE(completion()->row(0)->selected());
  Key(kKeyDown);
  EXPECT_EQ(completion()->selected_index(), 0u);
  Key(kKeyDown);
  EXPECT_EQ(completion()->GetSelectedContact(), completion()->row(1)->contact_id());

  // Two words: first and last name prefixes; a third word offers nothing.
  entry()->SetText(u"");
  Type(entry(), u"zed x y");
  EXPECT_EQ(completion()->visible_count(), 0u);
  EXPECT_TRUE(completion()->IsHidden());
}

TEST_F(ContactListFieldTest, EmptyQueryHidesAtOnceAndAClickMakesTheChip) {
  Type(entry(), u"A");
  EXPECT_TRUE(completion()->IsShown());
  Key(kKeyBackspace);
  // Deleting the last letter hides the list with no fade to wait for, and 0 then means that no
  // contact is selected.
  EXPECT_TRUE(completion()->IsHidden());
  EXPECT_EQ(completion()->visible_count(), 0u);
  EXPECT_EQ(completion()->GetSelectedContact(), 0u);

  Type(entry(), u"Ann");
  // Read before the click, because choosing a contact clears the entry and hides the list.
  const uint64_t second = completion()->row(1)->contact_id();
  completion()->row(1)->OnMouseUp(WindowEvent());
  ASSERT_EQ(field_.GetChips().size(), 1u);
  EXPECT_EQ(field_.GetChips()[0]->contact_id(), second);
  EXPECT_EQ(entry()->GetText(), u"");
  EXPECT_TRUE(completion()->IsHidden());
}

// Feeds in empty, overlong and control-character names, then similar text. Beyond surviving, the
// list must keep to five rows and address chips must hold real addresses.
TEST_F(ContactListFieldTest, HostileNamesAndTextNeverCrash) {
  std::vector<std::shared_ptr<DsObject>> odd;
  const string16 names[] = {u"", u"Ann\x01\x02\x1b[0m", string16(1000, u'A'), u"Ann\nSmith\t"};
  uint64_t id = 900;
  for (const string16& name : names) {
    auto contact = std::make_shared<Contact>();
    contact->set_id(++id);
    contact->set_revision(1);
    contact->firstname_ = name;
    contact->AddEmailRoute(EmailRoute(Utf8ToUtf16("odd" + std::to_string(id) + "@x.org")));
    odd.push_back(contact);
  }
  ContactManager::Instance()->ApplyServerObjects(odd, false);
  Type(entry(), u"A");
  EXPECT_EQ(completion()->visible_count(), 5u);
  Advance(0.0);
  window_.Render();
  Type(entry(), u" ");
  EXPECT_EQ(field_.GetChips().size(), 1u);
  // The server ids 901 to 904 are turned into local ids first, since AddContactChip takes those.
  for (uint64_t i = 901; i <= id; ++i) {
    field_.AddContactChip(ContactManager::Instance()->GetLocalId(i));
  }
  // A contact the manager does not hold: a chip with no label.
  field_.AddContactChip(123456789);
  EXPECT_EQ(field_.GetChips().back()->label(), u"");

  const string16 texts[] = {string16(5000, u'x') + u",", u"\x01\x02;", u"@,", u" ,",
                            u"a@b.org\nc@d.org,", string16(300, u'a') + u"@b.org,"};
  for (const string16& text : texts) {
    entry()->SetText(u"");
    Paste(text);
    EXPECT_LE(completion()->visible_count(), 5u);
  }
  // Only whole addresses were taken from the texts.
  for (const auto& chip : field_.GetChips()) {
    if (chip->contact_id() == 0) {
      // An address chip's label must come out of ExtractAddress unchanged, which would fail if
      // stray text had been taken along.
      EXPECT_EQ(chip->label(), EmailRoute::ExtractAddress(chip->label()));
    }
  }
  Advance(0.0);
  window_.Render();
}

}  // namespace
}  // namespace tesselo
