// How long a test waits for something that is sure to happen.
#ifndef VISTRAMA_TESTS_SUPPORT_PATIENCE_H_
#define VISTRAMA_TESTS_SUPPORT_PATIENCE_H_

namespace tesselo {
namespace testing_support {

// Only a hung test waits this long: a machine running the sanitized suite in
// parallel, loaded many times over, can take well over ten seconds for a
// step that takes milliseconds alone.
inline constexpr double kPatienceSeconds = 60.0;

}  // namespace testing_support
}  // namespace tesselo

#endif  // VISTRAMA_TESTS_SUPPORT_PATIENCE_H_
