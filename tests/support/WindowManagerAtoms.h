#pragma once

struct _XDisplay; // Xlib's Display; its header's macros would clash with the test framework's

/** A connection to the X display that stands in for a window manager's atoms. A window manager
    creates the atoms of its protocols; JUCE only looks them up and, on a bare X server (Xvfb),
    would otherwise fail or advertise no WM_DELETE_WINDOW. Keep it alive while windows exist: the
    server drops the atoms when its last client goes. */
class WindowManagerAtoms final
{
public:
    WindowManagerAtoms();
    ~WindowManagerAtoms();

    /** The connection, or null when there is no X display. */
    _XDisplay* get() const noexcept { return display; }

    /** Marks the window minimised or normal as a window manager does when it minimises or restores
        it: iconic or normal in its WM_STATE, and hidden or not in its _NET_WM_STATE (JUCE's peers
        read their minimised state from one or the other, depending on JUCE's version). */
    void setIconic (unsigned long window, bool iconic);

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

private:
    _XDisplay* display = nullptr;
};
