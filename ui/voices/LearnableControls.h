#pragma once

#include "ui/voices/MidiLearnHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The controls of one voice row (or of the header) that MIDI can move: a right-click on one
    opens "Learn MIDI", "Forget MIDI", "Pickup" and "Jump"; while it learns, the next controller
    moved or key pressed binds to it, and Esc or a click anywhere cancels. A bound control shows a
    small mark at its top right corner and its bindings in its tooltip; a learning one a ring.
    About once a frame it looks whether learned values moved and puts them on the controls.

    Without a host (a row of a test or the gallery) it does nothing. Message thread only; the
    controls must outlive it (declare it after them). */
class LearnableControls final : private juce::MouseListener,
                                private juce::ComponentListener,
                                private juce::KeyListener,
                                private juce::Timer
{
public:
    static constexpr int kPollIntervalMs = 16;
    static constexpr int kMarkSize = 6;
    enum MenuItem
    {
        learnItem = 1,
        forgetItem,
        pickupItem,
        jumpItem
    };

    /** For the controls of voice `voice` (-1: the header's). */
    LearnableControls (MidiLearnHost* host, int voice);
    ~LearnableControls() override;

    /** `component` (and the components in it) is control `key` of BindableControls; `show` puts
        the control's value on it without notifying anyone; the bindings are told in the tooltip of
        `tooltipTarget` (null: the component's own, when it has one). Nothing for an unknown key. */
    void add (juce::Component& component, const char* key, std::function<void()> show,
              juce::SettableTooltipClient* tooltipTarget = nullptr);

    /** The menu a right-click on the control at `component` opens. */
    juce::PopupMenu makeMenu (const juce::Component& component) const;
    /** What choosing `item` of that menu does. */
    void choose (const juce::Component& component, int item);

    /** Called when "Learn MIDI" finds the set-up full (MidiBinding::kMaxBindings), to tell the user. */
    std::function<void()> onFull;
    /** What the box says then. */
    static juce::String getFullText();

    /** How a right-click opens the menu and hands on the item chosen (0: none): PopupMenu's
        asynchronous menu unless replaced (a test without a display replaces it). */
    std::function<void (juce::PopupMenu, juce::Component&, std::function<void (int)>)> openMenu;

    /** Puts every learned value on its control and shows the marks and tooltips as the bindings stand
        (the timer does this when something changed). */
    void refresh();

    /** Whether the control's mark shows a binding, and a learn (false for a control not added). */
    bool showsBinding (const juce::Component& component) const;
    bool showsLearning (const juce::Component& component) const;

private:
    struct Entry;
    class Mark;
    class CancelListener;

    Entry* find (const juce::Component& component) const;
    void cancelLearning();
    void mouseDown (const juce::MouseEvent& e) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentChildrenChanged (juce::Component& component) override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override; // Esc, while one learns
    void showBindings();
    void stopCancellingClicks();

    MidiLearnHost* const host;
    const int voice;
    std::vector<std::unique_ptr<Entry>> entries;
    std::uint32_t shownValueChanges = 0, shownBindingChanges = 0;
    bool learningShown = false; // the marks show a learn
    std::unique_ptr<CancelListener> cancelListener; // while one of ours learns, clicks anywhere cancel it
    bool cancelling = false; // cancelListener is the Desktop's, and we listen to the keys of:
    juce::Component::SafePointer<juce::Component> keysOf; // the learning control's window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LearnableControls)
};
