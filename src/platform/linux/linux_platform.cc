#include "platform/linux/linux_platform.h"

#include "platform/linux/app_data_xdg.h"
#include "platform/linux/browser_storage_xdg.h"
#include "platform/linux/font_files_fontconfig.h"
#include "platform/linux/http_request_curl.h"
#include "platform/linux/image_decoder_linux.h"
#include "platform/linux/screen_linux.h"
#include "platform/linux/system_facts_linux.h"

namespace tesselo {

void InstallLinuxPlatform(unsigned services) {
  if (services & kLinuxHttp) {
    static HttpRequestCurlFactory* const factory = new HttpRequestCurlFactory;
    HttpRequestFactory::Install(factory);
  }
  if (services & kLinuxSystemFacts) {
    static SystemFactsLinux* const facts = new SystemFactsLinux;
    SystemFacts::Install(facts);
  }
  if (services & kLinuxUserFolders) {
    static AppDataXdg* const app_data = new AppDataXdg;
    static BrowserStorageXdg* const storage = BrowserStorageXdg::CreateDefault().release();
    AppData::Install(app_data);
    BrowserStorage::Install(storage);
  }
  if (services & kLinuxScreens) {
    static ScreensLinux* const screens = new ScreensLinux;
    Screens::Install(screens);
  }
  if (services & kLinuxImageDecoder) {
    static ImageDecoderLinux* const decoder = new ImageDecoderLinux;
    ImageDecoder::Install(decoder);
  }
  if (services & kLinuxFontFiles) {
    static FontFilesFontconfig* const font_files = new FontFilesFontconfig;
    FontFiles::Install(font_files);
  }
}

}  // namespace tesselo
