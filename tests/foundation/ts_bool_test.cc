#include "core/foundation/ts_bool.h"

#include <gtest/gtest.h>

namespace tesselo {
namespace {

TEST(TSBoolT, ParsesExactTextAndKeepsTheValueOtherwise) {
  struct Case {
    const char16* text;
    bool fromFalse;  // result starting from false
    bool fromTrue;   // result starting from true
  };
  // Flavour 0: the empty text means false.
  const Case flavour0[] = {
      {u"", false, false},     {u"true", true, true},   {u"false", false, false},
      {u"TRUE", false, true},  {u"False", false, true}, {u"1", false, true},
      {u" true", false, true},
  };
  // Flavour 1: the empty text means true.
  const Case flavour1[] = {
      {u"", true, true},      {u"true", true, true}, {u"false", false, false},
      {u"TRUE", false, true}, {u"yes", false, true},
  };
  for (const Case& c : flavour0) {
    SCOPED_TRACE(::testing::PrintToString(string16(c.text)));
    TSBoolT<0> off(false);
    off.SetFromString(c.text);
    EXPECT_EQ(off.value(), c.fromFalse);
    TSBoolT<0> on(true);
    on.SetFromString(c.text);
    EXPECT_EQ(on.value(), c.fromTrue);
  }
  for (const Case& c : flavour1) {
    SCOPED_TRACE(::testing::PrintToString(string16(c.text)));
    TSBoolT<1> off(false);
    off.SetFromString(c.text);
    EXPECT_EQ(off.value(), c.fromFalse);
    TSBoolT<1> on(true);
    on.SetFromString(c.text);
    EXPECT_EQ(on.value(), c.fromTrue);
  }
}

TEST(TSBoolT, StaticsAndTextForm) {
  EXPECT_EQ(TSBoolT<0>::BOOL_TRUE, u"true");
  EXPECT_EQ(TSBoolT<1>::BOOL_FALSE, u"false");
  EXPECT_TRUE(TSBoolT<1>::BOOL_DEFAULT.empty());
  EXPECT_FALSE(TSBoolT<0>().value());
  EXPECT_TRUE(TSBoolT<1>().value());
  EXPECT_EQ(TSBoolT<0>(true).ToString(), u"true");
  EXPECT_EQ(TSBoolT<1>(false).ToString(), u"false");
}

}  // namespace
}  // namespace tesselo
