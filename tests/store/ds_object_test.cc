/*
 * Checks the store objects in three layers: the header fields an object carries, the registry that
 * makes objects from type names, and the lookups of a manager. LocalIds come from one counter
 * shared by all types in the process, so the tests compare them relative to an object just made;
 * only the test that runs in its own process expects fixed numbers. The XML and archive tests
 * write an object out and read it back, and the registry test joins the steps by making an object
 * from an element name and then filling it. The manager tests need no database or main queue,
 * since they fill the maps directly.
 */
#include "core/store/ds_object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/store/attachment.h"
#include "core/store/collection.h"
#include "core/store/contact.h"
#include "core/store/ds_object_registry.h"
#include "core/store/feed.h"
#include "core/store/message.h"
#include "store/store_test_support.h"

namespace tesselo {
namespace {

// Runs in a process of its own (the death-test child re-runs this test
// alone), so its objects are the first of the process.
TEST(DsObjectTest, FirstObjectsOfAProcessTakeLocalIds10001And10002) {
  // The "fast" style would fork the child with the counter as earlier tests left it, and the
  // numbers below would no longer hold.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Feed feed;
        feed.set_id(5);
        feed.set_revision(2);
        feed.title_ = u"A & B";
        feed.weblink_ = u"http://x/";
        Collection next;
        const std::string xml = ToUtf8(SerializableToXml(feed, 0));
        const std::string expected =
            "<Feed>\n\t<Id>5</Id>\n\t<LocalId>10001</LocalId>\n\t<Revision>2</Revision>\n"
            "\t<Title>A &amp; B</Title>\n\t<Weblink>http://x/</Weblink>\n</Feed>\n";
        bool ok = feed.local_id() == 10001 && next.local_id() == 10002 && xml == expected;
        if (!ok) {
          // The parent sees only the exit code and stderr, so the actual values are printed here
          // for the failure report.
          std::fprintf(stderr, "local ids %llu %llu, xml:\n%s",
                       static_cast<unsigned long long>(feed.local_id()),
                       static_cast<unsigned long long>(next.local_id()), xml.c_str());
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// An Id or Revision of 0 and flags that are false are left out of the XML, so a new feed shows
// just LocalId and the fields it has set.
TEST(DsObjectTest, NewObjectShowsOnlyItsLocalIdOfTheHeader) {
  Feed feed;
  feed.title_ = u"T";
  EXPECT_EQ("<Feed>\n\t<LocalId>" + std::to_string(feed.local_id()) +
                "</LocalId>\n\t<Title>T</Title>\n</Feed>\n",
            ToUtf8(SerializableToXml(feed, 0)));

  feed.set_deleted(true);
  feed.set_mem_only(true);
  Archive archive(true);
  StoreToArchive(feed, archive);
  EXPECT_EQ((std::vector<string16>{u"true"}), TextsOf(archive, u"Deleted"));
  EXPECT_EQ((std::vector<string16>{u"true"}), TextsOf(archive, u"MemOnly"));
}

TEST(DsObjectTest, HeaderReadsBackAndCopiesKeepTheLocalId) {
  Feed feed;
  feed.set_id(9);
  feed.set_revision(3);
  feed.set_deleted(true);
  Archive archive = StoreAndTurn(feed);
  Feed loaded;
  // Holds only while no other object is made between the two feeds, since each construction takes
  // the next number.
  EXPECT_EQ(feed.local_id() + 1, loaded.local_id());
  LoadFromArchive(loaded, archive);
  // An echoed LocalId is taken, so the sent object is found again.
  EXPECT_EQ(feed.local_id(), loaded.local_id());
  EXPECT_EQ(9u, loaded.id());
  EXPECT_EQ(3u, loaded.revision());
  EXPECT_TRUE(loaded.deleted());
  EXPECT_FALSE(loaded.mem_only());

  // Copying takes no new number: the copy stands for the same object.
  Feed copy(feed);
  EXPECT_EQ(feed.local_id(), copy.local_id());

  auto previous = std::make_shared<Feed>();
  Feed replacement;
  // Merging hands the replacement the LocalId of the object it replaces, giving up the number it
  // drew when made.
  replacement.MergeFrom(previous);
  EXPECT_EQ(previous->local_id(), replacement.local_id());
}

TEST(DsObjectTest, EachTypeNamesItselfAndItsManager) {
  Attachment attachment;
  Collection collection;
  Feed feed;
  Contact contact;
  Message message;
  // A MessageSend goes by the type name and the manager of Message.
  MessageSend send;
  EXPECT_EQ(u"Attachment", attachment.GetTypeName());
  EXPECT_EQ(u"Collection", collection.GetTypeName());
  EXPECT_EQ(u"Feed", feed.GetTypeName());
  EXPECT_EQ(u"Contact", contact.GetTypeName());
  EXPECT_EQ(u"Message", message.GetTypeName());
  EXPECT_EQ(u"Message", send.GetTypeName());
  EXPECT_EQ(AttachmentManager::Instance(), attachment.GetManager());
  EXPECT_EQ(CollectionManager::Instance(), collection.GetManager());
  EXPECT_EQ(FeedManager::Instance(), feed.GetManager());
  EXPECT_EQ(ContactManager::Instance(), contact.GetManager());
  EXPECT_EQ(MessageManager::Instance(), message.GetManager());
  EXPECT_EQ(MessageManager::Instance(), send.GetManager());
  EXPECT_EQ(FeedManager::Instance(), FeedManager::Instance());
}

TEST(DsObjectRegistryTest, CreatesTheFiveTypesByExactName) {
  DsObjectRegistry* registry = DsObjectRegistry::Instance();
  ASSERT_EQ(registry, DsObjectRegistry::Instance());

  // Made only to read the counter: the feed's LocalId being one higher shows that Create builds
  // exactly one object.
  Contact before;
  DsObjectPtr feed = registry->Create(u"Feed");
  ASSERT_NE(nullptr, std::dynamic_pointer_cast<Feed>(feed));
  EXPECT_EQ(before.local_id() + 1, feed->local_id());
  EXPECT_EQ(0u, feed->id());
  EXPECT_EQ(0u, feed->revision());

  EXPECT_NE(nullptr, std::dynamic_pointer_cast<Attachment>(registry->Create(u"Attachment")));
  EXPECT_NE(nullptr, std::dynamic_pointer_cast<Collection>(registry->Create(u"Collection")));
  auto message = std::dynamic_pointer_cast<Message>(registry->Create(u"Message"));
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(u"Unread", message->status_);
  auto contact = std::dynamic_pointer_cast<Contact>(registry->Create(u"Contact"));
  ASSERT_NE(nullptr, contact);
  // Made so that the contact can hand out further shared pointers to itself.
  EXPECT_EQ(contact, contact->weak_from_this().lock());

  // Names match exactly, so case, a plural or a leading space makes Create return null.
  // MessageSend is a real type but has no entry of its own.
  for (const char16* name : {u"feed", u"Feeds", u"FEED", u" Feed", u"", u"MessageSend"}) {
    SCOPED_TRACE(ToUtf8(name));
    EXPECT_EQ(nullptr, registry->Create(name));
  }
}

// Claims a name that is already taken but makes a Feed, so a cast of the result to Contact tells
// which registration is in use.
class FeedAsContact : public DsObjectRegistration {
 public:
  FeedAsContact() : DsObjectRegistration(u"Contact") {}
  DsObjectPtr Create() const override { return std::make_shared<Feed>(); }
};

TEST(DsObjectRegistryTest, LaterRegistrationsChangeNothing) {
  RegisterDsObjectTypes();
  RegisterDsObjectTypes();
  // The first registration of a name wins, and a null one is ignored.
  DsObjectRegistry::Instance()->Register(std::make_shared<FeedAsContact>());
  DsObjectRegistry::Instance()->Register(nullptr);
  EXPECT_NE(nullptr,
            std::dynamic_pointer_cast<Contact>(DsObjectRegistry::Instance()->Create(u"Contact")));
  EXPECT_NE(nullptr, DsObjectRegistry::Instance()->Create(u"Feed"));
}

TEST(DsObjectRegistryTest, ObjectsMadeFromServerXmlByElementName) {
  DomNodePtr element =
      ParseElement("<Feed><Id>12</Id><Revision>4</Revision><Weblink>http://x/</Weblink></Feed>");
  ASSERT_NE(nullptr, element);
  DsObjectPtr object = DsObjectRegistry::Instance()->Create(element->GetNodeName());
  ASSERT_NE(nullptr, object);
  SerializableFromXml(*object, element);
  EXPECT_TRUE(object->IsValid());
  EXPECT_EQ(12u, object->id());
}

// A manager with objects put in directly, as applying them would.
class TestFeedManager : public DsObjectManagerT<Feed> {
 public:
  std::shared_ptr<Feed> Add(uint64_t id) {
    auto feed = std::make_shared<Feed>();
    feed->set_id(id);
    byLocalId_[feed->local_id()] = feed;
    // Id 0 means the server has given none. Such objects stay out of byId_, or several of them
    // would compete for one key.
    if (id != 0) byId_.emplace(id, feed->local_id());
    return feed;
  }
};

TEST(DsObjectManagerTest, LookUpsByLocalIdAndServerId) {
  TestFeedManager manager;
  auto a = manager.Add(100);
  auto b = manager.Add(200);
  auto unsent = manager.Add(0);

  EXPECT_EQ(a, manager.Get(a->local_id()));
  EXPECT_EQ(nullptr, manager.Get(0));
  EXPECT_EQ(200u, manager.GetId(b->local_id()));
  EXPECT_EQ(0u, manager.GetId(0));
  EXPECT_EQ(0u, manager.GetId(unsent->local_id()));
  EXPECT_EQ(b->local_id(), manager.GetLocalId(200));
  EXPECT_EQ(0u, manager.GetLocalId(0));
  EXPECT_EQ(0u, manager.GetLocalId(300));
  // FindById gives an iterator into byLocalId, with end() for no match, so this must hold before
  // the next line dereferences it.
  ASSERT_NE(manager.byLocalId().end(), manager.FindById(100));
  EXPECT_EQ(a, manager.FindById(100)->second);
  EXPECT_EQ(manager.byLocalId().end(), manager.FindById(300));
  EXPECT_EQ(manager.byLocalId().end(), manager.FindById(0));

  // Results follow the order of the request, and unknown entries are dropped without a gap: of
  // 200, 0, 300 and 100, only 200 and 100 yield a LocalId.
  EXPECT_EQ((std::vector<uint64_t>{b->local_id(), a->local_id()}),
            manager.GetLocalIds({200, 0, 300, 100}));
  // The unsent feed is held but has Id 0, so it is dropped just like the unknown 999999999.
  EXPECT_EQ((std::vector<uint64_t>{200, 100}),
            manager.GetIds({b->local_id(), 0, unsent->local_id(), 999999999, a->local_id()}));

  // Both maps are emptied, so lookups by either key fail, while the feed itself lives on through
  // the test's own pointer.
  manager.Clear();
  EXPECT_EQ(nullptr, manager.Get(a->local_id()));
  EXPECT_EQ(0u, manager.GetLocalId(100));
}

}  // namespace
}  // namespace tesselo
