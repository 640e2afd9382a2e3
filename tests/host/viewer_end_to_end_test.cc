// The viewer run as a second process end to end: a Media RSS feed from a
// loopback server and a folder drawn offscreen into pictures compared with
// reviewed references; sources that settle with nothing to show; the
// timeout; a window on an Xvfb server the test starts, clicked through XTest
// and closed the way a window manager closes it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/png_file.h"
#include "support/child_process.h"
#include "support/loopback_http_server.h"
#include "support/patience.h"
#include "support/reference_image.h"
#include "support/temp_dir.h"
#include "support/test_images.h"
#include "support/xvfb_server.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tesselo {
namespace {

using testing_support::ChildResult;
using testing_support::RunChild;

constexpr int kFeedItems = 60;
// Pictures in the folder the tests show.
constexpr int kFolderPictures = 14;

// The colour pairs of the pictures, saturated so that a thumbnail is told
// from the grey wall at a glance.
constexpr uint32_t kColours[] = {0xFFD04030, 0xFF30A050, 0xFF3060D0, 0xFFE0C040,
                                 0xFF9040C0, 0xFF40C0C0, 0xFFE08030, 0xFFC03080};

// Picture `index`: landscape, portrait or square by turns, every seventh a
// wide panorama; two colours split left and right, a third in the bottom
// quarter.
struct Picture {
  int width;
  int height;
  std::vector<uint32_t> pixels;
};
Picture MakePicture(int index) {
  static const int kShapes[][2] = {{160, 120}, {90, 150}, {120, 120}};
  Picture picture;
  picture.width = index % 7 == 6 ? 320 : kShapes[index % 3][0];
  picture.height = index % 7 == 6 ? 80 : kShapes[index % 3][1];
  const uint32_t a = kColours[index % 8];
  const uint32_t b = kColours[(index + 3) % 8];
  const uint32_t c = kColours[(index + 5) % 8];
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.pixels[static_cast<size_t>(y) * picture.width + x] =
          y >= picture.height * 3 / 4 ? c : (x < picture.width / 2 ? a : b);
    }
  }
  return picture;
}
// A w x h JPEG in the colours of picture `index`: two halves over a bottom
// quarter, framed by a white border 1/50 of its width wide, so that how it
// is fitted shows.
std::string SizedJpeg(int index, int w, int h) {
  const uint32_t a = kColours[index % 8];
  const uint32_t b = kColours[(index + 3) % 8];
  const uint32_t c = kColours[(index + 5) % 8];
  const int border = std::max(2, w / 50);
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool edge = x < border || y < border || x >= w - border || y >= h - border;
      pixels[static_cast<size_t>(y) * w + x] =
          edge ? 0xFFFFFFFF : (y >= h * 3 / 4 ? c : (x < w / 2 ? a : b));
    }
  }
  const test_images::Bytes bytes = test_images::EncodeJpeg(pixels, w, h);
  return std::string(bytes.begin(), bytes.end());
}

// The feed of one picture given only as a Media RSS content, 2000 x 1500.
std::string DetailFeed(const std::string& base) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
         "<title>One picture</title><link>" +
         base +
         "/</link><item><guid>large</guid><title>A large picture</title>"
         "<description>Given only as its content, two thousand pixels wide.</description>"
         "<media:content url=\"" +
         base +
         "/pic/large.jpg\" type=\"image/jpeg\" width=\"2000\" height=\"1500\"/>"
         "</item></channel></rss>\n";
}

