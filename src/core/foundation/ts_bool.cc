/*
 * Instantiates both TSBoolT flavours here once, matching the header's extern declarations.
 */
#include "core/foundation/ts_bool.h"

namespace tesselo {

template class TSBoolT<0>;
template class TSBoolT<1>;

}  // namespace tesselo
