// TesseloHelper: started by the engine with one argument, the session id,
// it serves that session until the engine ends it.
//   status 0    the engine asked it to end or told it to quit, the engine is
//               gone, or there is no such session (silent)
//   status 1    not exactly one argument
//   status 2    the session's objects are not of this protocol, or the
//               interprocess library failed
//   status 255  the engine left a ping unanswered for a whole period
#include "helper/helper_program.h"

int main(int argc, char** argv) { return tesselo::RunTesseloHelper(argc, argv); }