// Items that give their pictures each their own way, and titles of 40 and
// 400 characters.
std::string MixedFeed(const std::string& base) {
  const std::string title40 = "A title of exactly forty characters long";
  std::string title400 = "A very long title";
  while (title400.size() < 400) title400 += " that goes on";
  title400.resize(400);
  auto item = [](const std::string& guid, const std::string& title, const std::string& media) {
    return "<item><guid>" + guid + "</guid><title>" + title + "</title>" + media + "</item>";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
         "<title>Pictures given every way</title><link>" +
         base + "/</link>" +
         item("thumbnail", "Thumbnail only",
              "<media:thumbnail url=\"" + base + "/pic/thumb-0.jpg\"/>") +
         item("content", "Content only",
              "<media:content url=\"" + base +
                  "/pic/large.jpg\" type=\"image/jpeg\" width=\"2000\" height=\"1500\"/>") +
         item("enclosure", "Enclosure only",
              "<enclosure url=\"" + base +
                  "/pic/portrait.jpg\" type=\"image/jpeg\" length=\"1\"/>") +
         item("both", "Thumbnail and content",
              "<media:thumbnail url=\"" + base + "/pic/thumb-3.jpg\"/><media:content url=\"" +
                  base + "/pic/medium.jpg\" type=\"image/jpeg\"/>") +
         item("title40", title40,
              "<media:content url=\"" + base + "/pic/small.jpg\" type=\"image/jpeg\"/>") +
         item("title400", title400,
              "<media:content url=\"" + base + "/pic/wide.jpg\" type=\"image/jpeg\"/>") +
         "</channel></rss>\n";
}

// Pictures that cannot be shown: corrupt, cut short, empty, and on a port
// where nothing listens.
std::string BrokenPicturesFeed(const std::string& base, const std::string& unreachable) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
      "<title>Broken pictures</title>";
  const std::pair<const char*, std::string> items[] = {{"Corrupt", base + "/bad/corrupt.jpg"},
                                                       {"Truncated", base + "/bad/truncated.jpg"},
                                                       {"Empty", base + "/bad/empty.jpg"},
                                                       {"Unreachable", unreachable}};
  for (const auto& [title, url] : items) {
    xml += std::string("<item><guid>") + title + "</guid><title>" + title +
           "</title><media:content url=\"" + url + "\" type=\"image/jpeg\"/></item>";
  }
  return xml + "</channel></rss>\n";
}

// Even pictures as PNG, odd ones as JPEG.
std::string EncodePicture(int index) {
  const Picture p = MakePicture(index);
  const test_images::Bytes bytes = index % 2 == 0
                                       ? test_images::EncodePngArgb(p.pixels, p.width, p.height)
                                       : test_images::EncodeJpeg(p.pixels, p.width, p.height);
  return std::string(bytes.begin(), bytes.end());
}
std::string PictureName(int index) { return index % 2 == 0 ? ".png" : ".jpg"; }

