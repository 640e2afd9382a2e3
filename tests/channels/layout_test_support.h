// What the channel layout tests share: a small interface-parts atlas with
// real bitmaps, and reading a description from XML text.
#ifndef VISTRAMA_TESTS_CHANNELS_LAYOUT_TEST_SUPPORT_H_
#define VISTRAMA_TESTS_CHANNELS_LAYOUT_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/channels/layout.h"
#include "core/channels/layout_parser.h"
#include "core/foundation/dom_document.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/ui_part.h"
#include "platform/linux/main_loop_linux.h"
#include "support/scoped_atlas_lookup.h"

namespace tesselo {

// Installs an atlas with the parts "x" and "y" (one bitmap each) for the
// fixture's lifetime; bitmaps belong to the main thread, so the fixture runs
// a main loop.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bitmaps()[0] = Bitmap::CreateBlank({4, 4}, 0);
    Bitmaps()[1] = Bitmap::CreateBlank({8, 8}, 0);
    atlasLookup_.emplace(&Lookup);
  }
  void TearDown() override {
    atlasLookup_.reset();
    Bitmaps()[0].reset();
    Bitmaps()[1].reset();
  }

  static UIPart Part(const char* name) { return UIPart(std::string(name)); }

  // The document `body` inside a root "layout" of the custom-UI namespace
  // bound to the prefix "c", read with ParseLayout.
  static Layout Read(const std::string& body, const std::string& version = "1") {
    return ReadDocument("<c:layout xmlns:c='" + Utf16ToUtf8(kCustomUiNamespaceUri) + "' version='" +
                        version + "'>" + body + "</c:layout>");
  }
  static Layout ReadDocument(const std::string& xml) {
    Layout layout;
    DomDocumentPtr document = DomDocument::ParseXml(xml, u"http://layouts.test/", 0);
    ParseLayout(layout, {u"Test", u"http://layouts.test/l"},
                document ? document->GetDocumentElement() : nullptr);
    return layout;
  }
  // The first element of `xml` (which binds "c" itself), for calling one
  // reader directly. The document stays alive with the node.
  static DomNodePtr Element(const std::string& xml) {
    DomDocumentPtr document = DomDocument::ParseXml(xml, u"http://layouts.test/", 0);
    return document ? document->GetDocumentElement() : nullptr;
  }
  static std::string Ns() { return "xmlns:c='" + Utf16ToUtf8(kCustomUiNamespaceUri) + "'"; }

 private:
  static BitmapPtr* Bitmaps() {
    static BitmapPtr bitmaps[2];
    return bitmaps;
  }
  static bool Lookup(const std::string& name, UIPart* part) {
    const int index = name == "x" ? 0 : name == "y" ? 1 : -1;
    if (index < 0) return false;
    *part = UIPart::FromBitmap(Bitmaps()[index]);
    return true;
  }

  MainLoopLinux loop_;
  std::optional<testing_support::ScopedAtlasLookup> atlasLookup_;
};

}  // namespace tesselo

#endif  // VISTRAMA_TESTS_CHANNELS_LAYOUT_TEST_SUPPORT_H_
