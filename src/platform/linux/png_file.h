// Whole-image PNG reading and writing for frames and test references (8-bit
// RGBA, rows top first).
#ifndef VISTRAMA_PLATFORM_LINUX_PNG_FILE_H_
#define VISTRAMA_PLATFORM_LINUX_PNG_FILE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tesselo {

// rgba holds width * height * 4 bytes. False when the file cannot be written.
bool WritePngFile(const std::string& path, int width, int height, const uint8_t* rgba);

// Reads any PNG as 8-bit RGBA. False for a missing or ill-formed file, or one
// larger than 16384 pixels on a side.
bool ReadPngFile(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgba);

}  // namespace tesselo

#endif  // VISTRAMA_PLATFORM_LINUX_PNG_FILE_H_