// A Media RSS feed of `count` items whose thumbnails are under `image_path`.
std::string MediaRss(const std::string& base, const std::string& image_path, int count) {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\"><channel>"
         "<title>Loopback pictures</title><link>"
      << base << "/</link>";
  for (int i = 0; i < count; ++i) {
    const std::string picture = base + image_path + std::to_string(i) + PictureName(i);
    // Only the channel declares the prefix, as most feeds do: the item's
    // markup must carry it to the item's layout. The sizes are declared, so
    // that each layout is measured once whenever its picture arrives.
    xml << "<item><guid>item-" << i << "</guid><link>" << base << "/page/" << i << "</link>"
        << "<media:thumbnail url=\"" << picture << "\" width=\"" << MakePicture(i).width
        << "\" height=\"" << MakePicture(i).height << "\"/>"
        << "<title>Picture " << i << "</title></item>";
  }
  xml << "</channel></rss>\n";
  return xml.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class ViewerEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ok());
    for (int i = 0; i < kFeedItems; ++i) pictures_.push_back(EncodePicture(i));
    sized_["/pic/large.jpg"] = SizedJpeg(1, 2000, 1500);
    sized_["/pic/portrait.jpg"] = SizedJpeg(2, 600, 900);
    sized_["/pic/medium.jpg"] = SizedJpeg(3, 800, 600);
    sized_["/pic/small.jpg"] = SizedJpeg(4, 640, 480);
    sized_["/pic/wide.jpg"] = SizedJpeg(5, 1200, 600);
    sized_["/pic/thumb-0.jpg"] = SizedJpeg(6, 160, 120);
    sized_["/pic/thumb-3.jpg"] = SizedJpeg(7, 160, 120);
    LoopbackHttpServer closed([](const LoopbackHttpServer::Request&) {
      return LoopbackHttpServer::Response::NotFound();
    });
    ASSERT_TRUE(closed.Start());
    unreachable_ = closed.Url("/gone.jpg");
    closed.Stop();
    server_ = std::make_unique<LoopbackHttpServer>(
        [this](const LoopbackHttpServer::Request& r) { return Serve(r); });
    ASSERT_TRUE(server_->Start());
  }
  void TearDown() override { server_->Stop(); }

  LoopbackHttpServer::Response Serve(const LoopbackHttpServer::Request& r) {
    using Response = LoopbackHttpServer::Response;
    const std::string& target = r.target;
    if (target == "/feed.xml" || target == "/held.xml") {
      Response response = Response::Text(
          200, MediaRss(server_->Url(""), target == "/feed.xml" ? "/img/" : "/held/", kFeedItems));
      response.headers = {{"Content-Type", "application/rss+xml"}};
      return response;
    }
    if (target == "/page.html") {
      Response response =
          Response::Text(200, "<!DOCTYPE html><html><body><p>no feed here</p></body></html>");
      response.headers = {{"Content-Type", "text/html"}};
      return response;
    }
    if (target == "/detail.xml" || target == "/mixed.xml" || target == "/broken-pictures.xml" ||
        target == "/empty.xml" || target == "/broken.xml") {
      const std::string base = server_->Url("");
      std::string xml;
      if (target == "/detail.xml") xml = DetailFeed(base);
      if (target == "/mixed.xml") xml = MixedFeed(base);
      if (target == "/broken-pictures.xml") xml = BrokenPicturesFeed(base, unreachable_);
      if (target == "/empty.xml") {
        xml =
            "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Nothing</title>"
            "</channel></rss>";
      }
      if (target == "/broken.xml") xml = "<?xml version=\"1.0\"?><rss><channel><item><title>";
      Response response = Response::Text(200, xml);
      response.headers = {{"Content-Type", "application/rss+xml"}};
      return response;
    }
    if (auto it = sized_.find(target); it != sized_.end()) {
      Response response = Response::Text(200, it->second);
      response.headers = {{"Content-Type", "image/jpeg"}};
      return response;
    }
    if (target == "/bad/corrupt.jpg") return Response::Text(200, std::string(600, '\x5a'));
    if (target == "/bad/truncated.jpg") {
      const std::string& whole = sized_.at("/pic/medium.jpg");
      return Response::Text(200, whole.substr(0, whole.size() / 3));
    }
    if (target == "/bad/empty.jpg") return Response::Text(200, "");
    if (target == "/dropped.xml") {
      Response response;
      response.sendNothing = true;
      response.end = Response::End::kClose;
      return response;
    }
    if (target.rfind("/held/", 0) == 0) {
      // Pictures that never come: the wall cannot settle.
      Response response;
      response.sendNothing = true;
      response.end = Response::End::kHold;
      return response;
    }
    if (target.rfind("/img/", 0) == 0) {
      const int index = std::atoi(target.c_str() + 5);
      if (index >= 0 && index < kFeedItems) return Response::Text(200, pictures_[index]);
    }
    return Response::NotFound();
  }

  // The environment of every run: a home of its own, no proxy between the
  // viewer and the loopback server, and no display unless given.
  std::map<std::string, std::string> Environment(const std::string& display = "") const {
    return {{"HOME", home_.path()},
            {"XDG_DATA_HOME", home_.path() + "/data"},
            {"XDG_CONFIG_HOME", home_.path() + "/config"},
            {"DISPLAY", display},
            {"http_proxy", ""},
            {"https_proxy", ""},
            {"HTTP_PROXY", ""},
            {"HTTPS_PROXY", ""},
            {"ALL_PROXY", ""},
            {"all_proxy", ""},
            {"no_proxy", "127.0.0.1,localhost"}};
  }
  ChildResult RunViewer(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {VISTRAMA_VIEWER};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv, Environment(), home_.path());
  }

  // A folder of the test pictures under a name with a space and non-ASCII
  // letters.
  std::string MakeFolder(int count) {
    const std::string folder = home_.path() + "/Bilder vom Ufer \xC3\xA4\xC3\xB6";
    mkdir(folder.c_str(), 0700);
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof(name), "/%02d picture", i + 1);
      std::ofstream(folder + name + PictureName(i), std::ios::binary) << EncodePicture(i);
    }
    return folder;
  }

  // The picture the viewer wrote, compared with a reference; drawn by GL
  // through the same driver, so nearly exact.
  void ExpectPictureMatches(const std::string& png, const std::string& reference, int width,
                            int height) {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPngFile(png, &w, &h, &rgba)) << png;
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    EXPECT_TRUE(testing_support::MatchesReferenceImage(
        std::string(VISTRAMA_TEST_DATA_DIR) + "/" + reference, w, h, rgba,
        {.channel = 6, .pixels = 300}));
  }

  // The viewer run on the feed at `path` into a picture of the default size:
  // exit 0, "`counts` visible thumbnails loaded", and the picture matches
  // `reference`.
  void ExpectWallPicture(const std::string& path, const std::string& counts,
                         const std::string& reference) {
    const std::string png = home_.path() + "/wall-of-" + reference;
    const ChildResult result = RunViewer({"--png", png, server_->Url(path)});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("wrote " + png + ": " + counts + " visible thumbnails loaded\n"),
              std::string::npos)
        << result.out;
    ExpectPictureMatches(png, reference, 1280, 800);
  }

  // How many times the viewer asked for each target.
  std::map<std::string, int> RequestCounts() const {
    std::map<std::string, int> counts;
    for (const std::string& target : server_->targets()) ++counts[target];
    return counts;
  }

  testing_support::ScopedTempDir home_{"vistrama-viewer-e2e"};
  std::vector<std::string> pictures_;
  std::map<std::string, std::string> sized_;
  std::string unreachable_;
  std::unique_ptr<LoopbackHttpServer> server_;
};

