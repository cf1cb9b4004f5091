// The main window as a user meets it: a real window on the X server, driven only by real pointer
// and key events that xdotool makes through the server (XTEST), over the recording MIDI fake and
// recorded dialogs. Screenshots of the screen (from the server) are kept beside the test binary,
// in screens/, and the header's controls are found at their rectangles by their pixels.
#include "app/MainWindow.h"
#include "tests/support/ReleaseDocumentServer.h"
#include "tests/support/MessagePump.h"
#include "tests/support/WindowManagerAtoms.h"
#include "tests/support/WindowWorld.h"
#include "tests/support/XdoTool.h"
#include "ui/voices/MiniVoiceVisualizer.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/TrashButton.h"
#include "ui/widgets/ValueDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using KestrineDesign::Palette;

namespace
{
juce::File screensFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("screens");
}

/** What the X server shows of `component`, photographed from the screen itself. */
juce::Image photograph (juce::Component& component, const juce::String& name)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400); // the last paint reaches the server
    const auto area = component.getScreenBounds();
    const auto file = screensFolder().getChildFile (name + ".png");
    screensFolder().createDirectory();
    file.deleteFile();

    juce::ChildProcess import;
    const auto geometry = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                          + juce::String (area.getX()) + "+" + juce::String (area.getY());
    if (import.start (
            juce::StringArray { "import", "-window", "root", "-crop", geometry, "+repage", file.getFullPathName() }))
        pumpMessagesUntil ([&] { return ! import.isRunning(); }, 20000);

    return juce::ImageFileFormat::loadFrom (file);
}

juce::String at (juce::Point<int> p) { return juce::String (p.x) + " " + juce::String (p.y); }

/** Moves the pointer to the middle of `component` and clicks there. */
bool click (juce::Component& component)
{
    return xdotool ("mousemove --sync " + at (component.getScreenBounds().getCentre()) + " click 1");
}

template <typename Type>
Type* findDescendant (juce::Component& root, const std::function<bool (Type&)>& matches = {})
{
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && (! matches || matches (*typed)))
            return typed;
        if (auto* inner = findDescendant<Type> (*child, matches))
            return inner;
    }
    return nullptr;
}

/** The control of the screen whose component id (its member's name) is `id`, at any depth. */
template <typename Type>
Type* withId (juce::Component& root, const juce::String& id)
{
    return findDescendant<Type> (root, [&id] (Type& c) { return c.getComponentID() == id; });
}

bool isBackground (juce::Colour c)
{
    return std::abs (c.getRed() - 0x1A) <= 3 && std::abs (c.getGreen() - 0x1A) <= 3
           && std::abs (c.getBlue() - 0x1A) <= 3;
}

bool hasInk (const juce::Image& image, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! isBackground (image.getPixelAt (x, y)))
                return true;
    return false;
}

/** The window's screen once the window shows on the X server; null when it does not. */
MainComponent* shownScreen (MainWindow& window)
{
    auto* screen = dynamic_cast<MainComponent*> (window.getContentComponent());
    if (screen == nullptr || window.getPeer() == nullptr || ! pumpMessagesUntil ([&] { return window.isShowing(); }))
    {
        ADD_FAILURE() << "the window did not show; these tests run under Xvfb (scripts/test.sh)";
        return nullptr;
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    return screen;
}

/** The menu item titled `title` in any window other than `window` (an open pop-up menu). */
juce::Component* menuItem (juce::Component& window, const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* popup = desktop.getComponent (i); popup != &window)
            if (auto* item = findDescendant<juce::Component> (*popup,
                                                               [&title] (juce::Component& c)
                                                               {
                                                                   return c.getAccessibilityHandler() != nullptr
                                                                          && c.getAccessibilityHandler()->getTitle() == title;
                                                               }))
                return item;
    return nullptr;
}

/** The header's controls where the layout puts them at 1700 x 700: a face fills each button and
    the menu from its left edge, with the header's background just outside; the labels, the
    readout and the title leave ink inside their rectangles. */
