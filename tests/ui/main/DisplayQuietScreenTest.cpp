// A playing screen in a real window repaints its step displays; minimised, it repaints nothing,
// and once restored it shows the steps again.
#include "tests/support/MessagePump.h"
#include "tests/support/WindowManagerAtoms.h"
#include "tests/support/WindowWorld.h"
#include "tests/ui/widgets/RepaintProbe.h"

#include <gtest/gtest.h>

TEST (DisplayQuietScreen, AMinimisedWindowRepaintsNothingWhilePlaying)
{
    WindowManagerAtoms atoms;
    ASSERT_NE (atoms.get(), nullptr) << "no X display";
    WindowWorld world;
    MainComponent screen (world.services());
    RepaintProbe probe (screen);
    probe.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    auto* peer = probe.getPeer();
    ASSERT_NE (peer, nullptr);
    pumpMessagesUntil ([&] { return probe.isShowing(); }, 5000);

    // The default voice at 120 BPM and 1/16 moves its playhead eight times a second.
    screen.getEngine().start();
    screen.updatePlayButton();
    auto repaintsOver = [&] (int ms)
    {
        probe.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
        return probe.getCount();
    };
    EXPECT_GT (repaintsOver (500), 0) << "shown, the steps move";

    atoms.setIconic ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), true);
    ASSERT_TRUE (peer->isMinimised());
    EXPECT_EQ (repaintsOver (1000), 0) << "repainted " << probe.getArea().toString();

    atoms.setIconic ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), false);
    EXPECT_GT (repaintsOver (500), 0) << "restored, the steps move again";

    screen.getEngine().stop();
    probe.removeFromDesktop();
}