// The feed's run: started, settled with every visible thumbnail loaded, each
// picture asked for once, and the right picture: on the wall's dark grey,
// three rows of thumbnails (landscape, portrait, square, a wide panorama at
// the top right) filling their cells, their titles over their lower edge on
// a shaded band, shadows round them, reflections under the bottom row, the
// lower bar and the empty search box at the top.
TEST_F(ViewerEndToEndTest, FeedRunLoadsEveryVisibleThumbnail) {
  const std::string url = server_->Url("/feed.xml");
  const std::string png = home_.path() + "/feed.png";
  const ChildResult result = RunViewer({"--png", png, "--size", "960x800", url});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string start = "rendering " + url + " to " + png + " (960x800)\n";
  ASSERT_EQ(result.out.rfind(start, 0), 0u) << result.out;
  // Every visible thumbnail loaded.
  int loaded = -1, visible = -1;
  const std::string wrote = "wrote " + png + ": ";
  const std::string tail = result.out.substr(start.size());
  ASSERT_EQ(tail.rfind(wrote, 0), 0u) << result.out;
  ASSERT_EQ(std::sscanf(tail.c_str() + wrote.size(), "%d of %d visible thumbnails loaded", &loaded,
                        &visible),
            2)
      << tail;
  EXPECT_GE(visible, 9);
  EXPECT_EQ(loaded, visible);
  ExpectPictureMatches(png, "viewer_feed.png", 960, 800);
  // The wall's thumbnail and the cell's layout share each picture's bytes.
  int pictures_asked = 0;
  for (const auto& [target, count] : RequestCounts()) {
    if (target.rfind("/img/", 0) != 0) continue;
    ++pictures_asked;
    EXPECT_EQ(count, 1) << target;
  }
  EXPECT_GE(pictures_asked, visible);
}

// Every way a feed gives its pictures shows one in its cell: a thumbnail, a
// content only, an image enclosure only; long titles are cut to two lines.
// The right picture: on the dark grey wall, three rows, the cells filled by
// their pictures (two halves of colour over a bottom band, white-framed):
// the thumbnail, the large content and the portrait enclosure in the first
// column, the other thumbnail, the small and the wide picture in the
// second; over each picture's lower edge its title, the 40-character one
// whole on one line, the 400-character one on two lines ending in "...".
TEST_F(ViewerEndToEndTest, MixedFeedShowsEveryCellsPicture) {
  ExpectWallPicture("/mixed.xml", "6 of 6", "viewer_mixed.png");
  const std::map<std::string, int> counts = RequestCounts();
  for (const char* picture : {"/pic/thumb-0.jpg", "/pic/large.jpg", "/pic/portrait.jpg",
                              "/pic/thumb-3.jpg", "/pic/small.jpg", "/pic/wide.jpg"}) {
    const auto it = counts.find(picture);
    EXPECT_EQ(it != counts.end() ? it->second : 0, 1) << picture;
  }
  // The content behind a thumbnail is for the detail view only.
  EXPECT_EQ(counts.count("/pic/medium.jpg"), 0u);
}

// Pictures that cannot be shown (corrupt, cut short, empty, unreachable)
// leave their cells marked, and the wall still settles. The right picture:
// four cells in two columns, each a dark box with the grey not-found mark
// (a question mark in a ring) in its middle and its title over its lower
// edge.
TEST_F(ViewerEndToEndTest, PicturesThatFailShowTheNotFoundMark) {
  ExpectWallPicture("/broken-pictures.xml", "0 of 4", "viewer_broken_pictures.png");
}

