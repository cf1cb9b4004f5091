// A voice's output device through its row's device menu: found by name when the row is built,
// chosen by the user, and kept while the device is away.
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NoteLedger.h"
#include "tests/ui/voices/VoiceRowParts.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/voices/VoiceListComponent.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <gtest/gtest.h>

using Part = VoiceRowParts::Child;

namespace
{
// The arguments are in JUCE's order, the name first. route() below takes the identifier first.
juce::MidiDeviceInfo device (const char* name, const char* identifier) { return { name, identifier }; }
} // namespace

/** Voice 0 of an engine over the recording fake ("dev-a" Device A, "dev-b" Device B), with a row
    built on demand, and the main screen's housekeeping: the pool's list, then the row's menu, then
    the menu's change notification. */
class VoiceRowRoutingTest : public ::testing::Test
{
protected:
    VoiceParameters& voice() { return *rig.engine->getVoice (0); }

    // Sets both strings through the engine, without the menu. Called before makeRow(), it plays
    // the part of a saved routing that the new row finds.
    void route (const juce::String& identifier, const juce::String& name)
    {
        rig.engine->setVoiceDevice (&voice(), identifier, name);
    }

    // A second call builds the new row before the old one is destroyed, so for a moment two rows
    // share the record. References to the old row or its menu are invalid afterwards.
    VoiceRowComponent& makeRow()
    {
        row = std::make_unique<VoiceRowComponent> (0, voice(), host);
        row->setBounds (0, 0, 1648, 150);
        return *row;
    }

    // Looked up anew at each call, so it belongs to the current row. makeRow() must have been
    // called first.
    juce::ComboBox& menu() { return VoiceRowParts (*row).menu (Part::device); }

    // The order matters: the row fills its menu from the pool's list, so the pool has to be
    // refreshed first, and the menu's notification is only posted, so the voice's strings are not
    // settled until the messages have run. A failed assertion here leaves only this helper, not
    // the test that called it.
    void housekeeping()
    {
        rig.pool->refreshDevices();
        row->refreshDeviceMenu();
        ASSERT_TRUE (deliverPostedMessages());
    }

    // Id 1 is "No Device" and the listed devices follow from 2 in list order, so with the standard
    // pair 2 is Device A and 3 is Device B.
    void choose (int id) { menu().setSelectedId (id, juce::sendNotificationSync); }

    juce::StringArray menuTexts()
    {
        juce::StringArray texts;
        for (int i = 0; i < menu().getNumItems(); ++i)
            texts.add (menu().getItemText (i));
        return texts;
    }

    EngineRig rig;
    EngineVoiceHost host { *rig.engine, *rig.pool };
    // Declared last and so destroyed first, while the host and the voice record it was built on
    // still exist.
    std::unique_ptr<VoiceRowComponent> row;
};

// The name decides which device a voice belongs to, and the identifier only chooses between
// devices of the same name. An empty identifier means no device, whatever the name says. A name
// that is not listed is kept and shown as not connected.
TEST_F (VoiceRowRoutingTest, TheSavedDeviceIsFoundByItsNameAlone)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::MidiDeviceInfo> listed;
        juce::String savedIdentifier, savedName;
        juce::String shown; // when the row is built
        juce::String identifier, name; // after the next housekeeping refresh
    };
    const juce::Array<juce::MidiDeviceInfo> standard { device ("Device A", "dev-a"), device ("Device B", "dev-b") };
    const juce::Array<juce::MidiDeviceInfo> twins { device ("Twin", "t1"), device ("Twin", "t2") };
    // In "renumbered" the voice is saved as old-b, and the row shows Device B at once because the
    // name is listed, but dev-b is stored only by the first housekeeping. In "another name at its
    // identifier" dev-b is present under a different name, so it is not taken. A kept device
    // without a name is shown by its identifier.
    const Case cases[] = {
        { "listed", standard, "dev-b", "Device B", "Device B", "dev-b", "Device B" },
        { "renumbered", standard, "old-b", "Device B", "Device B", "dev-b", "Device B" },
        { "two of that name: its own stays", twins, "t2", "Twin", "Twin", "t2", "Twin" },
        { "no identifier: no device", standard, "", "Device B", "No Device", "", "" },
        { "none", standard, "", "", "No Device", "", "" },
        { "another name at its identifier: not connected", standard, "dev-b", "Old Name",
          "Old Name (not connected)", "dev-b", "Old Name" },
        { "not connected: kept", standard, "gone", "Gone Synth", "Gone Synth (not connected)", "gone", "Gone Synth" },
        { "not connected, no name", standard, "gone", "", "gone (not connected)", "gone", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The order is part of the set-up: the outputs first, then the pool's list, then the
        // routing, and the row last, as it looks the saved device up while it is being built.
        rig.devices.setOutputs (c.listed);
        rig.pool->refreshDevices();
        route (c.savedIdentifier, c.savedName);

        makeRow();
        EXPECT_EQ (menu().getText(), c.shown);
        EXPECT_EQ (voice().midiDeviceID, c.savedIdentifier); // building writes nothing
        EXPECT_EQ (voice().midiDeviceName, c.savedName);

        // The first refresh may correct the strings. The other two show that the result is stable
        // and does not change from one refresh to the next.
        for (int refresh = 0; refresh < 3; ++refresh)
        {
            housekeeping();
            EXPECT_EQ (menu().getText(), c.shown);
            EXPECT_EQ (voice().midiDeviceID, c.identifier);
            EXPECT_EQ (voice().midiDeviceName, c.name);
        }
    }
}

