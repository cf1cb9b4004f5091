#include "platform/WindowCaption.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <dwmapi.h>
 #pragma comment(lib, "dwmapi.lib")
#endif

namespace platform
{
void applyDarkCaption (juce::ComponentPeer& peer)
{
#if JUCE_WINDOWS
    auto* handle = static_cast<HWND> (peer.getNativeHandle());

    if (handle == nullptr)
        return;

    // Windows versions that lack an attribute simply refuse it; the window keeps the system look.
    const DWORD useDarkMode = 1, captionColour = 0x001A1A1A, textColour = 0x00FFFFFF;
    DwmSetWindowAttribute (handle, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &useDarkMode, sizeof (useDarkMode));
    DwmSetWindowAttribute (handle, 35 /* DWMWA_CAPTION_COLOR */, &captionColour, sizeof (captionColour));
    DwmSetWindowAttribute (handle, 36 /* DWMWA_TEXT_COLOR */, &textColour, sizeof (textColour));
#else
    juce::ignoreUnused (peer);
#endif
}
} // namespace platform
