// The script that the browser extension runs in every page, stood in for in
// C++: it gives the page its "stubBuilder", whose stubs call back into the
// engine objects they stand for.
#ifndef VISTRAMA_HOST_GECKO_IN_MEMORY_PAGE_SCRIPT_H_
#define VISTRAMA_HOST_GECKO_IN_MEMORY_PAGE_SCRIPT_H_

namespace tesselo {

class WebPage;

// Registers "stubBuilder" on `page`. A stub has one function per method and
// callback name; a call finds the stub's engine object through the page
// (nothing happens once the object or the page is gone) and passes the
// call's arguments as one array. Main thread only.
void InstallInMemoryPageScript(WebPage* page);

}  // namespace tesselo

#endif  // VISTRAMA_HOST_GECKO_IN_MEMORY_PAGE_SCRIPT_H_
