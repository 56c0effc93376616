// The two places the window needs plain X: whether a display can be opened,
// asked before the toolkit starts (its own start-up ends the process when
// there is none), and a wake-up event for the toolkit's loop.  Kept apart so
// the X headers' macros meet no other code.
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

// The toolkit's own connection and current drawing window.
extern "C" {
extern Display* Nlm_currentXDisplay;
extern Window Nlm_currentXWindow;
}

namespace veralin {

// The probe stays connected until the toolkit has its own connection: a
// server whose last client leaves resets itself, and a connection tried
// during that reset fails.
void* open_display_probe() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    return XOpenDisplay(nullptr);
}

void close_display_probe(void* probe) {
    if (probe) XCloseDisplay(static_cast<Display*>(probe));
}

void wake_event_loop() {
    Display* d = Nlm_currentXDisplay;
    if (!d || !Nlm_currentXWindow) return;
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = Nlm_currentXWindow;
    e.xclient.format = 8;
    XSendEvent(d, Nlm_currentXWindow, False, NoEventMask, &e);
    XFlush(d);
}

}  // namespace veralin
