#ifndef VISTRAMA_CORE_FEEDS_INDEX_RANGE_H_
#define VISTRAMA_CORE_FEEDS_INDEX_RANGE_H_

#include <cstdint>

namespace tesselo {

// A half-open range of item indexes in a feed's index space: the first page
// starts at 0, pages loaded before it get negative indexes.
struct IndexRange {
  int32_t begin = 0;
  int32_t end = 0;

  bool IsEmpty() const { return end <= begin; }
  int64_t size() const { return IsEmpty() ? 0 : int64_t{end} - begin; }
  bool Contains(const IndexRange& other) const { return begin <= other.begin && end >= other.end; }
  bool operator==(const IndexRange& other) const = default;
};

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FEEDS_INDEX_RANGE_H_