void expectHeaderAtItsRectangles (const juce::Image& shot)
{
    ASSERT_TRUE (shot.isValid()) << "no screenshot (is ImageMagick's import installed?)";
    ASSERT_EQ (shot.getWidth(), 1700);

    const struct
    {
        const char* name;
        juce::Rectangle<int> bounds;
    } faces[] = { { "playButton", { 1380, 14, 70, 28 } },
                  { "stopButton", { 1458, 14, 70, 28 } },
                  { "saveButton", { 1552, 14, 70, 28 } },
                  { "loadButton", { 1630, 14, 54, 28 } },
                  { "captureButton", { 1286, 14, 70, 28 } },
                  { "syncButton", { 1192, 14, 70, 28 } },
                  { "clockSourceMenu", { 344, 8, 140, 34 } } };

    for (const auto& f : faces)
    {
        const auto middle = f.bounds.getCentreY();
        EXPECT_FALSE (isBackground (shot.getPixelAt (f.bounds.getX() + 3, middle))) << f.name;
        EXPECT_FALSE (isBackground (shot.getPixelAt (f.bounds.getRight() - 4, middle))) << f.name;
        EXPECT_TRUE (isBackground (shot.getPixelAt (f.bounds.getX() - 2, middle))) << f.name;
        EXPECT_TRUE (isBackground (shot.getPixelAt (f.bounds.getRight() + 1, middle))) << f.name;
        EXPECT_TRUE (isBackground (shot.getPixelAt (f.bounds.getCentreX(), f.bounds.getY() - 2))) << f.name;
        EXPECT_TRUE (isBackground (shot.getPixelAt (f.bounds.getCentreX(), f.bounds.getBottom() + 1))) << f.name;
    }
    EXPECT_EQ (shot.getPixelAt (1381, 28).withAlpha ((juce::uint8) 0xFF), Palette::accentGreen)
        << "the play button's face";

    EXPECT_TRUE (hasInk (shot, { 290, 8, 50, 20 })) << "clock label";
    EXPECT_TRUE (hasInk (shot, { 590, 8, 90, 20 })) << "tempo label";
    EXPECT_TRUE (hasInk (shot, { 688, 8, 80, 34 })) << "tempo readout";
    EXPECT_TRUE (hasInk (shot, { 776, 8, 84, 34 })) << "tempo slider";
    EXPECT_FALSE (hasInk (shot, { 492, 8, 90, 20 })) << "the sync lamp is blank on the internal clock";
    EXPECT_FALSE (hasInk (shot, { 868, 8, 202, 34 })) << "the sync offset is hidden on the internal clock";
    EXPECT_FALSE (hasInk (shot, { 1072, 0, 118, 60 })) << "between the middle area and the Sync button";
    EXPECT_FALSE (hasInk (shot, { 1264, 0, 20, 60 })) << "between the Sync and the Capture button";
    EXPECT_FALSE (hasInk (shot, { 1358, 0, 20, 60 })) << "between the Capture button and the transport";

    EXPECT_EQ (shot.getPixelAt (32, 41).withAlpha ((juce::uint8) 0xFF), Palette::accentGreen) << "the icon's body";
    EXPECT_TRUE (isBackground (shot.getPixelAt (14, 30))) << "left of the icon";
    EXPECT_TRUE (hasInk (shot, { 56, 0, 194, 60 })) << "the title";
}
} // namespace

