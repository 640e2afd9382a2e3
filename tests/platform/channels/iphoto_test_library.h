// What the photo library tests share: a temporary home whose Pictures
// folder holds an album file the test writes (XML property list) with small
// JPEG photos beside it, the real XDG folders read from that home, and a
// main loop to deliver the loader's result.
#ifndef VISTRAMA_TESTS_PLATFORM_CHANNELS_IPHOTO_TEST_LIBRARY_H_
#define VISTRAMA_TESTS_PLATFORM_CHANNELS_IPHOTO_TEST_LIBRARY_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/foundation/app_data.h"
#include "core/foundation/config_settings.h"
#include "core/foundation/utf.h"
#include "platform/linux/app_data_xdg.h"
#include "platform/linux/channels/iphoto_album_manager.h"
#include "platform/linux/main_loop_linux.h"
#include "support/patience.h"
#include "support/temp_dir.h"
#include "support/test_images.h"

namespace tesselo {
namespace testing_support {

// Text of an album file, built up by a test.
class IPhotoAlbumFile {
 public:
  struct Photo {
    std::string key;
    std::string caption;
    double date = 0;
    std::string imagePath;  // as written in the file
    std::string thumbPath;
    std::string comment;
  };

  void AddPhoto(const Photo& photo) { photos_.push_back(photo); }
  void AddAlbum(const std::string& name, const std::vector<std::string>& keys) {
    albums_.push_back("<dict><key>AlbumName</key><string>" + Escape(name) +
                      "</string><key>KeyList</key>" + KeyList(keys) + "</dict>");
  }
  void AddRoll(const std::string& name, const std::vector<std::string>& keys) {
    rolls_.push_back("<dict><key>RollName</key><string>" + Escape(name) +
                     "</string><key>KeyList</key>" + KeyList(keys) + "</dict>");
  }
  // A dictionary of "List of Albums" written as it stands.
  void AddRawAlbum(const std::string& dict) { albums_.push_back(dict); }

  std::string Text() const {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<plist version=\"1.0\">\n<dict>\n<key>Application Version</key><string>1.0</string>\n"
        "<key>Master Image List</key>\n<dict>\n";
    for (const Photo& photo : photos_) {
      text += "<key>" + Escape(photo.key) + "</key><dict>";
      text += "<key>Caption</key><string>" + Escape(photo.caption) + "</string>";
      if (!photo.comment.empty()) {
        text += "<key>Comment</key><string>" + Escape(photo.comment) + "</string>";
      }
      text += "<key>GUID</key><string>guid-" + Escape(photo.key) + "</string>";
      text += "<key>DateAsTimerInterval</key><real>" + std::to_string(photo.date) + "</real>";
      text += "<key>ImagePath</key><string>" + Escape(photo.imagePath) + "</string>";
      text += "<key>ThumbPath</key><string>" + Escape(photo.thumbPath) + "</string>";
      text += "</dict>\n";
    }
    text += "</dict>\n<key>List of Albums</key>\n<array>\n";
    for (const std::string& album : albums_) text += album + "\n";
    text += "</array>\n<key>List of Rolls</key>\n<array>\n";
    for (const std::string& roll : rolls_) text += roll + "\n";
    text += "</array>\n</dict>\n</plist>\n";
    return text;
  }

  static std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '&') {
        out += "&amp;";
      } else if (c == '<') {
        out += "&lt;";
      } else {
        out += c;
      }
    }
    return out;
  }

 private:
  static std::string KeyList(const std::vector<std::string>& keys) {
    std::string text = "<array>";
    for (const std::string& key : keys) text += "<string>" + Escape(key) + "</string>";
    return text + "</array>";
  }

  std::vector<Photo> photos_;
  std::vector<std::string> albums_;
  std::vector<std::string> rolls_;
};

// HOME (and the XDG folders) in a fresh folder, AppDataXdg read from it and
// installed, the library setting cleared. Main thread.
class IPhotoTestHome {
 public:
  IPhotoTestHome() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* value = getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    setenv("HOME", (temp_.path() + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp_.path() + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (temp_.path() + "/home/.local/share").c_str(), 1);
    std::filesystem::create_directories(Pictures());
    folders_ = std::make_unique<AppDataXdg>();
    installed_ = std::make_unique<AppData::ScopedInstall>(folders_.get());
    ConfigSettings::Instance()->Remove(kPhotoLibrarySettingsSection, kPhotoLibraryPathKey);
  }
  ~IPhotoTestHome() {
    ConfigSettings::Instance()->Remove(kPhotoLibrarySettingsSection, kPhotoLibraryPathKey);
    installed_.reset();
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  IPhotoTestHome(const IPhotoTestHome&) = delete;
  IPhotoTestHome& operator=(const IPhotoTestHome&) = delete;

  bool ok() const { return temp_.ok(); }
  std::string Home() const { return temp_.path() + "/home"; }
  std::string Pictures() const { return Home() + "/Pictures"; }
  std::string AlbumFilePath() const { return Pictures() + "/iPhoto Library/AlbumData.xml"; }

  void WriteFile(const std::string& path, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  void WriteAlbumFile(const std::string& text) const { WriteFile(AlbumFilePath(), text); }

  // A small JPEG at `path` (made once per process).
  void WriteJpeg(const std::string& path) const {
    static const test_images::Bytes jpeg = test_images::EncodeJpeg(
        std::vector<uint32_t>(16, test_images::Argb(255, 200, 120, 40)), 4, 4);
    WriteFile(path, std::string(jpeg.begin(), jpeg.end()));
  }

  // A photo whose two files exist under the library's folders.
  IPhotoAlbumFile::Photo MakePhoto(const std::string& key, double date) const {
    IPhotoAlbumFile::Photo photo;
    photo.key = key;
    photo.caption = "Photo " + key;
    photo.date = date;
    photo.imagePath = Pictures() + "/iPhoto Library/Originals/" + key + ".jpg";
    photo.thumbPath = Pictures() + "/iPhoto Library/Thumbs/" + key + ".jpg";
    WriteJpeg(photo.imagePath);
    WriteJpeg(photo.thumbPath);
    return photo;
  }

  // A library of `count` photos "p0".. with dates 1000 + i, all in one
  // album `name` (in order) and no event.
  IPhotoAlbumFile OneAlbum(const std::string& name, int count) const {
    IPhotoAlbumFile file;
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) {
      file.AddPhoto(MakePhoto("p" + std::to_string(i), 1000 + i));
      keys.push_back("p" + std::to_string(i));
    }
    file.AddAlbum(name, keys);
    return file;
  }

 private:
  ScopedTempDir temp_{"vistrama-photo-home"};
  std::map<std::string, std::optional<std::string>> saved_;
  std::unique_ptr<AppDataXdg> folders_;
  std::unique_ptr<AppData::ScopedInstall> installed_;
};

// Loads `manager` through its real loader thread and the main loop.
inline bool LoadPhotoLibrary(IPhotoAlbumManager* manager, MainLoopLinux* loop) {
  manager->EnsureLoading();
  return loop->RunUntil([manager] { return manager->IsLoaded(); }, kPatienceSeconds);
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_PLATFORM_CHANNELS_IPHOTO_TEST_LIBRARY_H_