TEST_F (VoiceRowRoutingTest, ChoosingADeviceRoutesAndOpensItAndNoDeviceEmptiesBothStrings)
{
    makeRow();
    EXPECT_EQ (menuTexts(), juce::StringArray ("No Device", "Device A", "Device B"));

    // Id 3 is the third item, Device B. The handler runs inside this call, so the strings and the
    // open output can be checked directly.
    choose (3);
    EXPECT_EQ (voice().midiDeviceID, "dev-b");
    EXPECT_EQ (voice().midiDeviceName, "Device B");
    EXPECT_TRUE (rig.pool->isDeviceOpen ("dev-b"));

    choose (1);
    EXPECT_EQ (voice().midiDeviceID, "");
    EXPECT_EQ (voice().midiDeviceName, "");
    EXPECT_TRUE (rig.pool->isDeviceOpen ("dev-b")); // the output the voice used stays open

    housekeeping();
    EXPECT_EQ (menu().getText(), "No Device");
    EXPECT_EQ (voice().midiDeviceID, "");

    // Of two devices with one name, the second one chosen stays chosen through the refreshes.
    rig.devices.setOutputs ({ device ("Twin", "t1"), device ("Twin", "t2") });
    // The voice has no device at this point, so the new list alone must not route it anywhere.
    housekeeping();
    // The second Twin. A row that searched by name alone would fall back to t1 at the next
    // refresh.
    choose (3);
    for (int refresh = 0; refresh < 2; ++refresh)
    {
        housekeeping();
        EXPECT_EQ (menu().getSelectedId(), 3);
        EXPECT_EQ (voice().midiDeviceID, "t2");
    }
}

TEST_F (VoiceRowRoutingTest, AVoiceKeepsItsDeviceWhileItIsAwayAndTakesItBackUnderItsNewIdentifier)
{
    route ("dev-a", "Device A");
    makeRow();
    EXPECT_EQ (menu().getText(), "Device A");

    rig.devices.setOutputs ({ device ("Device B", "dev-b") }); // Device A is unplugged
    // The pool drops Device A from its list and the row adds an item of its own for it, behind the
    // listed devices, leaving both strings as they are.
    housekeeping();
    EXPECT_EQ (menu().getText(), "Device A (not connected)");
    EXPECT_EQ (menu().getTooltip(), "Device A (not connected)");
    EXPECT_EQ (menuTexts(), juce::StringArray ("No Device", "Device B", "Device A (not connected)"));
    const auto absentId = menu().getSelectedId();
    // The kept item's id has to stay clear of the ids given to listed devices, or a device plugged
    // in later could get the same one. With one device listed the bound is 1 + 1 + 64 = 66, so the
    // id must be 67 or more.
    EXPECT_TRUE (absentId > 1 + rig.pool->getAvailableDevices().size() + 64) << "an id outside the device range";
    EXPECT_EQ (voice().midiDeviceID, "dev-a");
    EXPECT_EQ (voice().midiDeviceName, "Device A");

    // Choosing the kept item writes nothing; neither do further refreshes.
    choose (absentId);
    housekeeping();
    housekeeping();
    EXPECT_EQ (menu().getText(), "Device A (not connected)");
    EXPECT_EQ (voice().midiDeviceID, "dev-a");
    EXPECT_EQ (voice().midiDeviceName, "Device A");

    // Plugged in again on another port: the next refresh routes the voice to it.
    rig.devices.setOutputs ({ device ("Device B", "dev-b"), device ("Device A", "dev-a-2") });
    // The name matches again, so this one refresh stores the new identifier, opens the output,
    // removes the extra item and clears the tooltip.
    housekeeping();
    EXPECT_EQ (menu().getText(), "Device A");
    EXPECT_EQ (menuTexts(), juce::StringArray ("No Device", "Device B", "Device A"));
    EXPECT_EQ (menu().getTooltip(), "");
    EXPECT_EQ (voice().midiDeviceID, "dev-a-2");
    EXPECT_EQ (voice().midiDeviceName, "Device A");
    EXPECT_TRUE (rig.pool->isDeviceOpen ("dev-a-2"));

    // Away again, then the user gives up on it: "No Device" still empties both strings.
    rig.devices.setOutputs ({ device ("Device B", "dev-b") });
    housekeeping();
    EXPECT_EQ (menu().getText(), "Device A (not connected)");
    // An explicit choice counts even while the device is away. The kept item is gone after the
    // next refresh, because the voice no longer names a device.
    choose (1);
    EXPECT_EQ (voice().midiDeviceID, "");
    EXPECT_EQ (voice().midiDeviceName, "");
    housekeeping();
    EXPECT_EQ (menuTexts(), juce::StringArray ("No Device", "Device B"));
    EXPECT_EQ (menu().getText(), "No Device");
}

