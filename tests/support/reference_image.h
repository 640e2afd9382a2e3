// Compares a drawn frame with a reviewed reference picture. A frame that
// differs (or has no reference) is written under the test framework's
// temporary folder and its path given in the failure, never beside the
// reference.
#ifndef VISTRAMA_TESTS_SUPPORT_REFERENCE_IMAGE_H_
#define VISTRAMA_TESTS_SUPPORT_REFERENCE_IMAGE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/png_file.h"

namespace tesselo {
namespace testing_support {

struct PixelTolerance {
  // The largest difference in any one channel of a pixel that still matches.
  int channel = 0;
  // How many pixels may differ by more than that.
  size_t pixels = 0;
};

// Where a frame compared with `reference_path` is written: its file name
// with ".actual.png" for ".png", in ::testing::TempDir().
inline std::string ActualImagePath(const std::string& reference_path) {
  std::string name = reference_path.substr(reference_path.find_last_of('/') + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
    name.resize(name.size() - 4);
  std::string folder = ::testing::TempDir();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + name + ".actual.png";
}

// The four bytes (R, G, B, A) of the pixel at (x, y), window pixels from the
// top left, of a frame `width` pixels wide laid out as below.
inline const uint8_t* FramePixel(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  return &rgba[(static_cast<size_t>(y) * width + x) * 4];
}

// `rgba` is width x height 8-bit RGBA, rows top first. Use as
// EXPECT_TRUE(MatchesReferenceImage(...)).
inline ::testing::AssertionResult MatchesReferenceImage(const std::string& reference_path,
                                                        int width, int height,
                                                        const std::vector<uint8_t>& rgba,
                                                        PixelTolerance tolerance) {
  if (rgba.size() != static_cast<size_t>(width) * height * 4) {
    return ::testing::AssertionFailure()
           << "the frame holds " << rgba.size() << " bytes, not " << width << "x" << height << "x4";
  }
  const std::string written = ActualImagePath(reference_path);
  auto failure = [&](const std::string& reason) {
    const bool saved = WritePngFile(written, width, height, rgba.data());
    return ::testing::AssertionFailure()
           << reason
           << (saved ? "; this run's frame is " : "; could not write this run's frame to ")
           << written;
  };
  int expected_width = 0, expected_height = 0;
  std::vector<uint8_t> expected;
  if (!ReadPngFile(reference_path, &expected_width, &expected_height, &expected)) {
    return failure("no reference picture at " + reference_path);
  }
  if (expected_width != width || expected_height != height) {
    return failure("the reference is " + std::to_string(expected_width) + "x" +
                   std::to_string(expected_height) + ", the frame " + std::to_string(width) + "x" +
                   std::to_string(height));
  }
  size_t off = 0;
  int worst = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    int pixel_worst = 0;
    for (size_t c = 0; c < 4; ++c) {
      pixel_worst = std::max(pixel_worst, std::abs(int(rgba[i + c]) - int(expected[i + c])));
    }
    worst = std::max(worst, pixel_worst);
    off += pixel_worst > tolerance.channel;
  }
  if (off > tolerance.pixels) {
    return failure(std::to_string(off) + " pixels differ by more than " +
                   std::to_string(tolerance.channel) + " (up to " + std::to_string(worst) + "), " +
                   std::to_string(tolerance.pixels) + " allowed");
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_REFERENCE_IMAGE_H_
