// Objects arrive as XML from the server: whatever the text, reading it fails
// cleanly into the objects' defaults.
#include <gtest/gtest.h>

#include <string>

#include "core/store/contact.h"
#include "core/store/ds_object_registry.h"
#include "store/store_test_support.h"

namespace tesselo {
namespace {

std::string Repeat(const std::string& text, size_t count) {
  std::string out;
  out.reserve(text.size() * count);
  for (size_t i = 0; i < count; ++i) out += text;
  return out;
}

// Pairs each type with each body, 55 in all, and reads every pair twice into one object: first
// closed properly, then without the outer end tag.
TEST(HostileInputTest, IllFormedObjectsReadWithoutHarm) {
  const std::string kTypes[] = {"Contact", "Message", "Attachment", "Collection", "Feed"};
  const std::string kBodies[] = {
      "",
      "<Id>",
      "<Id>1</Id><Revision>99999999999999999999999999</Revision>",
      "<Id>-1</Id><Rank>-99999999999</Rank><Width>1e400</Width><Height>NaN</Height>",
      "<Id>1<Id>2</Id></Id><Title><![CDATA[<b>x</b>]]></Title><Visible>maybe</Visible>",
      "<Route>Email:" + std::string(100000, 'a') + "@x.org</Route>",
      "<Route>Email:" + Repeat("a.", 40000) + "@x.org</Route>",
      Repeat("<RecipientId>7</RecipientId><AttachmentId>x</AttachmentId>", 20000),
      Repeat("<Title>", 300) + "deep" + Repeat("</Title>", 300),
      "<ThumbnailUrls>&amp;&lt;&#0;</ThumbnailUrls><Xml>&undefined;</Xml>",
      "<Attachment><Attachment><Id>1</Id></Attachment></Attachment><Unknown a='1'/>",
  };
  for (const std::string& type : kTypes) {
    for (const std::string& body : kBodies) {
      // Cut to 80 characters because the longest body runs to over a million.
      SCOPED_TRACE(type + " " + body.substr(0, 80));
      // A fresh object for each pair, so that values left by one body cannot hide what the next
      // one does.
      DsObjectPtr object = DsObjectRegistry::Instance()->Create(Utf8ToUtf16(type));
      ASSERT_NE(nullptr, object);
      const uint64_t local_id = object->local_id();
      // Truncated or refused documents give no element; reading null is a no-op.
      SerializableFromXml(*object, ParseElement("<" + type + ">" + body + "</" + type + ">"));
      SerializableFromXml(*object, ParseElement("<" + type + ">" + body));
      object->ResolveReferences();
      // The local id was taken before reading, and an Id in the XML must not replace it.
      EXPECT_EQ(local_id, object->local_id());
      // Only one body has a Revision, and its 26 digits overflow: it must read as 0, not as a
      // wrapped or clamped number.
      EXPECT_EQ(0u, object->revision());
      // Nothing is claimed for Collection. A Feed, for one, needs a readable revision, which no
      // body supplies.
      if (type != "Collection") {
        EXPECT_FALSE(object->IsValid());
      }
      // Whatever was read writes out again.
      SerializableToXml(*object, 0);
    }
  }
}

TEST(HostileInputTest, OversizedRouteGivesNoAddress) {
  Contact contact;
  // Placed straight into the list, so the length limit is tested without the XML reader.
  contact.routes_.emplace_back(u"Email:" + string16(100000, u'a') + u"@x.org");
  contact.ResolveReferences();
  EXPECT_TRUE(contact.emailRoutes_.empty());
  // Refusal affects only the derived address; the route itself stays stored.
  ASSERT_EQ(1u, contact.routes_.size());
}

}  // namespace
}  // namespace tesselo
