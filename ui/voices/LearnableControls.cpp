/*
 * Gives registered controls a right-click menu for MIDI learning and marks each one that is bound
 * or learning. add ties a control to its index, and menu choices go to the host, which is asked
 * for the bindings whenever they are shown. A timer compares the host's two change counters with
 * those last shown, then refreshes the values or only the marks and tooltips. While a control
 * learns, a click or Escape cancels it through listeners attached for that time. Entries exist
 * only when there is a host, so code working on an entry uses the host unchecked.
 */
#include "ui/voices/LearnableControls.h"

#include "engine/BindableControls.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
const juce::String kLearningTip { "Learning MIDI: move a control or press a key (Esc cancels)" };
} // namespace

juce::String LearnableControls::getFullText()
{
    return "A set-up holds at most " + juce::String (MidiBinding::kMaxBindings) + " MIDI bindings: forget one first.";
}

namespace
{
} // namespace

/** Over a control (its last child), taking no clicks: a dot at its top right corner while it is
    bound, a ring round it while it learns. */
class LearnableControls::Mark final : public juce::Component
{
public:
    Mark() { setInterceptsMouseClicks (false, false); }

    void show (bool isBound, bool isLearning)
    {
        // showBindings comes here on each tick while something learns, so an unchanged mark is not
        // repainted.
        if (bound == isBound && learning == isLearning)
            return;
        bound = isBound;
        learning = isLearning;
        repaint();
    }

    bool isBound() const noexcept { return bound; }
    bool isLearning() const noexcept { return learning; }

    void paint (juce::Graphics& g) override
    {
        // The ring's 2 pixel line is centred 1 pixel inside the edge, so it covers the outer 2
        // pixels and is not cut off.
        g.setColour (Palette::accentGreen);
        if (learning)
            g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 3.0f, 2.0f);
        // In a control 80 wide the dot ends at 79, one pixel in from the right and the top. A
        // bound control that learns again shows both dot and ring.
        if (bound)
            g.fillEllipse ((float) (getWidth() - kMarkSize - 1), 1.0f, (float) kMarkSize, (float) kMarkSize);
    }

private:
    bool bound = false, learning = false;
};

struct LearnableControls::Entry
{
    juce::Component* component = nullptr;
    int control = 0;
    std::function<void()> show;
    juce::SettableTooltipClient* tooltipTarget = nullptr;
    juce::String tooltip; // its own, before any binding's lines
    Mark mark;
};

// A click anywhere while a control learns cancels it (the Desktop's listener sees every click).
class LearnableControls::CancelListener final : public juce::MouseListener
{
public:
    explicit CancelListener (LearnableControls& o) : owner (o) {}
    void mouseDown (const juce::MouseEvent&) override { owner.cancelLearning(); }

private:
    LearnableControls& owner;
};

LearnableControls::LearnableControls (MidiLearnHost* h, int v)
    : host (h), voice (v), cancelListener (std::make_unique<CancelListener> (*this))
{
    openMenu = [] (juce::PopupMenu menu, juce::Component& target, std::function<void (int)> chosen)
    {
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target).withMousePosition(),
                            std::move (chosen));
    };
}

// The listeners go before the entries do, so that a mark leaving its control does not call back
// into a half-destroyed object.
LearnableControls::~LearnableControls()
{
    stopTimer();
    stopCancellingClicks();
    for (auto& entry : entries)
    {
        entry->component->removeMouseListener (this);
        entry->component->removeComponentListener (this);
    }
}

// With no host, or a key for which indexOf gives a negative number, the control stays as it was:
// no mark, menu or timer. The component must outlive this object, and `show` must be callable, as
// refresh calls it untested.
void LearnableControls::add (juce::Component& component, const char* key, std::function<void()> show,
                             juce::SettableTooltipClient* tooltipTarget)
{
    const int control = BindableControls::indexOf (key);
    if (host == nullptr || control < 0)
        return;

    auto entry = std::make_unique<Entry>();
    entry->component = &component;
    entry->control = control;
    entry->show = std::move (show);
    entry->tooltipTarget =
        tooltipTarget != nullptr ? tooltipTarget : dynamic_cast<juce::SettableTooltipClient*> (&component);
    // Read once, before showBindings adds its lines: a tooltip set on the control later is
    // overwritten at the next showBindings.
    if (entry->tooltipTarget != nullptr)
        entry->tooltip = entry->tooltipTarget->getTooltip();
    // Inside the control, so that its parent's children stay as they were, and it hides with it.
    component.addAndMakeVisible (entry->mark);

    // true takes in the control's parts too, so a right-click on a slider's text box arrives here.
    component.addMouseListener (this, true);
    component.addComponentListener (this);
    entries.push_back (std::move (entry));
    // Called by hand, once find can see the entry: a control already laid out may not move again,
    // and its mark would be left without a size.
    componentMovedOrResized (component, true, true);
    showBindings();

    if (! isTimerRunning())
        startTimer (kPollIntervalMs);
}

LearnableControls::Entry* LearnableControls::find (const juce::Component& component) const
{
    for (auto& entry : entries)
        if (entry->component == &component)
            return entry.get();
    return nullptr;
}

bool LearnableControls::showsBinding (const juce::Component& component) const
{
    const auto* entry = find (component);
    return entry != nullptr && entry->mark.isBound();
}

bool LearnableControls::showsLearning (const juce::Component& component) const
{
    const auto* entry = find (component);
    return entry != nullptr && entry->mark.isLearning();
}

