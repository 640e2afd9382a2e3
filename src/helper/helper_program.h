// The helper program's body, shared by the shipped program and the programs
// tests build from the helper's sources (which set their hooks first).
#ifndef VISTRAMA_HELPER_HELPER_PROGRAM_H_
#define VISTRAMA_HELPER_HELPER_PROGRAM_H_

namespace tesselo {

// Main thread, once: registers the plug-in beside the program, serves the
// session of argv[1] and answers the exit status.
int RunTesseloHelper(int argc, char** argv);

}  // namespace tesselo

#endif  // VISTRAMA_HELPER_HELPER_PROGRAM_H_