TEST (DisplayMainScreen, PlayPauseSaveTempoAndVoicesThroughTheXServer)
{
    WindowManagerAtoms atoms;
    ASSERT_NE (atoms.get(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";

    RecordingMidiDevices devices (SystemClock::get());
    devices.addOutput ("out-1", "Synth A");
    RecordingDialogs dialogs;

    MainWindow window ("Zendrel", { devices,
                                    SystemClock::get(),
                                    SequencerEngine::TimerMode::realTime,
                                    7,
                                    {},
                                    "1.0.0",
                                    SystemClock::get(),
                                    dialogs });
    auto* screen = shownScreen (window);
    ASSERT_NE (screen, nullptr);

    auto& engine = screen->getEngine();
    auto& play = *withId<juce::Button> (*screen, "playButton");
    auto& list = *withId<juce::Component> (*screen, "voiceList");

    expectHeaderAtItsRectangles (photograph (*screen, "display-start"));

    // Voice 1's device menu: open it, then pick "Synth A" in the menu's own window.
    auto* deviceMenu = findDescendant<juce::ComboBox> (
        list, [] (juce::ComboBox& menu) { return menu.getNumItems() > 0 && menu.getItemText (0) == "No Device"; });
    ASSERT_NE (deviceMenu, nullptr);
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    ASSERT_TRUE (click (*deviceMenu));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return desktop.getNumComponents() > windowsBefore; }, 5000))
        << "the device menu did not open";

    auto* item = menuItem (window, "Synth A");
    ASSERT_NE (item, nullptr) << "the open menu shows no \"Synth A\"";
    ASSERT_TRUE (click (*item));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine.getVoice (0)->midiDeviceID == "out-1"; }, 5000));
    EXPECT_EQ (deviceMenu->getText(), "Synth A");

    // Play: notes arrive at the fake device and the button reads "Pause".
    ASSERT_TRUE (click (play));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return engine.isPlaying(); }, 5000));
    EXPECT_EQ (play.getButtonText(), "Pause");
    EXPECT_TRUE (pumpMessagesUntil (
        [&]
        {
            for (const auto& sent : devices.getSent())
                if (sent.deviceIdentifier == "out-1" && sent.message.isNoteOn())
                    return true;
            return false;
        },
        10000))
        << "no note-on reached the fake device";
    photograph (*screen, "display-playing");

    // Space pauses, as the Play button does, with the keyboard focus where the clicks left it.
    ASSERT_TRUE (
        xdotool ("windowfocus " + juce::String ((juce::pointer_sized_int) window.getPeer()->getNativeHandle())));
    ASSERT_TRUE (xdotool ("key space"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! engine.isPlaying(); }, 5000)) << "Space did not stop playback";
    EXPECT_EQ (play.getButtonText(), "Play");

    // Ctrl+S asks the dialog's stand-in for a file to save to.
    ASSERT_TRUE (xdotool ("key ctrl+s"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! dialogs.requests.empty(); }, 5000)) << "Ctrl+S asked for no file";
    EXPECT_EQ (dialogs.requests.front().title, "Save Configuration");
    EXPECT_TRUE (dialogs.requests.front().saving);

    // Dragging the tempo slider moves the tempo and the readout with it.
    auto& slider = *withId<juce::Slider> (*screen, "tempoSlider");
    auto& readout = *withId<KestrineDesign::ValueDisplay> (*screen, "tempoDisplay");
    const auto track = slider.getScreenBounds();
    const auto thumb =
        juce::Point<int> (track.getX() + (int) slider.getPositionOfValue (slider.getValue()), track.getCentreY());
    ASSERT_TRUE (xdotool ("mousemove --sync " + at (thumb) + " mousedown 1"));
    ASSERT_TRUE (xdotool ("mousemove --sync " + at (thumb + juce::Point<int> (30, 0)) + " mouseup 1"));
    EXPECT_GT (slider.getValue(), 120.0);
    EXPECT_EQ (engine.getTempo(), (float) slider.getValue());
    EXPECT_EQ (readout.getIntegerValue(), (int) slider.getValue());

    // The round button adds a voice; its row's trash button removes it again.
    auto* add = findDescendant<VoiceListComponent::AddButton> (list);
    ASSERT_NE (add, nullptr);
    ASSERT_TRUE (click (*add));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine.getNumVoices() == 2; }, 5000));
    auto& rows = dynamic_cast<VoiceListComponent&> (list).getRows();
    ASSERT_EQ (rows.size(), 2u);
    photograph (*screen, "display-two-voices");

    auto* trash = findDescendant<KestrineDesign::TrashButton> (*rows[1]);
    ASSERT_NE (trash, nullptr);
    ASSERT_TRUE (click (*trash));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return engine.getNumVoices() == 1; }, 5000));
    EXPECT_EQ (rows.size(), 1u);

    // Space still reaches the screen after all those clicks.
    ASSERT_TRUE (xdotool ("key space"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return engine.isPlaying(); }, 5000));
    ASSERT_TRUE (xdotool ("key space"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! engine.isPlaying(); }, 5000));

    expectHeaderAtItsRectangles (photograph (*screen, "display-end"));
}

