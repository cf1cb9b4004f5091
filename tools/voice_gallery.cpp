// Paints the voice editor as the main screen shows it, into one PNG: a row of a default voice, a
// row whose device is not connected, a row with its loop history open, and a list of three voices
// at the window's width.
//   zendrel_voice_gallery OUTPUT.png

#include "engine/BindableControls.h"
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/support/LearnerMidiHost.h"
#include "tools/SheetOutput.h"
#include "ui/voices/CcLanePanel.h"
#include "ui/voices/ProgramPanel.h"
#include "ui/voices/LoopHistoryMenu.h"
#include "ui/voices/MiniVoiceVisualizer.h"
#include "ui/voices/RhythmPanel.h"
#include "ui/voices/ScaleEditorPanel.h"
#include "ui/voices/VoiceListComponent.h"
#include "ui/voices/VoiceRowComponent.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <vector>

using namespace KestrineDesign;

namespace
{
constexpr int kMargin = 16;
constexpr int kCaptionHeight = 22;
constexpr int kGap = 24;
constexpr int kRowWidth = 1648; // a row in a list of the window's width
constexpr int kListWidth = 1700; // the window's width
// The rows below are therefore 1148 and 1868 px wide. kRowWidth follows the same rule: 1700 - 52 =
// 1648.
constexpr int kNarrowWindowWidth = 1200, kWideWindowWidth = 1920; // a row is 52 px narrower than its window
constexpr int kListHeight = 32 + 166 * 3 + 50;

// A captioned component to paint. It is not owned: the component has to live until paintSheet
// returns.
struct Exhibit
{
    juce::String caption;
    juce::Component* component;
};

/** A row with its loop history open below its step display: the menu's items as the menu lays
    them out (a desktop menu needs a display, which the gallery does without). */
class RowWithHistory final : public juce::Component
{
public:
    // The row is held by reference and must outlive this object. It also has to have its size
    // already, because the place of its step display is read here, once.
    RowWithHistory (VoiceRowComponent& r, const juce::PopupMenu& m) : row (r), menu (m)
    {
        // Walks the member copy of the menu, not the argument, which may be a temporary. The menu
        // holds counted references to its custom items, so the plain pointers collected here stay
        // valid as long as that copy does.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (auto* item = it.getItem().customComponent.get())
                items.push_back (item);

        // The row will sit at this component's origin, so its child's bounds can be used here
        // unchanged.
        for (auto* child : row.getChildren())
            if (dynamic_cast<MiniVoiceVisualizer*> (child) != nullptr)
                display = child->getBounds();

        addAndMakeVisible (row);
        // The height is set by the history, not by the row: the menu starts 2 px below the step
        // display and ends 6 px above this component's bottom edge.
        setSize (row.getWidth(), display.getBottom() + 8 + (int) items.size() * LoopHistoryMenu::kItemHeight + 8);
    }

    // Runs after the row, a child, has been painted, so that the menu lies on top of it. In
    // paint() the row would cover it.
    void paintOverChildren (juce::Graphics& g) override
    {
        const juce::Rectangle<int> area (display.getX(), display.getBottom() + 2, LoopHistoryMenu::kItemWidth + 8,
                                         (int) items.size() * LoopHistoryMenu::kItemHeight + 8);
        g.setColour (getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId));
        g.fillRect (area);
        g.setColour (Palette::getOutline());
        g.drawRect (area);

        // The 4 px here and at the left are half of the 8 px added to the area's width and height,
        // which leaves an even border.
        auto y = area.getY() + 4;
        for (auto* item : items)
        {
            // The items are not children of this component, so they are given their size here; the
            // clip below is taken from it.
            item->setSize (LoopHistoryMenu::kItemWidth, LoopHistoryMenu::kItemHeight);
            juce::Graphics::ScopedSaveState state (g);
            g.setOrigin ({ area.getX() + 4, y });
            g.reduceClipRegion (item->getLocalBounds());
            item->paintEntireComponent (g, false);
            y += LoopHistoryMenu::kItemHeight;
        }
    }

private:
    VoiceRowComponent& row;
    juce::PopupMenu menu;
    std::vector<juce::PopupMenu::CustomComponent*> items;
    juce::Rectangle<int> display;
};

