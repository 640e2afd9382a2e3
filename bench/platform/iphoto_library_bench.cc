// Loading a photo library of 20,000 photos in 200 albums (and 50 events):
// the album file read and taken apart into the manager's records, then the
// feeds made and swapped in as the main-queue task does, against libxml2's
// xmlReadFile of the same file with the parser options the engine's
// documents use.

#include <libxml/parser.h>

#include <fstream>
#include <string>

#include "baseline.h"
#include "platform/linux/channels/iphoto_album_manager.h"
#include "platform/linux/main_loop_linux.h"
#include "temp_folder.h"

namespace tesselo {
namespace {

// Builds one synthetic album file and times two readers over it. The first call to AlbumFile
// writes the file and later calls return the same path, so both sides read identical bytes and
// neither times the writing. LoadLibrary goes from the file to records to a manager that takes
// them over, while ParseWithLibxml2 stops at a document tree. Both report throughput from the
// file's size, so the two rates compare directly.
constexpr int kPhotos = 20000;
constexpr int kAlbums = 200;
constexpr int kEvents = 50;

// The album file, written once into a temporary folder.
const std::string& AlbumFile() {
  // The folder must be initialised before the path, whose initialiser uses it. Neither object is
  // deleted, so the returned reference stays valid until the process ends.
  static bench::TempFolder* folder = new bench::TempFolder("vistrama-photo-library");
  static const std::string* path = [] {
    auto* file = new std::string(folder->path() + "/AlbumData.xml");
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Example//DTD PLIST 1.0//EN\" "
        "\"http://dtd.example.test/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n\t<key>Application "
        "Version</key>\n\t<string>1.0</string>\n"
        "\t<key>Archive Path</key>\n\t<string>/home/user/Pictures/iPhoto Library</string>\n"
        "\t<key>Master Image List</key>\n\t<dict>\n";
    for (int i = 0; i < kPhotos; ++i) {
      const std::string n = std::to_string(i);
      // The remainder picks the roll here and in the Roll field, and agrees with the event key
      // lists below: photo 123 lies in Roll 23 and is listed by Event 23.
      const std::string folder_name = "/home/user/Pictures/iPhoto Library/Originals/2024/Roll " +
                                      std::to_string(i % kEvents) + "/IMG_" + n + ".JPG";
      text += "\t\t<key>" + n + "</key>\n\t\t<dict>\n";
      text += "\t\t\t<key>MediaType</key>\n\t\t\t<string>Image</string>\n";
      text += "\t\t\t<key>Caption</key>\n\t\t\t<string>IMG_" + n + "</string>\n";
      text +=
          "\t\t\t<key>Comment</key>\n\t\t\t<string>A day at the beach, number " + n + "</string>\n";
      // Pads the number with zeros to twelve digits, so 123 becomes 000000000123. The min keeps
      // the unsigned subtraction from wrapping if a number were ever longer than that.
      text += "\t\t\t<key>GUID</key>\n\t\t\t<string>5F1C2A7E-0B44-4C3A-9A0D-" +
              std::string(12 - std::min<size_t>(12, n.size()), '0') + n + "</string>\n";
      text +=
          "\t\t\t<key>Roll</key>\n\t\t\t<integer>" + std::to_string(i % kEvents) + "</integer>\n";
      text += "\t\t\t<key>Rating</key>\n\t\t\t<integer>" + std::to_string(i % 6) + "</integer>\n";
      text += "\t\t\t<key>DateAsTimerInterval</key>\n\t\t\t<real>" +
              std::to_string(700000000.0 + i * 37.5) + "</real>\n";
      text += "\t\t\t<key>ModDateAsTimerInterval</key>\n\t\t\t<real>" +
              std::to_string(700100000.0 + i * 11.25) + "</real>\n";
      text += "\t\t\t<key>ImagePath</key>\n\t\t\t<string>" + folder_name + "</string>\n";
      text += "\t\t\t<key>ThumbPath</key>\n\t\t\t<string>" + folder_name + ".thumb.jpg</string>\n";
      text += "\t\t</dict>\n";
    }
    text += "\t</dict>\n\t<key>List of Albums</key>\n\t<array>\n";
    for (int a = 0; a < kAlbums; ++a) {
      text += "\t\t<dict>\n\t\t\t<key>AlbumId</key>\n\t\t\t<integer>" + std::to_string(a) +
              "</integer>\n\t\t\t<key>AlbumName</key>\n\t\t\t<string>Album " + std::to_string(a) +
              "</string>\n\t\t\t<key>KeyList</key>\n\t\t\t<array>\n";
      // Albums take consecutive blocks of 100 photos: album 3 lists 300 to 399. The division must
      // come out even, or the last photos would be in no album.
      for (int k = 0; k < kPhotos / kAlbums; ++k) {
        text += "\t\t\t\t<string>" + std::to_string(a * (kPhotos / kAlbums) + k) + "</string>\n";
      }
      text += "\t\t\t</array>\n\t\t</dict>\n";
    }
    text += "\t</array>\n\t<key>List of Rolls</key>\n\t<array>\n";
    for (int e = 0; e < kEvents; ++e) {
      text += "\t\t<dict>\n\t\t\t<key>RollName</key>\n\t\t\t<string>Event " + std::to_string(e) +
              "</string>\n\t\t\t<key>KeyList</key>\n\t\t\t<array>\n";
      // Events take every fiftieth photo instead, 400 each: event 3 lists 3, 53, 103 and so on up
      // to 19953.
      for (int k = e; k < kPhotos; k += kEvents) {
        text += "\t\t\t\t<string>" + std::to_string(k) + "</string>\n";
      }
      text += "\t\t\t</array>\n\t\t</dict>\n";
    }
    text += "\t</array>\n</dict>\n</plist>\n";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned.
    std::ofstream(*file, std::ios::binary) << text;
    return file;
  }();
  return *path;
}

void LoadLibrary(benchmark::State& state) {
  static MainLoopLinux* const loop = new MainLoopLinux;
  (void)loop;
  const std::string& path = AlbumFile();
  for (auto _ : state) {
    IPhotoLibraryData data = ReadIPhotoLibrary(path);
    // One record beyond the albums and events is expected, 251 in all. The count has to be read
    // before data is moved from.
    if (data.records.size() != 1 + kAlbums + kEvents) state.SkipWithError("wrong album count");
    IPhotoAlbumManager manager;
    manager.ApplyForTesting(std::move(data));
    benchmark::DoNotOptimize(manager.GetAlbumCount());
  }
  // Opening at the end makes tellg return the file's size.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::ifstream(path, std::ios::ate).tellg()));
}

void ParseWithLibxml2(benchmark::State& state) {
  const std::string& path = AlbumFile();
  const int options = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET |
                      XML_PARSE_NSCLEAN | XML_PARSE_NOXINCNODE | XML_PARSE_NOBLANKS;
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, options);
    benchmark::DoNotOptimize(doc);
    // Freeing the tree falls inside the timed loop, as the manager's destruction does on the other
    // side.
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::ifstream(path, std::ios::ate).tellg()));
}

VISTRAMA_BENCHMARK_WITH_BASELINE("PhotoLibraryLoad/20000 photos, 200 albums", LoadLibrary,
                                 "libxml2", ParseWithLibxml2);

}  // namespace
}  // namespace tesselo