TEST (DisplayMainScreen, ALoopComesBackByClickingItsPictureInTheStepDisplaysHistory)
{
    WindowManagerAtoms atoms;
    ASSERT_NE (atoms.get(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";

    WindowWorld world;
    MainWindow window ("Zendrel", world.services());
    auto* screen = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (screen, nullptr);
    ASSERT_NE (window.getPeer(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }));

    // Voice 1 drifts through four-step loops of 1/32 at 300 BPM (100 ms each), then plays on at six.
    auto& engine = screen->getEngine();
    auto& voice = *engine.getVoice (0);
    engine.setVoiceDevice (&voice, "out-1", "Synth A");
    engine.setTempo (300.0f);
    voice.division = 5;
    voice.sequenceLength = 4;
    voice.lock = 0.3f;
    engine.start();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine.getLoopHistory (&voice).size() >= 6; }, 10000));
    voice.sequenceLength = 6;
    const auto kept = engine.getLoopHistory (&voice).size();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine.getLoopHistory (&voice).size() > kept + 1; }, 10000));
    engine.stop();
    const auto history = engine.getLoopHistory (&voice);
    const auto wanted = std::find_if (history.begin(), history.end(), [] (const PlayedLoop& l) { return l.length == 4; });
    ASSERT_NE (wanted, history.end());
    const auto age = (int) (wanted - history.begin()) + 1;

    // A click on the step display opens the history in a window of its own; a click on the
    // picture of that loop brings it back, and the length slider with it.
    auto& list = dynamic_cast<VoiceListComponent&> (*withId<juce::Component> (*screen, "voiceList"));
    auto& display = *findDescendant<MiniVoiceVisualizer> (list);
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();
    ASSERT_TRUE (click (display));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return desktop.getNumComponents() > windowsBefore; }, 5000))
        << "the history did not open";

    juce::Component* item = nullptr;
    for (int i = desktop.getNumComponents(); --i >= 0 && item == nullptr;)
        if (auto* popup = desktop.getComponent (i); popup != &window)
            item = findDescendant<juce::Component> (*popup,
                                                    [age] (juce::Component& c)
                                                    {
                                                        return c.getAccessibilityHandler() != nullptr
                                                               && c.getAccessibilityHandler()->getTitle()
                                                                      == juce::String (age) + (age == 1 ? " loop ago" : " loops ago");
                                                    });
    ASSERT_NE (item, nullptr) << "the history shows no loop " << age;
    photograph (*item->getTopLevelComponent(), "display-loop-history");
    ASSERT_TRUE (click (*item));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return voice.currentLoop() == *wanted; }, 5000)) << "the loop did not come back";
    EXPECT_EQ (voice.sequenceLength, 4);
    auto* length = findDescendant<juce::Slider> (*list.getRows()[0], [] (juce::Slider& s) { return s.getMaximum() > 30.0; });
    ASSERT_NE (length, nullptr);
    EXPECT_EQ (length->getValue(), 4.0);
    EXPECT_EQ (engine.getLoopHistory (&voice).size(), std::min<size_t> (history.size() + 1, 16));

    // Under the loops, "Keep it" opens the same loops again; one chosen there comes back and stays,
    // lock at 100 % and mutation at 0 %, and its tip says what lock does to a restored loop.
    const auto findTitled = [&] (const juce::String& title) -> juce::Component*
    {
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* popup = desktop.getComponent (i); popup != &window)
                if (auto* found = findDescendant<juce::Component> (
                        *popup, [&title] (juce::Component& c)
                        { return c.getAccessibilityHandler() != nullptr && c.getAccessibilityHandler()->getTitle() == title; }))
                    return found;
        return nullptr;
    };
    const auto again = engine.getLoopHistory (&voice);
    const auto menusBefore = desktop.getNumComponents();
    ASSERT_TRUE (click (display));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return desktop.getNumComponents() > menusBefore; }, 5000));
    juce::Component* keep = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (keep = findTitled ("Keep it")) != nullptr; }, 5000));
    ASSERT_TRUE (xdotool ("mousemove --sync " + at (keep->getScreenBounds().getCentre())));
    const auto keptTitle = "Keep it: " + juce::String (2) + " loops ago";
    juce::Component* keepLoop = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (keepLoop = findTitled (keptTitle)) != nullptr; }, 5000))
        << "Keep it opened no loops";
    ASSERT_TRUE (xdotool ("mousemove --sync " + at (keepLoop->getScreenBounds().getCentre())));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500); // the tip's delay
    photograph (*keep->getTopLevelComponent(), "display-loop-history-keep");
    const auto both = keepLoop->getTopLevelComponent()->getScreenBounds().getUnion (keep->getTopLevelComponent()->getScreenBounds());
    juce::Component area;
    area.setBounds (both.expanded (0, 60)); // room for the tip below the pointer
    photograph (area, "display-loop-history-keep-tip");
    ASSERT_TRUE (xdotool ("click 1"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return voice.currentLoop() == again[1]; }, 5000)) << "the loop did not come back";
    EXPECT_FLOAT_EQ (voice.lock, 1.0f);
    EXPECT_FLOAT_EQ (voice.mutation, 0.0f);
}