//==============================================================================================
juce::PopupMenu LearnableControls::makeMenu (const juce::Component& component) const
{
    juce::PopupMenu menu;
    const auto* entry = find (component);
    if (entry == nullptr)
        return menu;

    const auto bindings = host->getBindingsOf (entry->control, voice);
    const bool bound = ! bindings.empty();
    // The first binding stands for all of them when ticking Pickup or Jump; with none, `bound`
    // keeps front from being called on an empty list.
    const bool jump = bound && bindings.front().mode == MidiBinding::Mode::jump;
    menu.addItem (learnItem, "Learn MIDI", true, host->isLearning (entry->control, voice));
    menu.addItem (forgetItem, "Forget MIDI", bound);
    menu.addSeparator();
    menu.addItem (pickupItem, "Pickup", bound, bound && ! jump);
    menu.addItem (jumpItem, "Jump", bound, jump);
    return menu;
}

void LearnableControls::choose (const juce::Component& component, int item)
{
    const auto* entry = find (component);
    if (entry == nullptr)
        return;

    switch (item)
    {
        case learnItem:
            // A refused learn attaches no listeners and only reports through onFull. If they are
            // still attached from an earlier learn, they must not be added twice.
            if (! host->learn (entry->control, voice))
            {
                if (onFull)
                    onFull();
            }
            else if (! cancelling)
            {
                juce::Desktop::getInstance().addGlobalMouseListener (cancelListener.get());
                // Keys the focused control leaves alone reach its window's key listeners.
                keysOf = entry->component->getTopLevelComponent();
                if (keysOf != nullptr)
                    keysOf->addKeyListener (this);
                cancelling = true;
            }
            break;
        case forgetItem:
            host->forget (entry->control, voice);
            break;
        case pickupItem:
            host->setMode (entry->control, voice, MidiBinding::Mode::pickup);
            break;
        case jumpItem:
            host->setMode (entry->control, voice, MidiBinding::Mode::jump);
            break;
        // A menu closed without a choice gives 0, and nothing has changed that needs showing.
        default:
            return;
    }
    showBindings();
}

void LearnableControls::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() || ! openMenu)
        return;

    // The event may come from a part of the control (a menu's label, a slider's text box).
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
        if (find (*c) != nullptr)
        {
            openMenu (makeMenu (*c), *c,
                      [this, safeTarget = juce::Component::SafePointer<juce::Component> (c)] (int item)
                      {
                          // The controls go with their learner: while the target lives, so does this.
                          if (safeTarget != nullptr)
                              choose (*safeTarget, item);
                      });
            return;
        }
}

void LearnableControls::cancelLearning()
{
    // The host is told only if one of these controls is learning, so learning under way elsewhere
    // goes on.
    for (auto& entry : entries)
        if (host->isLearning (entry->control, voice))
            host->cancelLearning();
    stopCancellingClicks();
    showBindings();
}

void LearnableControls::stopCancellingClicks()
{
    // Kept for our life: this may run inside its own mouseDown.
    if (! cancelling)
        return;
    juce::Desktop::getInstance().removeGlobalMouseListener (cancelListener.get());
    if (keysOf != nullptr)
        keysOf->removeKeyListener (this);
    keysOf = nullptr;
    cancelling = false;
}

//==============================================================================================
void LearnableControls::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (auto* entry = find (component))
    {
        entry->mark.setBounds (component.getLocalBounds());
        entry->mark.toFront (false);
    }
}

// toFront reports a change of children itself; by then the mark is last, so the index test ends it
// there.
void LearnableControls::componentChildrenChanged (juce::Component& component)
{
    // A control that adds parts of its own keeps the mark above them.
    if (auto* entry = find (component);
        entry != nullptr && component.getIndexOfChildComponent (&entry->mark) != component.getNumChildComponents() - 1)
        entry->mark.toFront (false);
}

void LearnableControls::timerCallback()
{
    // refresh calls showBindings too, hence one or the other. While a ring shows, each tick asks
    // again, so it goes even if learning ends without a counter moving.
    if (host->getValueChanges() != shownValueChanges)
        refresh();
    else if (host->getBindingChanges() != shownBindingChanges || learningShown)
        showBindings();
}

bool LearnableControls::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Other keys, and Escape when nothing learns, are left to the next listener by returning
    // false.
    if (key != juce::KeyPress (juce::KeyPress::escapeKey) || ! learningShown)
        return false;
    cancelLearning();
    return true;
}

void LearnableControls::refresh()
{
    if (host == nullptr)
        return;
    // Noted before the values are shown, so a change made meanwhile is caught at the next tick.
    shownValueChanges = host->getValueChanges();
    for (auto& entry : entries)
        entry->show();
    showBindings();
}

void LearnableControls::showBindings()
{
    shownBindingChanges = host->getBindingChanges();
    bool anyLearning = false;

    for (auto& entry : entries)
    {
        const auto bindings = host->getBindingsOf (entry->control, voice);
        const bool learning = host->isLearning (entry->control, voice);
        anyLearning = anyLearning || learning;
        entry->mark.show (! bindings.empty(), learning);

        if (entry->tooltipTarget == nullptr)
            continue;
        juce::StringArray lines;
        if (entry->tooltip.isNotEmpty())
            lines.add (entry->tooltip);
        for (const auto& binding : bindings)
            lines.add ("MIDI: " + host->describe (binding));
        if (learning)
            lines.add (kLearningTip);
        // Built from the control's own text each time, so lines do not pile up: own text, two
        // bindings and learning make four entries, and once all is forgotten only the own text is
        // left.
        entry->tooltipTarget->setTooltip (lines.joinIntoString ("\n"));
    }

    // Learning that ended in the host comes to light here, and the click and key listeners go with
    // it.
    learningShown = anyLearning;
    if (! anyLearning)
        stopCancellingClicks();
}