// The right picture, written as wall.png in the current folder when there is
// no display and no --png, at the default size: on the wall's dark grey,
// three rows of the folder's pictures (two colours side by side over a band
// of a third; landscape, portrait, square, one wide panorama) with soft
// shadows and their file names over their lower edge, the first column somewhat right
// of the left edge, faint reflections of the bottom row below it; the empty
// search box at the top.
TEST_F(ViewerEndToEndTest, FolderPictureMatchesReference) {
  const std::string folder = MakeFolder(kFolderPictures);
  const ChildResult result = RunViewer({folder});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string png = home_.path() + "/wall.png";
  EXPECT_EQ(result.out.rfind("rendering " + folder + " to " + png + " (1280x800)\n", 0), 0u)
      << result.out;
  EXPECT_NE(result.out.find("wrote " + png + ": 12 of 12 visible thumbnails loaded\n"),
            std::string::npos)
      << result.out;
  ExpectPictureMatches(png, "viewer_folder.png", 1280, 800);
}

// Sources that pass the first checks and then settle with no items: one
// line that says why, exit 1, no picture.
struct EmptySource {
  enum Where { kServer, kRefused, kTlsOnPlainPort, kEmptyFolder, kTextFolder };
  const char* name;
  const char* path;  // On the loopback server.
  Where where;
  // The line, with "SOURCE" for the source and "HOST" for the server's
  // address as the viewer names them.
  const char* line;
};

void PrintTo(const EmptySource& source, std::ostream* out) { *out << source.name; }