TEST (DisplayMainScreen, WindowGrowsWithTheUpdateBanner)
{
    WindowManagerAtoms atoms;
    ASSERT_NE (atoms.get(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";
    ReleaseDocumentServer releases (
        R"({"latest_version":"2.0.0","min_version":"1.1","update_url":"https://a.example/"})");
    ASSERT_TRUE (releases.server.isListening());

    WindowWorld world (releases.getUrl());
    {
        MainWindow window ("Zendrel", world.services());
        EXPECT_EQ (window.getHeight(), 700);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window.getHeight() == 736; }, 20000))
            << "the window did not follow the screen's height";
        EXPECT_EQ (window.getWidth(), 1700);
        EXPECT_EQ (window.getContentComponent()->getHeight(), 736);

        const auto shot = photograph (*window.getContentComponent(), "display-banner");
        ASSERT_TRUE (shot.isValid());
        // The required-update banner's dark golden strip, the header below it.
        EXPECT_EQ (shot.getPixelAt (700, 3).withAlpha ((juce::uint8) 0xFF), juce::Colour (0xFFB8860B));
        EXPECT_EQ (shot.getPixelAt (1381, 36 + 28).withAlpha ((juce::uint8) 0xFF), Palette::accentGreen);
    }

    EXPECT_TRUE (releases.stopAndWaitForChecks());
}

namespace
{
/** What reached the fake's output `device` of the clock: statuses and time stamps, in order. */
std::vector<std::pair<int, double>> clockMessages (const RecordingMidiDevices& devices, const juce::String& device)
{
    std::vector<std::pair<int, double>> messages;
    for (const auto& sent : devices.getSent())
        if (sent.deviceIdentifier == device && (sent.message.isMidiClock() || sent.message.isMidiStart()))
            messages.push_back ({ sent.message.getRawData()[0], sent.message.getTimeStamp() });
    return messages;
}
} // namespace

