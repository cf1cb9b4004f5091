// MIDI learn as a user meets it in a real window (a DisplayMainScreen suite: it drives the shared
// display's pointer and focus, so it runs alone): a right-click on a level bar opens the learn
// menu (and moves nothing), "Learn MIDI" waits for a controller, a click elsewhere or Esc cancels,
// and a controller moved binds and marks the bar. Pointer and keys come from xdotool (XTEST).
#include "app/MainWindow.h"
#include "engine/BindableControls.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WindowManagerAtoms.h"
#include "tests/support/WindowWorld.h"
#include "tests/support/XdoTool.h"
#include "ui/widgets/ScaleControl.h"

#include <gtest/gtest.h>

namespace
{
juce::String at (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); }

juce::Component* findWithId (juce::Component& root, const juce::String& id)
{
    if (auto* found = root.findChildWithID (id))
        return found;
    for (auto* child : root.getChildren())
        if (auto* found = findWithId (*child, id))
            return found;
    return nullptr;
}

template <typename Type>
Type* findFirst (juce::Component& root)
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child))
            return typed;
        if (auto* inner = findFirst<Type> (*child))
            return inner;
    }
    return nullptr;
}

/** The item titled `title` of an open pop-up menu (a window other than `window`). */
juce::Component* menuItem (juce::Component& window, const juce::String& title)
{
    std::function<juce::Component*(juce::Component&)> find = [&] (juce::Component& c) -> juce::Component*
    {
        if (c.getAccessibilityHandler() != nullptr && c.getAccessibilityHandler()->getTitle() == title)
            return &c;
        for (auto* child : c.getChildren())
            if (auto* found = find (*child))
                return found;
        return nullptr;
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* popup = desktop.getComponent (i); popup != &window)
            if (auto* item = find (*popup))
                return item;
    return nullptr;
}

/** Right-clicks `control` and chooses "Learn MIDI" in the menu that opens. */
void learnFromMenu (MainWindow& window, juce::Component& control)
{
    ASSERT_TRUE (
        xdotool ("mousemove --sync " + at (control.getScreenBounds().getCentre().translated (0, 15)) + " click 3"));
    juce::Component* item = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (item = menuItem (window, "Learn MIDI")) != nullptr; }, 5000))
        << "the right-click opened no learn menu";
    ASSERT_TRUE (xdotool ("mousemove --sync " + at (item->getScreenBounds().getCentre()) + " click 1"));
}
} // namespace

TEST (DisplayMainScreenMidiLearn, ARightClickLearnsAndAClickElsewhereOrEscCancels)
{
    WindowManagerAtoms atoms;
    ASSERT_NE (atoms.get(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";

    WindowWorld world;
    MainWindow window ("Zendrel", world.services());
    auto* screen = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (screen, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); })) << "the window did not show";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    auto& learner = screen->getSession().getMidiLearn();
    world.devices.addInput ("in-knobs", "Knobs");
    screen->getSession().refreshDevices();
    const auto knob = [&world] (int value)
    { return world.devices.feedInput ("in-knobs", juce::MidiMessage::controllerEvent (1, 7, value)); };
    auto& voice = *screen->getEngine().getVoice (0);
    const float lockBefore = voice.lock;
    auto* lock = findFirst<KestrineDesign::ScaleControl> (*screen); // voice 1's lock, the row's first bar
    ASSERT_NE (lock, nullptr);
    auto& header = *findWithId (*screen, "header");
    const auto elsewhere = at (header.getScreenPosition() + juce::Point<int> (120, 30)); // the title

    learnFromMenu (window, *lock);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return learner.getLearning().has_value(); }, 5000)) << "not learning";
    EXPECT_EQ (learner.getLearning()->control, BindableControls::indexOf ("lock"));
    EXPECT_FLOAT_EQ (voice.lock, lockBefore) << "the right-click moved the bar";

    ASSERT_TRUE (xdotool ("mousemove --sync " + elsewhere + " click 1"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! learner.getLearning().has_value(); }, 5000))
        << "a click elsewhere did not cancel";

    learnFromMenu (window, *lock);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return learner.getLearning().has_value(); }, 5000));
    ASSERT_TRUE (xdotool ("key Escape"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! learner.getLearning().has_value(); }, 5000)) << "Esc did not cancel";

    // Learned at last: a controller moved binds, and the bar follows it.
    learnFromMenu (window, *lock);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return learner.getLearning().has_value(); }, 5000));
    ASSERT_TRUE (knob (0)) << "the knobs' input is not open while learning";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return learner.getBindings().size() == 1; }, 5000)) << "nothing learned";
    knob (64);
    knob (100);
    EXPECT_FLOAT_EQ (voice.lock, 100.0f / 127.0f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (lock->getValue() - 100.0f / 127.0f) < 1.0e-6f; }, 2000))
        << "the bar did not show the learned value";
    EXPECT_TRUE (lock->getTooltip().contains ("MIDI: CC 7, channel 1, Knobs (Pickup)")) << lock->getTooltip();
}
