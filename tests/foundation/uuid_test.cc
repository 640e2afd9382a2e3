#include "core/foundation/uuid.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

namespace tesselo {
namespace {

TEST(GenerateUuidTest, MakesDistinctRandomVersion4Uuids) {
  std::set<std::array<unsigned char, 16>> seen;
  for (int i = 0; i < 64; ++i) {
    std::array<unsigned char, 16> id;
    id.fill(0);
    GenerateUuid(id.data());
    SCOPED_TRACE(i);
    // Text-form byte order: the version is the high nibble of byte 6 and the
    // RFC 4122 variant the top two bits of byte 8.
    EXPECT_EQ(id[6] >> 4, 4);
    EXPECT_EQ(id[8] >> 6, 2);
    EXPECT_TRUE(seen.insert(id).second);
  }
}

}  // namespace
}  // namespace tesselo