TEST (DisplayMainScreen, ClockOutputFromTheSyncPanelAndEveryCommandAtTheNarrowestWidth)
{
    WindowManagerAtoms atoms;
    ASSERT_NE (atoms.get(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";

    WindowWorld world;
    world.dialogs.panelsOnScreen = true;
    MainWindow window ("Zendrel", world.services());
    auto* screen = shownScreen (window);
    ASSERT_NE (screen, nullptr);
    auto& engine = screen->getEngine();

    // The Sync button opens the panel in a window of its own, with a row for "Synth A".
    ASSERT_TRUE (click (*withId<juce::Button> (*screen, "syncButton")));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen->getSyncPanel() != nullptr && screen->getSyncPanel()->isShowing(); }, 5000))
        << "the sync panel did not open";
    auto& panel = *screen->getSyncPanel();
    ASSERT_EQ (panel.getRows().size(), 1u);
    auto& row = *panel.getRows().front();
    EXPECT_EQ (row.name, "Synth A");

    // Resting on its toggle shows the toggle's tip, in the panel's own window. The pointer comes
    // from elsewhere on the panel, so that it surely enters the toggle.
    ASSERT_TRUE (xdotool ("mousemove --sync " + at (panel.getScreenBounds().getTopLeft() + juce::Point<int> (4, 4))));
    ASSERT_TRUE (xdotool ("mousemove --sync " + at (row.clockToggle.getScreenBounds().getCentre())));
    EXPECT_TRUE (pumpMessagesUntil (
        []
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
            {
                auto* shown = desktop.getComponent (i);
                const auto showing = [] (juce::TooltipWindow& tip) { return tip.isShowing(); };
                if ((dynamic_cast<juce::TooltipWindow*> (shown) != nullptr && shown->isShowing())
                    || findDescendant<juce::TooltipWindow> (*shown, showing) != nullptr)
                    return true;
            }
            return false;
        },
        5000))
        << "no tooltip over the sync panel";
    photograph (panel, "display-sync-panel");

    // Clock on for Synth A, then Play: Start, then pulses 24 a beat at the tempo.
    ASSERT_TRUE (xdotool ("click 1")); // the pointer rests on the toggle already
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine.getClockOutputs().size() == 1; }, 5000));
    EXPECT_EQ (engine.getClockOutputs().front().deviceID, "out-1");
    auto& play = *withId<juce::Button> (*screen, "playButton");
    for (int attempt = 0; attempt < 2 && ! engine.isPlaying(); ++attempt) // the first may only close the panel
    {
        // (Without --sync, which waits for a motion event that the open call-out box keeps.)
        ASSERT_TRUE (xdotool ("mousemove " + at (play.getScreenBounds().getCentre()) + " sleep 0.2 click 1"));
        pumpMessagesUntil ([&] { return engine.isPlaying(); }, 1000);
    }
    ASSERT_TRUE (engine.isPlaying());
    const double pulseMs = 2500.0 / (double) engine.getTempo();
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            const auto m = clockMessages (world.devices, "out-1");
            const auto start = std::find_if (m.begin(), m.end(), [] (const auto& s) { return s.first == 0xFA; });
            return start != m.end() && m.end() - start > 48;
        },
        10000))
        << "no Start and pulses reached the fake device";
    const auto messages = clockMessages (world.devices, "out-1");
    const auto start = std::find_if (messages.begin(), messages.end(), [] (const auto& s) { return s.first == 0xFA; });
    const double t0 = engine.getTransportStartMs();
    EXPECT_NEAR (start->second, t0 - 1.0, 1.0e-9) << "Start 1 ms before pulse 0";
    for (auto m = start + 1; m != messages.end(); ++m)
    {
        ASSERT_EQ (m->first, 0xF8);
        EXPECT_NEAR (m->second, t0 + (double) (m - start - 1) * pulseMs, 1.0e-6) << "pulse " << m - start - 1;
    }
    ASSERT_TRUE (xdotool ("click 1")); // still over Play, which now reads Pause
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! engine.isPlaying(); }, 5000));

    // At the narrowest window the Capture button is hidden; its key and the header's menu reach it.
    const auto handle = juce::String ((juce::pointer_sized_int) window.getPeer()->getNativeHandle());
    ASSERT_TRUE (xdotool ("windowsize " + handle + " 1200 700"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen->getWidth() == 1200; }, 5000)) << "the window kept its width";
    EXPECT_FALSE (withId<juce::Button> (*screen, "captureButton")->isVisible());
    photograph (*screen, "display-narrow");

    const auto captures = [&world] { return world.dialogs.requests.size() + world.dialogs.boxes.size(); };
    ASSERT_TRUE (xdotool ("windowfocus " + handle));
    ASSERT_TRUE (xdotool ("key ctrl+shift+c"));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return captures() == 1; }, 5000)) << "Ctrl+Shift+C reached no capture";

    auto& header = *withId<juce::Component> (*screen, "header");
    ASSERT_TRUE (xdotool ("mousemove --sync " + at (header.getScreenPosition() + juce::Point<int> (600, 3)) + " click 3"));
    juce::Component* item = nullptr;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (item = menuItem (window, "Capture...")) != nullptr; }, 5000))
        << "the header's menu shows no Capture";
    ASSERT_TRUE (click (*item));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return captures() == 2; }, 5000)) << "the header's menu reached no capture";
}

