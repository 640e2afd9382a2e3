// The wall controller's delegate comes from the installed factory; without
// one (or when it makes none) the do-nothing delegate refuses every request.
#include <gtest/gtest.h>

#include <memory>

#include "core/feeds/content_feed.h"
#include "core/feeds/content_item.h"
#include "core/feeds/content_item_ui_delegate.h"

namespace tesselo {
namespace {

// Says yes to a favourite request, the opposite of the do-nothing delegate's answer.
class MarkedDelegate : public ContentItemUIDelegate {
 public:
  bool RequestFavoriteItem(const std::shared_ptr<ContentItem>&) override { return true; }
};

class Factory : public ContentItemUIDelegateFactory {
 public:
  std::unique_ptr<ContentItemUIDelegate> Create(UIController* controller) override {
    // Recorded before the early return, so the controller is known even when nothing is made.
    asked = controller;
    if (!makes) return nullptr;
    return std::make_unique<MarkedDelegate>();
  }
  UIController* asked = nullptr;
  bool makes = true;
};

TEST(ContentItemUIDelegateTest, MadeByTheInstalledFactoryElseTheDoNothingOne) {
  // A made-up address that is only passed along and compared; nothing here may dereference it.
  auto* controller = reinterpret_cast<UIController*>(0x10);
  auto item = std::make_shared<ContentItem>(std::weak_ptr<ContentFeed>());
  {
    // Runs before a factory is installed, so this covers the case with none at all.
    std::unique_ptr<ContentItemUIDelegate> none = ContentItemUIDelegate::Create(controller);
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->RequestFavoriteItem(item));
    EXPECT_FALSE(none->IsCurrentFeed(nullptr));
    EXPECT_TRUE(none->GetFilterMenuLabel().empty());
  }
  Factory factory;
  // Declared after the factory, so the installation ends before the factory is destroyed.
  ContentItemUIDelegateFactory::ScopedInstall install(&factory);
  std::unique_ptr<ContentItemUIDelegate> made = ContentItemUIDelegate::Create(controller);
  EXPECT_EQ(factory.asked, controller);
  EXPECT_NE(dynamic_cast<MarkedDelegate*>(made.get()), nullptr);
  // The installed pointer refers to this same object, so flipping the flag takes effect without
  // installing again.
  factory.makes = false;
  std::unique_ptr<ContentItemUIDelegate> fallback = ContentItemUIDelegate::Create(controller);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->RequestFavoriteItem(item));
}

}  // namespace
}  // namespace tesselo
