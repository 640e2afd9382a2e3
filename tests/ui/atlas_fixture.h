// What the atlas tests share: a resource folder of their own (or the one the
// build drew), the image decoder, and the seams the host sets: the resource
// folder and the resolver of resource bitmaps.
#ifndef VISTRAMA_TESTS_UI_ATLAS_FIXTURE_H_
#define VISTRAMA_TESTS_UI_ATLAS_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/foundation/config_settings.h"
#include "core/foundation/resolve_url.h"
#include "core/foundation/utf.h"
#include "core/render/bitmap.h"
#include "core/render/image_decoder.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/main_loop_linux.h"
#include "support/temp_dir.h"

namespace tesselo::testing_support {

class AtlasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    UseResourceFolder(temp_.path());
    BitmapManager::SetResourcePathResolver(&ResolveInResourceFolder);
    BitmapManager::ForgetResourcesForTesting();
  }
  void TearDown() override {
    BitmapManager::ForgetResourcesForTesting();
    BitmapManager::SetResourcePathResolver(nullptr);
    ConfigSettings::Instance()->Remove(u"UIParts", u"File");
    SetResourceFolder(string16());
  }

  void UseResourceFolder(const std::string& folder) { SetResourceFolder(Utf8ToUtf16(folder)); }
  void WriteResource(const std::string& name, const std::string& bytes) {
    FILE* file = std::fopen(temp_.File(name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fclose(file), 0);
  }

  MainLoopLinux loop_;
  ImageDecoderLinux decoder_;
  ImageDecoder::ScopedInstall decoderInstalled_{&decoder_};
  ScopedTempDir temp_{"uiparts"};
};

}  // namespace tesselo::testing_support

#endif  // VISTRAMA_TESTS_UI_ATLAS_FIXTURE_H_