namespace
{
/** The header's controls that must show whole at every width, and the least width each keeps. */
struct HeaderControl
{
    const char* id;
    int minimumWidth;
};

/** Checks, on the screen as laid out, that every control the header shows sits whole inside the
    header and apart from the others, and that Sync and Capture show whenever the room left of
    the transport has space for them. */
void expectHeaderWhole (MainComponent& screen, bool offsetApplies, const juce::String& where)
{
    SCOPED_TRACE (where);
    auto& header = *withId<juce::Component> (screen, "header");
    std::vector<HeaderControl> needed = { { "clockSourceMenu", 140 }, { "syncIndicator", 90 },
                                          { "tempoDisplay", 80 },     { "tempoSlider", 84 },
                                          { "playButton", 70 },       { "stopButton", 70 },
                                          { "saveButton", 70 },       { "loadButton", 54 } };
    if (offsetApplies)
        needed.push_back ({ "syncOffsetSlider", 128 });

    for (const auto& control : needed)
    {
        auto& c = *withId<juce::Component> (screen, control.id);
        EXPECT_TRUE (c.isShowing()) << control.id;
        EXPECT_GE (c.getWidth(), control.minimumWidth) << control.id;
    }

    // Every shown child of the header (and of the tempo control), whole and apart.
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> shown;
    for (auto* child : header.getChildren())
    {
        if (! child->isVisible() || child->getComponentID() == "tempoControl")
            continue;
        shown.push_back ({ child->getComponentID(), child->getBounds() });
    }
    for (const auto* id : { "tempoDisplay", "tempoSlider" })
        shown.push_back ({ id, header.getLocalArea (withId<juce::Component> (screen, id), withId<juce::Component> (screen, id)->getLocalBounds()) });

    for (size_t i = 0; i < shown.size(); ++i)
    {
        EXPECT_TRUE (header.getLocalBounds().contains (shown[i].second)) << shown[i].first << " " << shown[i].second.toString();
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE (shown[i].second.intersects (shown[j].second))
                << shown[i].first << " " << shown[i].second.toString() << " overlaps " << shown[j].first << " "
                << shown[j].second.toString();
    }

    // The room between the middle area's last control and the play button.
    int middleEnd = 0;
    for (const auto& [id, bounds] : shown)
        if (id != "playButton" && id != "stopButton" && id != "saveButton" && id != "loadButton"
            && id != "captureButton" && id != "syncButton")
            middleEnd = std::max (middleEnd, bounds.getRight());
    const int room = withId<juce::Component> (screen, "playButton")->getX() - middleEnd;
    EXPECT_EQ (withId<juce::Component> (screen, "captureButton")->isVisible(), room >= HeaderComponent::kCaptureMinFreeWidth)
        << room << " px free";
    EXPECT_EQ (withId<juce::Component> (screen, "syncButton")->isVisible(), room >= HeaderComponent::kSyncMinFreeWidth)
        << room << " px free";
}
} // namespace

