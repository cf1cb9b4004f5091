/*
 * Keeps one X connection from construction to destruction, creating window-manager atoms when it
 * opens and later writing a window's minimised state straight into that window's properties.
 * Without a display the pointer stays null, and construction, setIconic and destruction then make
 * no further X calls. Construction and setIconic both end in XSync, so the server has handled
 * their requests before the caller goes on, perhaps to read the result over another connection.
 */
#include "tests/support/WindowManagerAtoms.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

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

    // ICCCM's WM_STATE (JUCE 7 reads it)...
    const auto state = XInternAtom (display, "WM_STATE", False);
    // Xlib takes format 32 data as an array of C longs, even where a long has 64 bits, so an array
    // of 32-bit integers would be misread here.
    const long data[2] = { iconic ? IconicState : NormalState, 0 }; // state, icon window (none)
    XChangeProperty (display, (Window) window, state, state, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (data), 2);

    // ...and EWMH's _NET_WM_STATE_HIDDEN (JUCE 8 reads it), keeping the window's other states.
    const auto netState = XInternAtom (display, "_NET_WM_STATE", False);
    const auto hidden = (long) XInternAtom (display, "_NET_WM_STATE_HIDDEN", False);
    std::vector<long> states;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* existing = nullptr;
    // Reads at most 128 atoms, since the length counts 32-bit units, and leaves the property in
    // place.
    if (XGetWindowProperty (display, (Window) window, netState, 0, 128, False, XA_ATOM, &actualType,
                            &actualFormat, &count, &remaining, &existing)
            == Success
        && existing != nullptr)
    {
        // A window that lacks the property still gives Success, but with type None and format 0,
        // so the list then starts empty.
        if (actualType == XA_ATOM && actualFormat == 32)
        {
            const auto* atomsHeld = reinterpret_cast<const long*> (existing);
            states.assign (atomsHeld, atomsHeld + count);
        }
        // Xlib allocated this buffer, so it is released whether or not its type matched.
        XFree (existing);
    }
    // Removing the atom before adding it keeps it single when a window is marked iconic twice, and
    // makes restoring the same path without the push_back.
    states.erase (std::remove (states.begin(), states.end(), hidden), states.end());
    if (iconic)
        states.push_back (hidden);
    XChangeProperty (display, (Window) window, netState, XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (states.data()), (int) states.size());
    XSync (display, False);
}
