#pragma once

#include "ui/main/ScreenDialogs.h"
#include "ui/widgets/CompactMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Session;

/** The clock-source menu's items and what choosing one does: "Internal", "Link", then
    "MIDI: <name>" for every input the session listed last, in its order. Choosing an item has the
    session use the internal clock, join Link or follow that input; an input that cannot be opened
    gets a warning box through `dialogs`, and the menu returns to "Internal". The header places the
    menu (getMenu) and hears through onSourceChanged.

    Message thread only; the session and the dialogs must outlive it. */
class ClockSourceChooser final
{
public:
    static constexpr int kInternalId = 1;
    static constexpr int kLinkId = 2; // the Link session
    static constexpr int kFirstInputId = 3; // menu id of the first MIDI input

    /** The menu holds "Internal" and "Link", "Internal" chosen; refresh adds the inputs. */
    ClockSourceChooser (Session& session, ScreenDialogs& dialogs);

    /** After the session took another clock: whether the sync offset now means anything (a MIDI
        input or Link). */
    std::function<void (bool offsetApplies)> onSourceChanged;

    KestrineDesign::CompactMenu& getMenu() noexcept { return menu; }

    /** Keeps the menu in step with the inputs the session listed last: rebuilt only when they
        changed, keeping the choice, or "Internal" when the chosen input has gone. */
    void refresh();
    /** The menu's change: the internal clock, Link, or the chosen input followed. */
    void chosen();

    /** How often the menu has been rebuilt since construction. */
    int getRebuilds() const noexcept { return rebuilds; }

private:
    bool matchesInputs() const;
    void sourceChanged (bool offsetApplies) const;

    Session& session;
    ScreenDialogs& dialogs;
    KestrineDesign::CompactMenu menu;
    bool rebuilding = false;
    juce::Array<juce::MidiDeviceInfo> inputs; // the inputs the menu lists, in its order
    int rebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE (ClockSourceChooser)
};