TEST (DisplayMainScreen, EveryHeaderControlAndTheSyncPanelAreWholeAtEachWidthOnEachClock)
{
    WindowManagerAtoms atoms;
    ASSERT_NE (atoms.get(), nullptr) << "no X display; these tests run under Xvfb (scripts/test.sh)";

    WindowWorld world;
    world.devices.addInput ("in-1", "Clock In");
    world.dialogs.panelsOnScreen = true;
    MainWindow window ("Zendrel", world.services());
    auto* screen = shownScreen (window);
    ASSERT_NE (screen, nullptr);

    // The first window lies inside the display's user area.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    EXPECT_TRUE (display->userArea.contains (window.getScreenBounds())) << window.getScreenBounds().toString();

    const auto handle = juce::String ((juce::pointer_sized_int) window.getPeer()->getNativeHandle());
    auto& menu = *withId<juce::ComboBox> (*screen, "clockSourceMenu");
    auto& slider = *withId<juce::Slider> (*screen, "tempoSlider");
    world.devices.addOutput ("out-2", "Synth B"); // a second row in the sync panel

    const struct
    {
        const char* item; // the clock menu's entry
        const char* name;
        bool offsetApplies, ownTempo;
    } clocks[] = { { "Internal", "internal", false, true },
                   { "MIDI: Clock In", "midi", true, false },
                   { "Link", "link", true, true } };

    for (const auto& clock : clocks)
    {
        // The clock is chosen as a user does: a click on the menu, then on its entry.
        ASSERT_TRUE (xdotool ("windowsize " + handle + " 1700 700"));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return screen->getWidth() == 1700; }, 5000));
        auto& desktop = juce::Desktop::getInstance();
        const int windowsBefore = desktop.getNumComponents();
        ASSERT_TRUE (click (menu));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return desktop.getNumComponents() > windowsBefore; }, 5000));
        juce::Component* entry = nullptr;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return (entry = menuItem (window, clock.item)) != nullptr; }, 5000))
            << clock.item;
        ASSERT_TRUE (click (*entry));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return menu.getText() == clock.item; }, 5000)) << clock.item;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return withId<juce::Component> (*screen, "syncOffsetSlider")->isVisible() == clock.offsetApplies; }, 5000));

        for (const int width : { 1200, 1305, 1400, 1600, 1920 })
        {
            const auto where = juce::String (width) + " px, " + clock.name;
            ASSERT_TRUE (xdotool ("windowsize " + handle + " " + juce::String (width) + " 700"));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return screen->getWidth() == width; }, 5000)) << where;
            pumpMessagesUntil ([&] { return slider.isEnabled() == clock.ownTempo; }, 3000);
            photograph (*screen, "width-" + juce::String (width) + "-" + clock.name);
            expectHeaderWhole (*screen, clock.offsetApplies, where);
            EXPECT_EQ (slider.isEnabled(), clock.ownTempo) << where << ": the slider sets the tempo of the clock's own";

            // The sync panel by its key lies inside the window.
            ASSERT_TRUE (xdotool ("windowfocus " + handle));
            ASSERT_TRUE (xdotool ("key ctrl+shift+k"));
            ASSERT_TRUE (pumpMessagesUntil ([&] { return screen->getSyncPanel() != nullptr && screen->getSyncPanel()->isShowing(); }, 5000))
                << where << ": the sync panel did not open";
            auto* box = screen->getSyncPanel()->getTopLevelComponent();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            EXPECT_TRUE (screen->getScreenBounds().contains (box->getScreenBounds()))
                << where << ": the panel at " << box->getScreenBounds().toString() << ", the window at "
                << screen->getScreenBounds().toString();
            photograph (*screen, "width-" + juce::String (width) + "-" + clock.name + "-panel");
            if (auto* callOut = dynamic_cast<juce::CallOutBox*> (box))
                callOut->dismiss();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return screen->getSyncPanel() == nullptr; }, 5000)) << where;
        }
    }
}
