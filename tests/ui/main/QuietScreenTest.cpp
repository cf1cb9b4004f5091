// A screen with nothing to show does nothing: stopped, no repaints and no timers of ours but the
// housekeeping; the header's lamp and readout repaint only when what they show changes.
#include "tests/ui/main/ScreenRig.h"
#include "tests/ui/widgets/RepaintProbe.h"

#include <gtest/gtest.h>

namespace
{
/** The components under `root` (itself included) that run a timer now, JUCE's tooltip windows,
    which poll the pointer with a timer of their own for as long as they exist, and JUCE's text
    fields, whose caret blinks with a timer of its own (even hidden) and for which the desktop
    polls the pointer, for as long as they exist. */
juce::StringArray tickingComponents (juce::Component& root)
{
    juce::StringArray ticking;
    const auto* timer = dynamic_cast<const juce::Timer*> (&root);

    if ((timer != nullptr && timer->isTimerRunning()) || dynamic_cast<juce::TooltipWindow*> (&root) != nullptr
        || dynamic_cast<juce::TextEditor*> (&root) != nullptr)
        ticking.add (root.getComponentID().isNotEmpty() ? root.getComponentID() : root.getName());

    for (auto* child : root.getChildren())
        ticking.addArray (tickingComponents (*child));

    return ticking;
}
} // namespace

TEST (QuietScreen, StoppedRepaintsNothingAndRunsNoTimerButTheHousekeeping)
{
    ScreenRig rig;
    rig.addVoice();
    rig.addVoice();
    RepaintProbe probe (*rig.screen);
    rig.tick();
    probe.reset();

    // A second of the message loop with two housekeeping ticks in it: the device lists, the rows'
    // menus, the clock menu, the lamp and the readout are looked at, and nothing has changed.
    for (int i = 0; i < 2; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        rig.tick();
    }

    EXPECT_EQ (probe.getCount(), 0) << "repainted " << probe.getArea().toString();
    EXPECT_EQ (tickingComponents (*rig.screen), juce::StringArray { juce::String() })
        << "only the screen's own housekeeping (a component without id) may tick";
    EXPECT_TRUE (rig.screen->isTimerRunning());
    EXPECT_EQ (rig.screen->getTimerInterval(), MainComponent::kHousekeepingIntervalMs);
    EXPECT_FALSE (rig.screen->areTooltipsPolling());
    EXPECT_FALSE (rig.child<VoiceListComponent> ("voiceList").isRefreshingStepDisplays());
}

TEST (QuietScreen, TheReadoutRepaintsOnlyWhenItsNumberChanges)
{
    ScreenRig rig;
    RepaintProbe probe (*rig.screen);
    rig.tick();
    probe.reset();

    rig.screen->getEngine().setTempo (120.3f); // shown as 120, as before
    rig.tick();
    EXPECT_EQ (probe.getCount(), 0) << "repainted " << probe.getArea().toString();

    rig.screen->getEngine().setTempo (150.0f);
    rig.tick();
    EXPECT_GT (probe.getCount(), 0);
    EXPECT_TRUE (rig.boundsOnScreen ("tempoDisplay").contains (probe.getArea())) << probe.getArea().toString();
}

TEST (QuietScreen, TheLampRepaintsOnlyWhenItsLookChanges)
{
    SyncIndicator lamp;
    lamp.setBounds (0, 0, 90, 20);
    RepaintProbe probe (lamp);

    auto repaintsFor = [&] (SyncIndicator::SyncState state, bool lit)
    {
        probe.reset();
        lamp.show (state, lit);
        return probe.getCount();
    };

    EXPECT_EQ (repaintsFor (SyncIndicator::idle, false), 0);
    EXPECT_EQ (repaintsFor (SyncIndicator::idle, true), 0) << "the dot is not shown while idle";
    EXPECT_EQ (repaintsFor (SyncIndicator::synced, true), 1);
    EXPECT_EQ (repaintsFor (SyncIndicator::synced, true), 0);
    EXPECT_EQ (repaintsFor (SyncIndicator::synced, false), 1) << "the blink";
    EXPECT_EQ (repaintsFor (SyncIndicator::lost, false), 1);
    EXPECT_EQ (repaintsFor (SyncIndicator::lost, false), 0);
    EXPECT_EQ (repaintsFor (SyncIndicator::idle, false), 1);
}
