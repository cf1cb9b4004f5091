#include "tests/support/WindowManagerAtoms.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <initializer_list>

WindowManagerAtoms::WindowManagerAtoms() : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;

    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_USER_TIME", "_NET_ACTIVE_WINDOW", "_NET_WM_PID",
                              "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);

    XSync (display, False);
}

WindowManagerAtoms::~WindowManagerAtoms()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void WindowManagerAtoms::setIconic (unsigned long window, bool iconic)
{
    if (display == nullptr)
        return;

    const auto state = XInternAtom (display, "WM_STATE", False);
    const long data[2] = { iconic ? IconicState : NormalState, 0 }; // state, icon window (none)
    XChangeProperty (display, (Window) window, state, state, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (data), 2);
    XSync (display, False);
}
