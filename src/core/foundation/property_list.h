// Ordered (key, value) pairs, used for whole-group transfers.
#ifndef VISTRAMA_CORE_FOUNDATION_PROPERTY_LIST_H_
#define VISTRAMA_CORE_FOUNDATION_PROPERTY_LIST_H_

#include <utility>
#include <vector>

#include "core/foundation/string16.h"

namespace tesselo {


using PropertyList = std::vector<std::pair<string16, string16>>;

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_PROPERTY_LIST_H_