// Two passes: the first finds the widest exhibit and the total height, since the image needs its
// size up front, and the second paints from top to bottom. The 1868 px rows make the sheet at
// least 1868 + 2 * 16 = 1900 px wide.
juce::Image paintSheet (const std::vector<Exhibit>& exhibits)
{
    auto width = 0;
    auto height = kMargin;
    for (const auto& e : exhibits)
    {
        width = juce::jmax (width, e.component->getWidth());
        height += kCaptionHeight + e.component->getHeight() + kGap;
    }

    juce::Image image (juce::Image::ARGB, width + 2 * kMargin, height, true);
    juce::Graphics g (image);
    g.fillAll (Palette::background.darker (0.5f)); // a shade darker than the list, so its edges show

    auto y = kMargin;
    for (const auto& e : exhibits)
    {
        g.setColour (Palette::textSecondary);
        g.setFont (makeFont (13.0f));
        g.drawText (e.caption, kMargin, y, width, kCaptionHeight - 4, juce::Justification::centredLeft, true);
        y += kCaptionHeight;

        // Undone at the end of each turn, so that the next caption is drawn in image coordinates.
        // `y` is a plain number and keeps its new value.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin ({ kMargin, y });
        // Comes after setOrigin, because the local bounds are relative to the exhibit's own
        // corner.
        g.reduceClipRegion (e.component->getLocalBounds());
        e.component->paintEntireComponent (g, false);
        y += e.component->getHeight() + kGap;
    }
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zendrel_voice_gallery OUTPUT.png\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juceRuntime;

    // Two engines over the recording fake, which lists "Device A" and "Device B".
    EngineRig rowsRig (7);
    // The rig comes with one voice, so a single addVoice makes index 1 valid. The references below
    // are taken after it.
    rowsRig.engine->addVoice();
    auto& defaultVoice = *rowsRig.engine->getVoice (0);
    // Overwrites the settings the rig gave its voice, so that the row shows the plain defaults.
    defaultVoice = VoiceParameters();
    auto& awayVoice = *rowsRig.engine->getVoice (1);
    awayVoice.currentStep = 5;
    // The id belongs to neither device in the fake, which is what makes the row show its device as
    // not connected.
    rowsRig.engine->setVoiceDevice (&awayVoice, "usb-sub37", "Moog Sub 37");

    // Rig, host and row are declared in this order in each group below, so that a row is destroyed
    // before the host and the voice it was built on.
    EngineVoiceHost rowsHost (*rowsRig.engine, *rowsRig.pool);
    VoiceRowComponent defaultRow (0, defaultVoice, rowsHost);
    defaultRow.setSize (kRowWidth, 150);
    VoiceRowComponent awayRow (1, awayVoice, rowsHost);
    awayRow.setSize (kRowWidth, 150);

    // A voice that drifted through eight-step loops of 1/32 for six seconds, then stopped.
    EngineRig historyRig (5);
    // Comes before the settings below, so that they have the last word over what it sets.
    historyRig.makeSteady (0, "dev-a");
    auto& driftingVoice = *historyRig.engine->getVoice (0);
    driftingVoice.lock = 0.6f;
    driftingVoice.gateProbability = 0.8f;
    // Division 5 is 1/32, so eight steps last one quarter note, and six seconds of playing give
    // many short loops for the history.
    driftingVoice.division = 5;
    driftingVoice.sequenceLength = 8;
    // Two controller lanes that drift on their own locks, and a scale of the set-up's own.
    for (int lane = 0; lane < CcLane::kMaxLanes; ++lane)
    {
        historyRig.engine->setCcLaneEnabled (&driftingVoice, lane, true);
        auto& l = driftingVoice.ccLanes[(size_t) lane];
        l.controller = lane == 0 ? 74 : 71;
        // With this off, the lane drifts by its own lock of 0.5 rather than by the voice's 0.6.
        l.followsVoiceLock = false;
        l.lock = 0.5f;
        l.minValue = lane == 0 ? 20 : 60;
        l.maxValue = lane == 0 ? 110 : 127;
    }
    // The masks are twelve bits wide and are read from the right: 0b000110001011 sets bits 0, 1,
    // 3, 7 and 8, a scale of five notes. Both scales are added before the voice refers to one.
    historyRig.engine->getUserScales().add ("Pelog", 0b000110001011);
    historyRig.engine->getUserScales().add ("Hirajoshi", 0b000110001101);
    driftingVoice.userScale = 1;
    driftingVoice.scale = kChromaticScale;
    // The program counts from 0 here and from 1 on the screen, so 11 is shown as 12. The bank has
    // its first number, 2, and no second one.
    historyRig.engine->setVoiceProgram (&driftingVoice, { 11, 2, ProgramSetting::kNone }); // shown "PC 12 B 2.-"
    // The voice is fully set up before the engine starts, and the engine is stopped again before
    // painting, so that the rows below show one settled state. playFor takes milliseconds of the
    // rig's manual clock.
    historyRig.engine->start();
    historyRig.playFor (6000.0);
    historyRig.engine->stop();
    EngineVoiceHost historyHost (*historyRig.engine, *historyRig.pool);
    VoiceRowComponent historyRow (0, driftingVoice, historyHost);
    historyRow.setSize (kRowWidth, 150);
    // Read after the run, when the history is filled. Its size also goes into the caption.
    const auto loops = historyRig.engine->getLoopHistory (&driftingVoice);
    // historyRow has been sized just above, as RowWithHistory needs. The menu passed in is a
    // temporary, of which it keeps a copy.
    RowWithHistory withHistory (historyRow, LoopHistoryMenu::make (loops, Palette::getVoiceColour (0),
                                                                   driftingVoice.velocity));

    // The same voice in the rows of the narrowest window (1200) and of a wide one (1920).
    VoiceRowComponent narrowRow (0, driftingVoice, historyHost);
    // 1200 - 52 = 1148 px. This row and the wide one show the same voice as historyRow, so that
    // the width is the one thing that differs.
    narrowRow.setSize (kNarrowWindowWidth - 52, 150);
    VoiceRowComponent wideRow (0, driftingVoice, historyHost);
    wideRow.setSize (kWideWindowWidth - 52, 150);

    // The three panels get no setSize here: paintSheet uses the size they have once built.
    ScaleEditorPanel scaleEditor (historyHost, 1, Palette::getVoiceColour (0));
    CcLanePanel lanePanel (driftingVoice, historyHost, Palette::getVoiceColour (0));
    ProgramPanel programPanel (driftingVoice, historyHost, Palette::getVoiceColour (0));

    // MIDI learn: lock, velocity, division and mute bound (marked, their tooltips tell the
    // bindings), the gate learning.
    EngineRig learnRig (9);
    MidiLearn learner (*learnRig.engine);
    // The only input, so it is slot 0, the first argument of handleInputMessage below.
    learner.setInputSlots ({ { "usb-knobs", "Knobs" } });
    LearnerMidiHost learnHost (learner);
    EngineVoiceHost learnVoiceHost (*learnRig.engine, *learnRig.pool);
    // Set before the row is built on this host.
    learnVoiceHost.midiLearn = &learnHost;
    {
        // Binds four controls one after another. learn picks the control, the controller message
        // supplies the number, and service deals with it before the next control is picked. Lock
        // gets controller 1, velocity 2, division 3 and mute 4, on channel 1.
        int number = 1;
        for (const char* key : { "lock", "velocity", "division", "mute" })
        {
            learner.learn ({ BindableControls::indexOf (key), 0 });
            learner.handleInputMessage (0, juce::MidiMessage::controllerEvent (1, number++, 0), 0.0);
            learner.service();
        }
        // No message follows, so the gate is still waiting for one when the sheet is painted,
        // which is the state its ring shows.
        learner.learn ({ BindableControls::indexOf ("gate"), 0 });
    }
    VoiceRowComponent learnRow (0, *learnRig.engine->getVoice (0), learnVoiceHost);
    learnRow.setSize (kRowWidth, 150);
    // Called once the bindings exist and the row has its size, so that the marks show what the
    // learner now holds.
    learnRow.getLearnableControls().refresh();

    // A voice with a rhythm: swing, E(7,16) rotated by 2, ratchets of 3 on 40 % of the steps, pendulum.
    EngineRig rhythmRig (3);
    // As for the history voice, the steady set-up comes first and the rhythm is written over it.
    rhythmRig.makeSteady (0, "dev-a");
    auto& rhythmVoice = *rhythmRig.engine->getVoice (0);
    rhythmVoice.lock = 0.6f;
    rhythmVoice.division = 4;
    rhythmVoice.rhythm.swing = 0.6f;
    // Picks the Euclidean gate, which the next two values describe: seven hits, turned by two
    // steps.
    rhythmVoice.rhythm.gateMode = VoiceRhythm::euclideanGate;
    rhythmVoice.rhythm.euclidHits = 7;
    rhythmVoice.rhythm.euclidRotation = 2;
    rhythmVoice.rhythm.ratchetProbability = 0.4f;
    rhythmVoice.rhythm.ratchetCount = 3;
    rhythmVoice.rhythm.direction = VoiceRhythm::pendulum;
    // Playing for six seconds before the stop lets the painted rows show a pattern that has been
    // through the rhythm, not one fresh from set-up.
    rhythmRig.engine->start();
    rhythmRig.playFor (6000.0);
    rhythmRig.engine->stop();
    EngineVoiceHost rhythmHost (*rhythmRig.engine, *rhythmRig.pool);
    VoiceRowComponent rhythmRow (0, rhythmVoice, rhythmHost);
    rhythmRow.setSize (kWideWindowWidth - 52, 150);
    VoiceRowComponent narrowRhythmRow (0, rhythmVoice, rhythmHost);
    narrowRhythmRow.setSize (kNarrowWindowWidth - 52, 150);
    RhythmPanel rhythmPanel (rhythmVoice, Palette::getVoiceColour (0));

    EngineRig listRig (11);
    // Two more voices make three. They are indexed from 0, so the caption's muted voice 2 is
    // getVoice (1) and its soloed voice 3 is getVoice (2).
    listRig.engine->addVoice();
    listRig.engine->addVoice();
    listRig.engine->setVoiceDevice (listRig.engine->getVoice (0), "dev-a", "Device A");
    listRig.engine->setVoiceDevice (listRig.engine->getVoice (2), "dev-b", "Device B");
    listRig.engine->getVoice (1)->isMuted = true;
    listRig.engine->getVoice (2)->isSolo = true;
    // This engine is not started, so the playheads are placed by hand, on steps 2, 5 and 8, to
    // differ from row to row.
    for (int i = 0; i < 3; ++i)
        listRig.engine->getVoice (i)->currentStep = 3 * i + 2;
    EngineVoiceHost listHost (*listRig.engine, *listRig.pool);
    VoiceListComponent list (listHost);
    list.setSize (kListWidth, kListHeight);

    // The order here is the order on the sheet, from top to bottom. The exhibits point to locals
    // of main, which live past the call. Widths in the captions are read from the rows themselves,
    // such as 1148 for the narrow one.
    const auto image = paintSheet ({
        { "VoiceRowComponent: a default voice (" + juce::String (kRowWidth) + " x 150)", &defaultRow },
        { "VoiceRowComponent: voice 2, its device \"Moog Sub 37\" not connected", &awayRow },
        { "VoiceRowComponent: a click on the step display opens the voice's last " + juce::String ((int) loops.size())
              + " loops, newest first; a click on one puts it back",
          &withHistory },
        { "VoiceRowComponent in a window of " + juce::String (kNarrowWindowWidth) + " px ("
              + juce::String (narrowRow.getWidth()) + " x 150)",
          &narrowRow },
        { "VoiceRowComponent in a window of " + juce::String (kWideWindowWidth) + " px ("
              + juce::String (wideRow.getWidth()) + " x 150)",
          &wideRow },
        { "VoiceRowComponent with MIDI learn: lock, velocity, division and mute bound (the mark), the gate learning (the ring)",
          &learnRow },
        { "ScaleEditorPanel (Edit scales..., or New scale... in the scale menu)", &scaleEditor },
        { "CcLanePanel (the CC button under M and S)", &lanePanel },
        { "ProgramPanel (the PC button under CC): program 12, bank MSB 2, no LSB", &programPanel },
        { "VoiceRowComponent with a rhythm, " + juce::String (kWideWindowWidth)
              + " px window: 60% swing, E(7,16) rotated 2, ratchets x3 on 40 % of the steps, pendulum",
          &rhythmRow },
        { "The same in a window of " + juce::String (kNarrowWindowWidth) + " px", &narrowRhythmRow },
        { "RhythmPanel (the rhythm button under the voice's name)", &rhythmPanel },
        { "VoiceListComponent: three voices (" + juce::String (kListWidth) + " x " + juce::String (kListHeight)
              + "); voice 2 muted, voice 3 soloed",
          &list },
    });

    return writeSheet (image, argv[1]);
}