TEST_F (VoiceRowRoutingTest, AnotherDeviceChosenWhileTheKeptOneIsAwayReplacesIt)
{
    route ("gone", "Gone Synth");
    makeRow();
    EXPECT_EQ (menu().getText(), "Gone Synth (not connected)");

    choose (2); // Device A
    EXPECT_EQ (voice().midiDeviceID, "dev-a");
    EXPECT_EQ (voice().midiDeviceName, "Device A");

    housekeeping();
    // The item for the missing device is there only while the voice is routed to it, so it
    // disappears once another device is stored.
    EXPECT_EQ (menuTexts(), juce::StringArray ("No Device", "Device A", "Device B"));
    EXPECT_EQ (menu().getText(), "Device A");
}

// Follows one playing voice through unplugging, silence and return, once under the old identifier
// and once under a new one. The engine is not stopped in between, so the row's refresh alone has
// to bring the output back.
TEST_F (VoiceRowRoutingTest, APlayingVoiceFallsSilentWhileItsDeviceIsAwayAndPlaysOnWhenItReturns)
{
    struct Case
    {
        const char* what;
        juce::String returnsAs;
    };
    const Case cases[] = { { "under its identifier", "dev-a" }, { "on another port", "dev-a-2" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both cases use the same rig, so the outputs, the routing and the row are put back before
        // each. The log of sent messages is cleared at the end of the loop.
        rig.devices.setOutputs ({ device ("Device A", "dev-a"), device ("Device B", "dev-b") });
        rig.pool->refreshDevices();
        rig.makeSteady (0);
        route ("dev-a", "Device A");
        makeRow();
        rig.engine->start();
        rig.runFor (1000);
        ASSERT_FALSE (rig.noteOns().empty());

        rig.devices.removeOutput ("dev-a");
        rig.runFor (300); // the pool learns of it at the next refresh
        housekeeping();
        EXPECT_EQ (menu().getText(), "Device A (not connected)");
        EXPECT_FALSE (rig.pool->isDeviceOpen ("dev-a"));

        // Counted after the housekeeping, because until the pool has noticed the loss the engine
        // may still send to the missing output.
        const auto sentBefore = rig.devices.getSent().size();
        // Three ticks of 2000 ms are 24 steps at one step every 250 ms, so a voice that was still
        // sending could not go unnoticed.
        for (int tick = 0; tick < 3; ++tick)
        {
            rig.runFor (2000);
            housekeeping();
        }
        EXPECT_EQ (rig.devices.getSent().size(), sentBefore) << "nothing is sent while the device is away";
        EXPECT_EQ (voice().midiDeviceID, "dev-a");
        EXPECT_EQ (voice().midiDeviceName, "Device A");

        rig.devices.addOutput (c.returnsAs, "Device A");
        housekeeping();
        EXPECT_EQ (menu().getText(), "Device A");
        EXPECT_EQ (voice().midiDeviceID, c.returnsAs);
        EXPECT_EQ (voice().midiDeviceName, "Device A");
        EXPECT_TRUE (rig.pool->isDeviceOpen (c.returnsAs));

        const auto sent = rig.devices.getSent();
        // No time has passed since the device came back, so no step has played: the only new
        // messages are one all-notes-off for each of the 16 channels. The assertion also keeps the
        // indexing below inside the list.
        ASSERT_EQ (sent.size(), sentBefore + 16);
        for (int channel = 1; channel <= 16; ++channel)
        {
            // Channels count from 1 and the list from 0, so channel 1 is the first message after
            // the earlier ones.
            const auto& s = sent[sentBefore + (size_t) channel - 1];
            EXPECT_EQ (s.deviceIdentifier, c.returnsAs);
            EXPECT_TRUE (s.message.isAllNotesOff() && s.message.getChannel() == channel && s.delivered);
        }

        const auto onsBefore = rig.noteOns().size();
        // At 120 BPM a quarter note lasts 500 ms and an eighth 250 ms, so 300 ms contain at least
        // one step.
        rig.runFor (300); // 1/8 at 120 BPM: a step every 250 ms
        const auto ons = rig.noteOns();
        ASSERT_GT (ons.size(), onsBefore);
        EXPECT_EQ (ons[onsBefore].deviceIdentifier, c.returnsAs);
        EXPECT_TRUE (ons[onsBefore].delivered);

        // The synth itself, under whichever identifier, holds no note: the note that sounded when
        // its cable was pulled ended with the all-notes-off of its return.
        rig.engine->stop();
        // A copy of the log in which both identifiers read "dev-a". The note that was cut off
        // began under the old identifier and is ended under the new one, and the ledger has to see
        // them as one synth to match the two. In the first case the renaming changes nothing.
        auto synth = rig.devices.getSent();
        for (auto& s : synth)
            s.deviceIdentifier = s.deviceIdentifier == c.returnsAs ? juce::String ("dev-a") : s.deviceIdentifier;
        const NoteLedger ledger (synth);
        EXPECT_TRUE (ledger.getHungNotes().empty());
        // Without this the next case would find the notes of this one, and its check that the
        // voice had started to play would pass for nothing.
        rig.devices.clearSent();
    }
}

TEST_F (VoiceRowRoutingTest, ASetUpNamingAnAbsentDeviceLoadsKeepsItsRoutingAndSavesItUnchanged)
{
    // juce::var shares its objects by reference, so changing the voice through this pointer
    // changes the document that setState() loads below.
    auto document = rig.engine->getState();
    auto* saved = document["voices"][0].getDynamicObject();
    saved->setProperty ("midiDeviceID", "usb-sub37");
    saved->setProperty ("midiDeviceName", "Moog Sub 37");

    rig.engine->setState (document);
    VoiceListComponent list (host); // built after the load, as the load command rebuilds
    list.setBounds (0, 0, 1700, 600);
    rig.engine->start();

    // Housekeeping as in the fixture, but for the rows of a whole list: one pool refresh, then
    // each row's menu, then the notifications, which would be the moment for an unwanted write to
    // the voice.
    for (int tick = 0; tick < 3; ++tick)
    {
        rig.runFor (2000);
        rig.pool->refreshDevices();
        for (const auto& each : list.getRows())
            each->refreshDeviceMenu();
        ASSERT_TRUE (deliverPostedMessages());
    }

    EXPECT_EQ (VoiceRowParts (*list.getRows()[0]).menu (Part::device).getText(), "Moog Sub 37 (not connected)");
    // The engine has run for 6 seconds by now, so an empty log means the voice was sent nowhere,
    // not even to one of the devices that are present.
    EXPECT_TRUE (rig.devices.getSent().empty());

    const auto resaved = rig.engine->getState()["voices"][0];
    EXPECT_EQ (resaved["midiDeviceID"].toString(), "usb-sub37");
    EXPECT_EQ (resaved["midiDeviceName"].toString(), "Moog Sub 37");
}

TEST_F (VoiceRowRoutingTest, AnIdentifierHandedToAnotherDeviceNeverTakesTheVoice)
{
    // On Linux a port's identifier is handed out again: Synth B at Synth A's old number is not
    // Synth A. The voice waits, silent, and takes Synth A back wherever it returns.
    rig.devices.setOutputs ({ device ("Synth A", "24-0") });
    rig.pool->refreshDevices();
    rig.makeSteady (0, "24-0");
    makeRow();
    rig.engine->start();
    rig.runFor (1000);
    ASSERT_FALSE (rig.noteOns().empty());

    // Same identifier, different name: a lookup by identifier alone would go on playing into the
    // wrong synth.
    rig.devices.setOutputs ({ device ("Synth B", "24-0") });
    housekeeping();
    // Cleared after the refresh, so that the check below covers only what is sent once the row and
    // the pool know about the swap.
    rig.devices.clearSent();
    for (int tick = 0; tick < 3; ++tick)
    {
        rig.runFor (2000);
        housekeeping();
        EXPECT_EQ (menu().getText(), "Synth A (not connected)");
        EXPECT_EQ (voice().midiDeviceID, "24-0");
        EXPECT_EQ (voice().midiDeviceName, "Synth A");
    }
    EXPECT_TRUE (rig.devices.getSent().empty()) << "nothing reaches Synth B";

    rig.devices.setOutputs ({ device ("Synth B", "24-0"), device ("Synth A", "28-0") });
    housekeeping();
    EXPECT_EQ (menu().getText(), "Synth A");
    EXPECT_EQ (voice().midiDeviceID, "28-0");
    rig.runFor (1000);
    // The log was cleared when the devices were swapped, so any note-on found here was played
    // after Synth A came back.
    ASSERT_FALSE (rig.noteOns().empty());
    // Goes through all messages since the swap, not just the notes, so even a single all-notes-off
    // to Synth B would fail.
    for (const auto& s : rig.devices.getSent())
        EXPECT_EQ (s.deviceIdentifier, "28-0");
    EXPECT_EQ (rig.engine->getState()["voices"][0]["midiDeviceID"].toString(), "28-0");
    rig.engine->stop();
}

TEST_F (VoiceRowRoutingTest, OfTwinsTheChosenOneStaysWhenAnEarlierDeviceLeaves)
{
    rig.devices.setOutputs ({ device ("Other", "o"), device ("Twin", "t1"), device ("Twin", "t2") });
    rig.pool->refreshDevices();
    makeRow();
    // Id 4 is the third device, as ids start at 2 behind "No Device".
    choose (4); // the second Twin
    ASSERT_EQ (voice().midiDeviceID, "t2");

    // With the first device gone, t2 moves from id 4 to id 3. Holding on to the id would leave the
    // menu without a matching item, and matching by name alone would choose t1, so the row has to
    // follow the identifier.
    rig.devices.setOutputs ({ device ("Twin", "t1"), device ("Twin", "t2") });
    for (int refresh = 0; refresh < 2; ++refresh)
    {
        housekeeping();
        EXPECT_EQ (voice().midiDeviceID, "t2");
        EXPECT_EQ (menu().getSelectedId(), 3) << "the item of t2, now second in the list";
    }
}

TEST_F (VoiceRowRoutingTest, AnAwayDeviceShowsItsWholeNameInTheWarningColourWhileClosed)
{
    // The 130 px menu cannot hold "Synth A (not connected)": closed, it shows the name alone in
    // red; the list and the tooltip keep the whole text.
    route ("24-0", "Synth A");
    makeRow();
    ASSERT_EQ (menu().getText(), "Synth A (not connected)");
    EXPECT_EQ (menu().getTooltip(), "Synth A (not connected)");
    // The item for a missing device comes last, and the list shows its full text even though the
    // closed menu does not.
    EXPECT_EQ (menuTexts()[menuTexts().size() - 1], "Synth A (not connected)");

    const auto image = WidgetPainting::paintComponent (menu(), KestrineDesign::Palette::panel);
    // A pixel counts as red when its red exceeds its green by more than 40, and below as ordinary
    // text when even its weakest channel is above 190. Greys and the dark panel match neither.
    const auto red = WidgetPainting::inkBounds (image, [] (juce::Colour c) { return c.getRed() > c.getGreen() + 40; });
    const auto white = WidgetPainting::inkBounds (
        image, [] (juce::Colour c) { return juce::jmin (c.getRed(), c.getGreen(), c.getBlue()) > 190; });
    EXPECT_FALSE (red.isEmpty()) << "the name, in the warning colour";
    EXPECT_TRUE (white.isEmpty()) << "no text in the ordinary colour";
    // The menu's own font is used for measuring, so the width is comparable with what was painted.
    // The cast drops the fraction of a pixel, and the extra 2 px leave room for that and for
    // smoothed edges.
    const auto font = menu().getLookAndFeel().getComboBoxFont (menu());
    EXPECT_LE (red.getWidth(), (int) KestrineDesign::getTextWidth (font, "Synth A") + 2) << "the name alone";

    // Back under its name: the ordinary look again.
    rig.devices.setOutputs ({ device ("Synth A", "28-0") });
    // The device is back with another identifier, and this refresh finds it by name. Painting
    // again shows that the red goes away together with the "(not connected)" text.
    housekeeping();
    const auto shown = WidgetPainting::paintComponent (menu(), KestrineDesign::Palette::panel);
    EXPECT_TRUE (WidgetPainting::inkBounds (shown, [] (juce::Colour c) { return c.getRed() > c.getGreen() + 40; }).isEmpty());
    EXPECT_EQ (menu().getText(), "Synth A");
}
