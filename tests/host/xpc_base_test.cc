/*
 * Checks the base the XPCOM objects are built on: interface ids read from text, interface lookup
 * and reference counting in XpcObject, handing over references with XpcPtr, and the conversions
 * and held references of XpcVariant. XpcTestDocument adds to a counter owned by the test when it
 * is destroyed, so a reference leaked or released too often shows as a wrong count at a known
 * point. XpcPtr and XpcQuery give their references back themselves, while those received through
 * raw pointers are released by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/xpc/xpc_base.h"
#include "host/xpc/xpc_dom.h"
#include "host/xpc/xpc_threads.h"
#include "host/xpc/xpc_variant.h"

namespace {

TEST(XpcIdTest, ReadsTheFieldsOfTheTextInOrder) {
  // Being constexpr, the text is parsed at compile time.
  constexpr nsID id = XpcId("dd6a8880-35d1-41df-97a5-06ac2d418ead");
  EXPECT_EQ(id.m0, 0xdd6a8880u);
  EXPECT_EQ(id.m1, 0x35d1u);
  EXPECT_EQ(id.m2, 0x41dfu);
  // The last two groups, 97a5 and 06ac2d418ead, form one run of eight bytes in the order they are
  // written; the dash between them is skipped.
  const uint8_t tail[8] = {0x97, 0xa5, 0x06, 0xac, 0x2d, 0x41, 0x8e, 0xad};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(id.m3[i], tail[i]) << i;
  // Upper and lower case digits give the same id.
  EXPECT_TRUE(id.Equals(XpcId("DD6A8880-35D1-41DF-97A5-06AC2D418EAD")));
  // Differs only in the last byte, ae for ad, so a comparison that stops short of the end would
  // fail here.
  EXPECT_FALSE(id.Equals(XpcId("dd6a8880-35d1-41df-97a5-06ac2d418eae")));
}

// A document that also is an event target: answers its chain and the
// target, and counts its destruction.
class XpcTestDocument final : public XpcObject<nsIDOMHTMLDocument, nsIDOMEventTarget> {
 public:
  explicit XpcTestDocument(int* destroyed) : destroyed_(destroyed) {}
  nsresult GetXmlNode(_xmlNode** node) override { return NS_ERROR_FAILURE; }
  nsresult GetDefaultView(nsIDOMWindow** window) override { return NS_ERROR_FAILURE; }
  nsresult GetXmlDocument(_xmlDoc** document) override { return NS_ERROR_FAILURE; }
  nsresult GetURL(std::u16string* url) override {
    *url = u"http://127.0.0.1/";
    return NS_OK;
  }
  nsresult AddEventListener(const std::u16string&, nsIDOMEventListener*, bool) override {
    return NS_OK;
  }
  nsresult RemoveEventListener(const std::u16string&, nsIDOMEventListener*, bool) override {
    return NS_OK;
  }

 private:
  // Private, so the object cannot live on the stack or be deleted directly; it ends with its last
  // Release.
  ~XpcTestDocument() override { ++*destroyed_; }
  int* destroyed_;
};

TEST(XpcObjectTest, AnswersEachListedInterfaceWithWhatItExtends) {
  int destroyed = 0;
  {
    XpcPtr<XpcTestDocument> document = XpcMake<XpcTestDocument>(&destroyed);
    // The class reaches nsISupports through both of its listed interfaces, so the cast has to name
    // one of them.
    nsISupports* object = static_cast<nsIDOMHTMLDocument*>(document.get());
    EXPECT_TRUE(XpcQuery<nsIDOMHTMLDocument>(object));
    // This interface and nsIDOMNode are not listed by the class; they are answered because
    // nsIDOMHTMLDocument extends them.
    EXPECT_TRUE(XpcQuery<nsIDOMDocument>(object));
    EXPECT_TRUE(XpcQuery<nsIDOMNode>(object));
    EXPECT_TRUE(XpcQuery<nsIDOMEventTarget>(object));
    EXPECT_TRUE(XpcQuery<nsISupports>(object));
    EXPECT_FALSE(XpcQuery<nsIDOMEvent>(object));
    EXPECT_FALSE(XpcQuery<nsIThread>(object));
    // The same object whichever way it is reached.
    EXPECT_EQ(XpcQuery<nsISupports>(XpcQuery<nsIDOMEventTarget>(object).get()).get(),
              XpcQuery<nsISupports>(object).get());

    // Starts as a non-null pointer, so the check below proves that a refused query clears it.
    void* result = &destroyed;
    EXPECT_EQ(object->QueryInterface(nsIRunnable::kIID, &result), NS_ERROR_NO_INTERFACE);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(object->QueryInterface(nsIRunnable::kIID, nullptr), NS_ERROR_NULL_POINTER);
    EXPECT_EQ(destroyed, 0);
  }
  // Every reference the queries took was given back.
  EXPECT_EQ(destroyed, 1);
}

TEST(XpcPtrTest, AdoptTakesNoNewReferenceAndForgetHandsItOver) {
  int destroyed = 0;
  nsIDOMHTMLDocument* raw = new XpcTestDocument(&destroyed);
  // A new object starts with a count of 0, and this makes it 1. Adopt takes that reference over,
  // the copy raises the count to 2, and Forget empties the copy without lowering it. The manual
  // Release then returns 1, and the end of the scope destroys the object.
  raw->AddRef();
  {
    XpcPtr<nsIDOMHTMLDocument> adopted = XpcPtr<nsIDOMHTMLDocument>::Adopt(raw);
    XpcPtr<nsIDOMHTMLDocument> copy = adopted;
    nsIDOMHTMLDocument* handed = copy.Forget();
    EXPECT_FALSE(copy);
    EXPECT_EQ(handed->Release(), 1u);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(XpcVariantTest, ConvertsItsValueOrRefuses) {
  struct Case {
    const char* name;
    // A plain function pointer, so the setters in the table cannot capture anything.
    void (*set)(nsIWritableVariant*);
    XpcDataType type;
    bool has_number;
    double number;
    bool has_text;
    std::u16string text;
  };
  // Doubles become text with six decimals. Text counts as a number only if all of it is one, so
  // "1x" is refused. The letter U+0131 has the low byte 0x31, which is the digit 1, and would be
  // taken for it if characters were cut to one byte.
  const Case cases[] = {
      {"int", [](nsIWritableVariant* v) { v->SetAsInt32(-7); }, XpcDataType::kInt32, true, -7, true,
       u"-7"},
      {"double", [](nsIWritableVariant* v) { v->SetAsDouble(2.5); }, XpcDataType::kDouble, true,
       2.5, true, u"2.500000"},
      {"bool", [](nsIWritableVariant* v) { v->SetAsBool(true); }, XpcDataType::kBool, true, 1, true,
       u"true"},
      {"numeric text", [](nsIWritableVariant* v) { v->SetAsString(u"12"); }, XpcDataType::kWString,
       true, 12, true, u"12"},
      {"other text", [](nsIWritableVariant* v) { v->SetAsString(u"1x"); }, XpcDataType::kWString,
       false, 0, true, u"1x"},
      // A letter whose low byte is a digit is not a digit.
      {"non-ASCII text", [](nsIWritableVariant* v) { v->SetAsString(u"\u0131"); },
       XpcDataType::kWString, false, 0, true, u"\u0131"},
      {"void", [](nsIWritableVariant* v) { v->SetAsVoid(); }, XpcDataType::kVoid, false, 0, false,
       u""},
      {"empty array", [](nsIWritableVariant* v) { v->SetAsArray({}); }, XpcDataType::kEmptyArray,
       false, 0, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XpcPtr<XpcVariant> variant = XpcMake<XpcVariant>();
    c.set(variant.get());
    XpcDataType type = XpcDataType::kEmpty;
    ASSERT_EQ(variant->GetDataType(&type), NS_OK);
    EXPECT_EQ(type, c.type);
    // The starting values 99 and "untouched" must survive a refused conversion, which shows that
    // the output is written only on success.
    double number = 99;
    EXPECT_EQ(variant->GetAsDouble(&number) == NS_OK, c.has_number);
    EXPECT_EQ(number, c.has_number ? c.number : 99);
    std::u16string text = u"untouched";
    EXPECT_EQ(variant->GetAsString(&text) == NS_OK, c.has_text);
    EXPECT_EQ(text, c.has_text ? c.text : u"untouched");
  }
}

TEST(XpcVariantTest, ArraysAndInterfacesHoldTheirReferences) {
  int destroyed = 0;
  XpcPtr<XpcVariant> element = XpcMake<XpcVariant>();
  element->SetAsInt32(3);
  XpcPtr<XpcVariant> array = XpcMake<XpcVariant>();
  // A null element is allowed and comes back as null.
  array->SetAsArray({element.get(), nullptr});
  std::vector<nsIVariant*> elements;
  ASSERT_EQ(array->GetAsArray(&elements), NS_OK);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0], static_cast<nsIVariant*>(element.get()));
  EXPECT_EQ(elements[1], nullptr);
  // GetAsArray gives the caller a reference to each element, owed back here; the null one needs
  // none.
  elements[0]->Release();

  XpcPtr<XpcVariant> holder = XpcMake<XpcVariant>();
  // The new object has no reference yet, so the variant's is its only one.
  holder->SetAsInterface(static_cast<nsIDOMHTMLDocument*>(new XpcTestDocument(&destroyed)));
  nsISupports* object = nullptr;
  ASSERT_EQ(holder->GetAsInterface(&object), NS_OK);
  EXPECT_TRUE(XpcQuery<nsIDOMHTMLDocument>(object));
  // Gives back the reference GetAsInterface added. The document lives on because the variant still
  // has its own.
  object->Release();
  EXPECT_EQ(destroyed, 0);
  // A new value lets the object go.
  holder->SetAsVoid();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(holder->GetAsInterface(&object), NS_ERROR_FAILURE);
}

}  // namespace
