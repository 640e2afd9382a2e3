// The test plug-in, libnptestmovie.so: a plug-in of the helper/npapi
// interface that the helper hosts in place of a real one, so that the
// helper, its streams, its frames and the bridge run end to end.
//
// The movie
// ---------
// The plug-in plays the body of the first stream it is given (the movie
// URL's answer, relayed by the engine): text lines "key=value" ('\n' or
// "\r\n"); a line starting with '#', a line without '=' and an unknown key are
// ignored; the last line of a key wins; numbers are decimal, colours eight
// hex digits 0xAARRGGBB written as they are (so give premultiplied values).
// A value out of its range is ignored (the default stays). The movie is read
// when its stream ends with NPRES_DONE; a stream that fails leaves the
// plug-in without a movie: it then handles no update event (draws nothing).
//   size=WxH           the stage, from the top left, 1..32767 each (default:
//                      the whole area); the background fills the stage,
//                      the rest of the area is left as it is
//   background=AARRGGBB the stage's colour (default ff3060a0)
//   foreground=AARRGGBB the frame number's blocks (default ffffffff)
//   frames=N           frames 1..N are drawn, then the movie holds at N
//                      (0..65535; default 0: it never holds)
//   whiteframes=K      the first K drawn updates paint the whole area white
//                      (ffffffff) and are not numbered (0..65535, default 0)
//   fetch=URL          once loaded: NPN_GetURLNotify(URL, no target,
//                      notify 1)
//   post=URL           once loaded: NPN_PostURL(URL, no target, the body
//                      below, file flag clear)
//   postbody=TEXT      that body (default empty)
//   postfile=FILEURL   the post is made with the file flag set and this
//                      text as its buffer (in place of postbody)
//   link=URL           at every mouse-down: NPN_GetURL(URL, target)
//   target=NAME        that target (default none: a null target)
//   linkpost=1         the link is asked with NPN_PostURL(URL, target, an
//                      empty body, file flag clear) in place of NPN_GetURL
//   crashat=N          drawing frame N aborts the process (1..65535)
// Drawing, on each update event (what 6) once the movie is loaded:
//   - the stage is filled with the background (the rest of the area is not
//     touched: the helper clears a transparent instance's area before each
//     update);
//   - the frame number n as 16 blocks of 6 x 6 pixels at y = 4, block i
//     (i = 0..15) at x = 4 + 8 i, filled with the foreground when bit i of n
//     is set (least significant bit leftmost);
//   - the marker: a 5 x 5 square (ffff0000) centred on the point of the
//     last mouse-down or mouse-up event (what 1 or 2; where.h, where.v in
//     movie pixels); none before one;
//   - the highlight marker: an 8 x 8 square (ff00ff00) at x = width - 12,
//     y = 4, while IsWindowHilited answers true for the plug-in's window.
//   Everything is clipped to the drawable (NPDrawableRecord, npapi_min.h).
//   The update answers 1 (handled); without a movie it answers 0.
// Redraws: at each null event (what 0), while frames remain or an event
// moved the marker since the last draw, NPN_InvalidateRect of the whole
// area.
//
// The log
// -------
// It records every call it receives, with its parameters, in the log file
// named by the environment variable kTestPluginLogVariable (nothing is
// recorded when it is unset), one line per call, written and flushed at once:
//   NP_Initialize size=<n> version=<n> asynccall=<null|set>
//   NP_GetEntryPoints size=<n>
//   NPP_New mime=<type> mode=<n> argc=<n>
//   param <name>=<value>                      (one per parameter, in the order given)
//   browser <what>=<answer>                   (what NPP_New asked the browser, below)
//   NPP_SetWindow x=<n> y=<n> width=<n> height=<n> clip=<t>,<l>,<b>,<r> type=<n>
//                 drawable=<w>x<h>/<bytes per row>|null window=<set|null>
//   NPP_HandleEvent what=<n> message=<n> v=<n> h=<n> modifiers=<n> answer=<n>
//   movie loaded                              (the movie stream ended well)
//   draw frame=<n>|white hilited=<0|1>        (each drawn update)
//   call <geturl|posturl> url=<url> target=<name|null> answer=<n>
//   NPP_NewStream url=<url> end=<n> seekable=<n> headers=<null|set> notify=<n>
//   NPP_WriteReady <answer>
//   NPP_Write offset=<n> len=<n> answer=<n> bytes=<hex of the bytes accepted>
//   NPP_URLNotify url=<url> reason=<n> notify=<n>
//   NPP_DestroyStream reason=<n> headers=<hex of the header text or null>
//   NPP_Destroy
//   NP_Shutdown
// Null events come 60 times a second: only the first
// kTestPluginLoggedNullEvents of an instance are recorded.
//
// NPP_New asks the browser and records: "uagent" (its user agent for the
// instance), "uagentnull" (for no instance), "requestread", "getvalue2001"
// and "getvalue3001" ("<error>/<value>", the value byte starting at 90),
// "setvalue1000" and "setvalue3".
//
// Instance parameters (also read from the "flashvars" parameter, given as
// "name=value&name=value"):
//   maxwrite=N    NPP_WriteReady answers N (default 16384) and NPP_Write takes at most N
//   notready=K    the first K NPP_WriteReady answers of each stream are 0
//   negative=K    the first K answers (after the "not ready" ones) are -1
//   writeanswer=V NPP_Write answers V whatever it is given (bytes recorded: none)
//   failnew=1     NPP_New answers NPERR_GENERIC_ERROR
//   failstream=1  NPP_NewStream answers NPERR_GENERIC_ERROR
//   crash=new     NPP_New aborts the process
//
// Threads: whichever thread the browser side calls it on, one at a time.
#ifndef VISTRAMA_HELPER_TESTPLUGIN_TEST_PLUGIN_H_
#define VISTRAMA_HELPER_TESTPLUGIN_TEST_PLUGIN_H_

inline constexpr char kTestPluginLogVariable[] = "VISTRAMA_TESTPLUGIN_LOG";
inline constexpr char kTestPluginFileName[] = "libnptestmovie.so";
inline constexpr int kTestPluginLoggedNullEvents = 3;

#endif  // VISTRAMA_HELPER_TESTPLUGIN_TEST_PLUGIN_H_
