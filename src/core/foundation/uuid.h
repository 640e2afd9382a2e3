#ifndef VISTRAMA_CORE_FOUNDATION_UUID_H_
#define VISTRAMA_CORE_FOUNDATION_UUID_H_

namespace tesselo {

// Fills `uuid` with a new random (version 4) UUID, in the byte order of its
// text form: uuid[0] gives the first two hexadecimal digits. Any thread.
void GenerateUuid(unsigned char uuid[16]);

}  // namespace tesselo

#endif  // VISTRAMA_CORE_FOUNDATION_UUID_H_
