#ifndef VISTRAMA_CORE_FOUNDATION_TASK_H_
#define VISTRAMA_CORE_FOUNDATION_TASK_H_

#include <functional>

namespace tesselo {

// A unit of work without arguments or result. It may carry bound arguments and
// shared pointers; a queue copies it in and runs it exactly once.
using Task = std::function<void()>;

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_TASK_H_
