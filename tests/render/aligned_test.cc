/*
 * Checks that types derived from Aligned<16u> start on 16-byte addresses when created with new,
 * singly or as arrays.
 */
#include "core/render/aligned.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/transform3d.h"

namespace tesselo {
namespace {

// An odd-sized head before the matrix, as in a layer subclass.
struct Holder : Aligned<16u> {
  char tag = 'x';
  Transform3D matrix = Transform3D::Identity;
};

TEST(Aligned, HeapInstancesAreSixteenByteAligned) {
  std::vector<std::unique_ptr<Holder>> holders;
  // The holders stay alive together, so 64 different addresses are tested.
  for (int i = 0; i < 64; ++i) {
    holders.push_back(std::make_unique<Holder>());
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(&holders.back()->matrix) % 16);
  }
  // Arrays go through operator new[], a separate function from operator new.
  Holder* array = new Holder[3];
  for (int i = 0; i < 3; ++i) EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(&array[i]) % 16);
  delete[] array;
}

}  // namespace
}  // namespace tesselo
