// The test plug-in, libnptestmovie.so: a plug-in of the helper/npapi
// interface that the helper hosts in place of a real one, so that the
// helper, its streams and the bridge run end to end.
//
// It records every call it receives, with its parameters, in the log file
// named by the environment variable kTestPluginLogVariable (nothing is
// recorded when it is unset), one line per call, written and flushed at once:
//   NP_Initialize size=<n> version=<n> asynccall=<null|set>
//   NP_GetEntryPoints size=<n>
//   NPP_New mime=<type> mode=<n> argc=<n>
//   param <name>=<value>                      (one per parameter, in the order given)
//   browser <what>=<answer>                   (what NPP_New asked the browser, below)
//   NPP_NewStream url=<url> end=<n> seekable=<n> headers=<null|set> notify=<n>
//   NPP_WriteReady <answer>
//   NPP_Write offset=<n> len=<n> answer=<n> bytes=<hex of the bytes accepted>
//   NPP_URLNotify url=<url> reason=<n> notify=<n>
//   NPP_DestroyStream reason=<n> headers=<hex of the header text or null>
//   NPP_Destroy
//   NP_Shutdown
//
// NPP_New asks the browser and records: "uagent" (its user agent for the
// instance), "uagentnull" (for no instance), "requestread", "getvalue2001"
// and "getvalue3001" ("<error>/<value>", the value byte starting at 90),
// "setvalue1000" and "setvalue3".
//
// Instance parameters that shape its stream answers:
//   maxwrite=N    NPP_WriteReady answers N (default 16384) and NPP_Write takes at most N
//   notready=K    the first K NPP_WriteReady answers of each stream are 0
//   negative=K    the first K answers (after the "not ready" ones) are -1
//   writeanswer=V NPP_Write answers V whatever it is given (bytes recorded: none)
//   failnew=1     NPP_New answers NPERR_GENERIC_ERROR
//   failstream=1  NPP_NewStream answers NPERR_GENERIC_ERROR
//
// Threads: whichever thread the browser side calls it on, one at a time.
#ifndef VISTRAMA_HELPER_TESTPLUGIN_TEST_PLUGIN_H_
#define VISTRAMA_HELPER_TESTPLUGIN_TEST_PLUGIN_H_

inline constexpr char kTestPluginLogVariable[] = "VISTRAMA_TESTPLUGIN_LOG";
inline constexpr char kTestPluginFileName[] = "libnptestmovie.so";

#endif  // VISTRAMA_HELPER_TESTPLUGIN_TEST_PLUGIN_H_