// A server that answers whatever a client sends (a TLS greeting included)
// with a plain-text HTTP error and closes, as a plain HTTP server does.
class PlainTextServer {
 public:
  ~PlainTextServer() { Stop(); }
  bool Start() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return false;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;  // the listener was shut down
        char greeting[512];
        if (read(connection, greeting, sizeof(greeting)) > 0) {
          static const char kAnswer[] =
              "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          (void)!write(connection, kAnswer, sizeof(kAnswer) - 1);
        }
        close(connection);
      }
    });
    return true;
  }
  void Stop() {
    if (listener_ >= 0) {
      shutdown(listener_, SHUT_RDWR);
      if (thread_.joinable()) thread_.join();
      close(listener_);
      listener_ = -1;
    }
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

class ViewerEmptySourceTest : public ViewerEndToEndTest,
                              public ::testing::WithParamInterface<EmptySource> {};

TEST_P(ViewerEmptySourceTest, SettlesWithNothingToShowAndSaysWhy) {
  const EmptySource& c = GetParam();
  std::string source = server_->Url(c.path);
  // The server's address as "cannot connect to" names it.
  std::string host = source.substr(source.find("//") + 2);
  host = host.substr(0, host.find('/'));
  LoopbackHttpServer closed(
      [](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::Response::NotFound(); });
  PlainTextServer plain;
  switch (c.where) {
    case EmptySource::kServer:
      break;
    case EmptySource::kRefused:
      // A port that was free a moment ago and has no listener now.
      ASSERT_TRUE(closed.Start());
      source = closed.Url("/feed.xml");
      closed.Stop();
      host = source.substr(7, source.find('/', 7) - 7);
      break;
    case EmptySource::kTlsOnPlainPort:
      // A plain HTTP server answers the TLS greeting in plain text.
      ASSERT_TRUE(plain.Start());
      source = "https://127.0.0.1:" + std::to_string(plain.port()) + "/feed.xml";
      host = "127.0.0.1:" + std::to_string(plain.port());
      break;
    case EmptySource::kEmptyFolder:
      source = home_.path() + "/empty folder";
      ASSERT_EQ(mkdir(source.c_str(), 0700), 0);
      break;
    case EmptySource::kTextFolder:
      source = home_.path() + "/notes";
      ASSERT_EQ(mkdir(source.c_str(), 0700), 0);
      std::ofstream(source + "/read me.txt") << "no pictures here\n";
      std::ofstream(source + "/list.csv") << "a,b\n";
      break;
  }
  std::string line = c.line;
  for (const auto& [word, value] : {std::pair<std::string, std::string>{"SOURCE", source},
                                    std::pair<std::string, std::string>{"HOST", host}}) {
    const size_t at = line.find(word);
    if (at != std::string::npos) line.replace(at, word.size(), value);
  }
  const ChildResult result = RunViewer({"--png", "out.png", "--timeout", "30", source});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(result.err, "vistrama-viewer: " + line + "\n");
  EXPECT_EQ(result.out, "rendering " + source + " to out.png (1280x800)\n");
  EXPECT_FALSE(Exists(home_.path() + "/out.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ViewerEmptySourceTest,
    ::testing::Values(
        EmptySource{"NotFound", "/missing.xml", EmptySource::kServer, "HTTP 404 from SOURCE"},
        EmptySource{"Html", "/page.html", EmptySource::kServer, "not a feed: SOURCE"},
        EmptySource{"BrokenXml", "/broken.xml", EmptySource::kServer, "not a feed: SOURCE"},
        EmptySource{"PictureAsFeed", "/img/1", EmptySource::kServer, "not a feed: SOURCE"},
        EmptySource{"EmptyFeed", "/empty.xml", EmptySource::kServer, "no pictures in SOURCE"},
        EmptySource{"Dropped", "/dropped.xml", EmptySource::kServer, "cannot connect to HOST"},
        EmptySource{"Refused", "/feed.xml", EmptySource::kRefused, "cannot connect to HOST"},
        EmptySource{"TlsOnPlainPort", "/feed.xml", EmptySource::kTlsOnPlainPort,
                    "cannot connect to HOST"},
        EmptySource{"EmptyFolder", "", EmptySource::kEmptyFolder, "no pictures in SOURCE"},
        EmptySource{"FolderOfTextFiles", "", EmptySource::kTextFolder, "no pictures in SOURCE"}),
    [](const auto& info) { return std::string(info.param.name); });

// Thumbnails that never arrive: the timeout passes, the picture is still
// written with what there is, and the viewer says so and exits 4.
TEST_F(ViewerEndToEndTest, TimeoutWritesThePictureAndExits4) {
  const std::string url = server_->Url("/held.xml");
  const ChildResult result = RunViewer({"--png", "held.png", "--timeout", "3", url});
  EXPECT_EQ(result.exit_code, 4) << result.err;
  EXPECT_EQ(result.err, "vistrama-viewer: the wall did not settle within the timeout\n");
  EXPECT_EQ(result.out.rfind("rendering " + url + " to held.png (1280x800)\n", 0), 0u);
  EXPECT_NE(result.out.find("wrote held.png: 0 of "), std::string::npos) << result.out;
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  EXPECT_TRUE(ReadPngFile(home_.path() + "/held.png", &w, &h, &rgba));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 800);
}

// ---- In a window ----

// The viewer started in the background, its output in files, ended by
// SIGKILL if the test leaves it running.
class BackgroundViewer {
 public:
  bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             const std::string& folder) {
    out_ = folder + "/viewer.out";
    err_ = folder + "/viewer.err";
    std::vector<std::string> argv = {VISTRAMA_VIEWER};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> entries = testing_support::MergedEnvironment(env);
    std::vector<char*> envp, argp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (std::string& arg : argv) argp.push_back(arg.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const int rc = posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }
  ~BackgroundViewer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status once the viewer ends within the patience; -1 if it did
  // not end or ended by a signal.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(testing_support::kPatienceSeconds);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        endedBy_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  bool Running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
  void Signal(int signal_number) {
    if (pid_ > 0) kill(pid_, signal_number);
  }
  // The signal that ended the viewer, once Wait saw it end; 0 for an exit.
  int EndedBy() const { return endedBy_; }
  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  pid_t pid_ = -1;
  int endedBy_ = 0;
  std::string out_;
  std::string err_;
};

// The window's pixels as 0xRRGGBB.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool Grab(Display* display, Window window, Capture* capture) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return false;
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  capture->width = attributes.width;
  capture->height = attributes.height;
  capture->pixels.resize(static_cast<size_t>(capture->width) * capture->height);
  for (int y = 0; y < capture->height; ++y) {
    for (int x = 0; x < capture->width; ++x) {
      capture->pixels[static_cast<size_t>(y) * capture->width + x] =
          static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return true;
}

// A colour far from grey: a thumbnail's, not the wall's or a shadow's.
bool IsSaturated(uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return std::max({r, g, b}) - std::min({r, g, b}) > 80;
}

size_t CountDifferent(const Capture& a, const Capture& b) {
  if (a.pixels.size() != b.pixels.size()) return SIZE_MAX;
  size_t count = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
  return count;
}

// The viewer's mapped top-level window, if there is one.
Window FindViewerWindow(Display* display) {
  Window root_return, parent;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) {
    return 0;
  }
  for (unsigned i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable && attributes.width > 100) {
      found = children[i];
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The window's _NET_WM_NAME (UTF-8), empty without one.
std::string WindowTitle(Display* display, Window window) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 4096,
                         False, XInternAtom(display, "UTF8_STRING", False), &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    if (format == 8) title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}

bool PollFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(testing_support::kPatienceSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// A picture of the window once two grabs half a second apart agree.
bool GrabSteady(Display* display, Window window, Capture* capture) {
  Capture previous;
  return PollFor([&] {
    if (!Grab(display, window, capture)) return false;
    const bool same = CountDifferent(previous, *capture) == 0;
    previous = *capture;
    if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return same;
  });
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

TEST_F(ViewerEndToEndTest, WindowDrawsTakesAClickAndClosesWithExit0) {
  testing_support::XvfbServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(server.display().c_str()));
  ASSERT_NE(display, nullptr);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
    GTEST_SKIP() << "the X server has no XTest";
  }

  const std::string folder = MakeFolder(kFolderPictures);
  BackgroundViewer viewer;
  ASSERT_TRUE(viewer.Start({folder}, Environment(server.display()), home_.path()));
  Window window = 0;
  ASSERT_TRUE(PollFor([&] {
    window = FindViewerWindow(display.get());
    return window != 0 || !viewer.Running();
  }));
  ASSERT_NE(window, 0u) << viewer.Err();

  // The wall comes to rest with the pictures on it.
  Capture before;
  size_t saturated = 0;
  ASSERT_TRUE(PollFor([&] {
    if (!GrabSteady(display.get(), window, &before)) return false;
    saturated = 0;
    for (uint32_t rgb : before.pixels) saturated += IsSaturated(rgb);
    return saturated > 20000;
  })) << "the window shows "
      << saturated << " thumbnail pixels";
  EXPECT_EQ(before.width, 1280);
  EXPECT_EQ(before.height, 800);
  // Titled after the feed: a folder's feed is titled by its path.
  EXPECT_EQ(WindowTitle(display.get(), window), folder);

  // A click on a thumbnail near the middle selects its cell: it rises,
  // grows and gets its glow, and the camera moves to it.
  int x = -1;
  const int y = before.height / 2;
  for (int d = 0; d < before.width / 2 && x < 0; ++d) {
    for (int candidate : {before.width / 2 - d, before.width / 2 + d}) {
      if (x < 0 && IsSaturated(before.At(candidate, y))) x = candidate;
    }
  }
  ASSERT_GE(x, 0) << "no thumbnail on the middle line";
  // The middle of that thumbnail's run of pixels, not its edge, where the
  // cell's own bounds may end half a pixel earlier.
  int left = x, right = x;
  while (left > 0 && IsSaturated(before.At(left - 1, y))) --left;
  while (right + 1 < before.width && IsSaturated(before.At(right + 1, y))) ++right;
  x = (left + right) / 2;
  int root_x = 0, root_y = 0;
  Window child;
  XTranslateCoordinates(display.get(), window, DefaultRootWindow(display.get()), x, y, &root_x,
                        &root_y, &child);
  XTestFakeMotionEvent(display.get(), -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, True, CurrentTime);
  XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
  XFlush(display.get());
  Capture after;
  ASSERT_TRUE(PollFor([&] {
    return GrabSteady(display.get(), window, &after) &&
           CountDifferent(before, after) > static_cast<size_t>(before.width) * before.height / 50;
  })) << "the click changed "
      << CountDifferent(before, after) << " pixels";
  // Closed as a window manager closes it.
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] =
      static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  XSendEvent(display.get(), window, False, NoEventMask, &close);
  XFlush(display.get());
  EXPECT_EQ(viewer.Wait(), 0) << viewer.Err();
  EXPECT_EQ(viewer.Out(), "showing " + folder + " in a window\n");
  EXPECT_EQ(viewer.Err(), "");
}

// The window's pixels as the reference pictures hold them: 8-bit RGBA.
std::vector<uint8_t> ToRgba(const Capture& capture) {
  std::vector<uint8_t> rgba;
  rgba.reserve(capture.pixels.size() * 4);
  for (uint32_t rgb : capture.pixels) {
    rgba.insert(rgba.end(), {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                             static_cast<uint8_t>(rgb), 0xFF});
  }
  return rgba;
}

// The smallest rectangle holding every saturated pixel: where the picture is.
struct Box {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};
Box SaturatedBox(const Capture& capture) {
  Box box;
  for (int y = 0; y < capture.height; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      if (!IsSaturated(capture.At(x, y))) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// A 2000 x 1500 picture given only as a Media RSS content, opened with
// Return in a 1280 x 800 window: the detail view shows that picture fitted,
// not its 256-pixel thumbnail. The right picture: on the dark grey ground the
// picture (white-framed, two halves of colour over a bottom band) in the
// middle, about 960 x 720, its title in bold white and its description in
// grey centred under it; no toolbars (they hide once the mouse rests).
TEST_F(ViewerEndToEndTest, DetailViewShowsThePictureFitted) {
  testing_support::XvfbServer server;
  std::string why;
  if (!server.Start(&why)) GTEST_SKIP() << why;
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(server.display().c_str()));
  ASSERT_NE(display, nullptr);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
    GTEST_SKIP() << "the X server has no XTest";
  }
  BackgroundViewer viewer;
  ASSERT_TRUE(
      viewer.Start({server_->Url("/detail.xml")}, Environment(server.display()), home_.path()));
  Window window = 0;
  ASSERT_TRUE(PollFor([&] {
    window = FindViewerWindow(display.get());
    return window != 0 || !viewer.Running();
  }));
  ASSERT_NE(window, 0u) << viewer.Err();
  // The wall at rest with its one cell's picture.
  Capture wall;
  ASSERT_TRUE(PollFor([&] {
    return GrabSteady(display.get(), window, &wall) && SaturatedBox(wall).width() > 100;
  }));
  const Box cell = SaturatedBox(wall);

  XSetInputFocus(display.get(), window, RevertToParent, CurrentTime);
  const KeyCode enter = XKeysymToKeycode(display.get(), XK_Return);
  XTestFakeKeyEvent(display.get(), enter, True, CurrentTime);
  XTestFakeKeyEvent(display.get(), enter, False, CurrentTime);
  XFlush(display.get());
  // Open and at rest, the toolbars gone: the bottom corner is the ground.
  Capture detail;
  Box picture;
  ASSERT_TRUE(PollFor([&] {
    if (!GrabSteady(display.get(), window, &detail)) return false;
    picture = SaturatedBox(detail);
    // Where the lower bar would be, left of anything the caption shows.
    const uint32_t bar = detail.At(5, detail.height - 50);
    return picture.height() > 2 * cell.height() && ((bar >> 16) & 0xFF) < 0x20;
  })) << "the detail view shows a picture of "
      << picture.width() << " x " << picture.height() << " (the cell's was " << cell.width()
      << " x " << cell.height() << ")";
  // Fitted in the window less the caption band, its shape kept, centred.
  EXPECT_GT(picture.height(), 640);
  EXPECT_LE(picture.bottom, 800 - 30);
  EXPECT_NEAR(static_cast<double>(picture.width()) / picture.height(), 4.0 / 3.0, 0.02);
  EXPECT_NEAR((picture.left + picture.right) / 2.0, 640.0, 3.0);
  EXPECT_TRUE(testing_support::MatchesReferenceImage(
      std::string(VISTRAMA_TEST_DATA_DIR) + "/viewer_detail.png", detail.width, detail.height,
      ToRgba(detail), {.channel = 6, .pixels = 300}));
  viewer.Signal(SIGTERM);
  viewer.Wait();
}

// Ctrl-C or SIGTERM while the wall waits for pictures that never come: the
// run stops at once without a picture and says so, the engine shuts down
// (writing its last saves), and the viewer ends by that signal.
class ViewerStopSignalTest : public ViewerEndToEndTest,
                             public ::testing::WithParamInterface<int> {};

TEST_P(ViewerStopSignalTest, StopsWithoutAPictureAndEndsByTheSignal) {
  const int signal_number = GetParam();
  const std::string url = server_->Url("/held.xml");
  BackgroundViewer viewer;
  ASSERT_TRUE(
      viewer.Start({"--png", "held.png", "--timeout", "600", url}, Environment(), home_.path()));
  // The signals are caught from before the viewer says what it renders.
  ASSERT_TRUE(PollFor([&] { return viewer.Out().find("rendering ") == 0 || !viewer.Running(); }));
  viewer.Signal(signal_number);
  EXPECT_EQ(viewer.Wait(), -1) << viewer.Err();
  EXPECT_EQ(viewer.EndedBy(), signal_number);
  EXPECT_EQ(viewer.Err(), std::string("vistrama-viewer: stopped by ") +
                              (signal_number == SIGINT ? "SIGINT" : "SIGTERM") + "\n");
  EXPECT_FALSE(Exists(home_.path() + "/held.png"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ViewerStopSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                           return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });

}  // namespace
}  // namespace tesselo
