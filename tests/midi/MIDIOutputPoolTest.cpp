#include "midi/MIDIOutputPool.h"

#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace
{
// "out-a 90 3c 64": the device and the message bytes in hex, so failures read like a MIDI log.
std::vector<std::string> wireOf (const std::vector<RecordingMidiDevices::Sent>& sent)
{
    // toHexString puts a space between bytes by default, which gives the form the expected lines
    // use. The delivered flag is not looked at, so a message lost to an unplugged device is listed
    // too.
    std::vector<std::string> lines;
    for (const auto& s : sent)
        lines.push_back (
            (s.deviceIdentifier + " " + juce::String::toHexString (s.message.getRawData(), s.message.getRawDataSize()))
                .toStdString());
    return lines;
}

// Builds the silencing sequence for one device: controller 123 (7b) with value 0 on each channel
// in ascending order. The channel index becomes the low digit of the status byte, so index 10
// gives "ba 7b 00".
std::vector<std::string> allNotesOffLines (const std::string& device)
{
    std::vector<std::string> lines;
    for (int channel = 0; channel < 16; ++channel)
        lines.push_back (device + " b" + juce::String::toHexString (channel).toStdString() + " 7b 00");
    return lines;
}

/** A device list of (name, identifier) pairs, in system order. */
juce::Array<juce::MidiDeviceInfo> listOf (std::initializer_list<std::pair<const char*, const char*>> devices)
{
    juce::Array<juce::MidiDeviceInfo> list;
    for (const auto& [name, identifier] : devices)
        list.add ({ name, identifier });
    return list;
}

// The first list is taken by value and extended as a copy, so the lists a test passes in can be
// used again for a later comparison.
std::vector<std::string> concat (std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}
} // namespace

// GoogleTest finds this overload through the argument's type and uses it to print the triples when
// two sets differ.
static void PrintTo (const SoundingNote& n, std::ostream* os)
{
    *os << "(" << n.deviceIdentifier << ", " << n.channel << ", " << n.note << ")";
}

// Starts each test with two devices that are listed but not open. The refresh in the constructor
// is needed because the pool opens only devices that its own last refresh listed.
class MIDIOutputPoolTest : public ::testing::Test
{
protected:
    MIDIOutputPoolTest()
    {
        devices.addOutput ("out-a", "Synth A");
        devices.addOutput ("out-b", "Synth B");
        pool->refreshDevices();
    }

    std::vector<std::string> sentWire() const { return wireOf (devices.getSent()); }

    // The order of these members matters: devices is built with clock and pool with devices.
    // Destruction runs the other way, so the pool can still send its closing messages to devices
    // that exist.
    ManualClock clock;
    RecordingMidiDevices devices { clock };
    // Held by pointer so that a test can destroy the pool and then read what the destructor sent,
    // or put a new pool in place for each row.
    std::unique_ptr<MIDIOutputPool> pool = std::make_unique<MIDIOutputPool> (devices);
};

TEST_F (MIDIOutputPoolTest, WireBytesBringChannelNoteAndVelocityIntoRange)
{
    // The sounding note is recorded as it went on the wire.
    struct Case
    {
        int channel, note, velocity;
        std::string noteOn, noteOff;
        // Channels count from 1 here but from 0 in the status byte, so channel 5 goes out as 94
        // and channel 16 as 9f.
        int wireChannel, wireNote;
    };
    const Case cases[] = {
        { 1, 60, 100, "90 3c 64", "80 3c 00", 1, 60 },
        { 16, 0, 127, "9f 00 7f", "8f 00 00", 16, 0 },
        { 0, 60, 100, "90 3c 64", "80 3c 00", 1, 60 }, // below channel 1: channel 1
        { -7, 60, 100, "90 3c 64", "80 3c 00", 1, 60 },
        { 17, 60, 100, "9f 3c 64", "8f 3c 00", 16, 60 }, // above channel 16: channel 16
        { 5, 200, 100, "94 48 64", "84 48 00", 5, 72 }, // 200 masked to 7 bits: 72
        { 1, 60, 300, "90 3c 7f", "80 3c 00", 1, 60 }, // velocity capped, not wrapped to 44
        { 1, 60, 0, "90 3c 01", "80 3c 00", 1, 60 }, // never a zero-velocity note-on
    };

    ASSERT_TRUE (pool->openDevice ("out-a"));

    for (const auto& c : cases)
    {
        devices.clearSent();
        pool->sendNoteOn ("out-a", c.channel, c.note, c.velocity);
        EXPECT_EQ (pool->getSoundingNotes(), (std::set<SoundingNote> { { "out-a", c.wireChannel, c.wireNote } }));

        // The note-off gets the caller's raw values and must be brought into range in the same way
        // as the note-on. If 200 did not become 72 here too, the entry for note 72 would stay in
        // the set.
        pool->sendNoteOff ("out-a", c.channel, c.note);
        EXPECT_EQ (sentWire(), (std::vector<std::string> { "out-a " + c.noteOn, "out-a " + c.noteOff }))
            << "channel " << c.channel << " note " << c.note << " velocity " << c.velocity;
        EXPECT_TRUE (pool->getSoundingNotes().empty());
    }
}

// The set keeps no count of note-ons, so the first note-off removes the only entry. The second is
// sent all the same: a note-off goes to an open device whether or not the set still holds its
// note.
TEST_F (MIDIOutputPoolTest, SameNoteFromTwoVoicesIsOneTripleAndBothNoteOffsGoOut)
{
    ASSERT_TRUE (pool->openDevice ("out-a"));

    pool->sendNoteOn ("out-a", 3, 64, 90);
    pool->sendNoteOn ("out-a", 3, 64, 110);
    EXPECT_EQ (pool->getSoundingNotes(), (std::set<SoundingNote> { { "out-a", 3, 64 } }));

    pool->sendNoteOff ("out-a", 3, 64);
    EXPECT_TRUE (pool->getSoundingNotes().empty());
    pool->sendNoteOff ("out-a", 3, 64);

    EXPECT_EQ (sentWire(),
               (std::vector<std::string> { "out-a 92 40 5a", "out-a 92 40 6e", "out-a 82 40 00", "out-a 82 40 00" }));
}

TEST_F (MIDIOutputPoolTest, DeviceNeverOpenedGetsNothingNowNorAtShutdown)
{
    // With one device open, the shutdown below has something to silence, so the missing out-b
    // lines mean that out-b was left out and not that nothing was sent.
    ASSERT_TRUE (pool->openDevice ("out-a"));

    pool->sendNoteOn ("out-b", 1, 60, 100); // listed, never opened
    pool->sendNoteOn ("ghost", 1, 60, 100); // not even listed
    pool->sendNoteOff ("out-b", 1, 60);
    EXPECT_TRUE (sentWire().empty());
    EXPECT_TRUE (pool->getSoundingNotes().empty());
    EXPECT_FALSE (pool->isDeviceOpen ("out-b"));

    // The destructor silences the devices it has open. A note-on that had opened or remembered
    // out-b would show up in what it sends.
    pool.reset();

    EXPECT_EQ (sentWire(), allNotesOffLines ("out-a"));
    EXPECT_EQ (devices.getOpenCount ("out-b"), 0);
}

TEST_F (MIDIOutputPoolTest, ShutdownEndsSoundingNotesInSetOrderThenSilencesEveryChannelThenCloses)
{
    // Opened b first: the all-notes-off still go out in identifier order.
    ASSERT_TRUE (pool->openDevice ("out-b"));
    ASSERT_TRUE (pool->openDevice ("out-a"));

    pool->sendNoteOn ("out-b", 1, 40, 100);
    pool->sendNoteOn ("out-a", 3, 70, 100);
    pool->sendNoteOn ("out-a", 2, 80, 100);
    pool->sendNoteOn ("out-a", 4, 50, 100);
    pool->sendNoteOff ("out-a", 4, 50); // already ended: not ended again
    devices.clearSent();

    pool->allNotesOff();

    // The set orders by device and then by channel, not by pitch: note 80 (50) on channel 2 ends
    // before note 70 (46) on channel 3. Note 50 on channel 4 is missing because it had already
    // ended.
    const std::vector<std::string> noteOffs { "out-a 81 50 00", "out-a 82 46 00", "out-b 80 28 00" };
    const auto silence = concat (allNotesOffLines ("out-a"), allNotesOffLines ("out-b"));
    EXPECT_EQ (sentWire(), concat (noteOffs, silence));
    EXPECT_TRUE (pool->getSoundingNotes().empty());
    // Silencing does not close anything, so the note sent next still goes out without another
    // openDevice.
    EXPECT_TRUE (pool->isDeviceOpen ("out-a") && pool->isDeviceOpen ("out-b"));

    // The destructor does the same (nothing is sounding any more), then closes both devices.
    pool->sendNoteOn ("out-b", 16, 1, 100);
    // Drops the earlier output and the new note-on. Only note 1 on channel 16 is sounding now, so
    // the destructor owes a single note-off, 8f 01 00, ahead of the silencing lines.
    devices.clearSent();
    pool.reset();

    EXPECT_EQ (sentWire(), concat ({ "out-b 8f 01 00" }, silence));
    EXPECT_EQ (devices.getLiveOutputCount ("out-a"), 0);
    EXPECT_EQ (devices.getLiveOutputCount ("out-b"), 0);
}

TEST (MIDIOutputPool, OpenDeviceOpensOnlyListedDevicesAndEachOnce)
{
    struct Case
    {
        const char* what;
        bool refresh;
        // Changes the devices after the pool has taken its list, so the row shows what openDevice
        // does with a list that is out of date.
        std::function<void (RecordingMidiDevices&)> afterRefresh;
        juce::String identifier;
        int attempts;
        bool opened;
        // Counts successful opens only: the row whose two attempts both fail expects 0.
        int opens;
    };
    const auto none = [] (RecordingMidiDevices&) {};
    const Case cases[] = {
        { "listed", true, none, "out-a", 1, true, 1 },
        { "opened twice", true, none, "out-a", 2, true, 1 },
        { "unlisted", true, none, "ghost", 1, false, 0 },
        { "empty identifier", true, none, "", 1, false, 0 },
        { "open fails", true, [] (RecordingMidiDevices& d) { d.setOpenFails ("out-a", true); }, "out-a", 2, false, 0 },
        { "plugged in after the refresh", true, [] (RecordingMidiDevices& d) { d.addOutput ("late", "Late"); }, "late",
          1, false, 0 },
        { "never refreshed", false, none, "out-a", 1, false, 0 },
    };

    // Each row builds its own devices and pool, so open counts start from zero and no row inherits
    // an open device.
    for (const auto& c : cases)
    {
        ManualClock clock;
        RecordingMidiDevices devices { clock };
        devices.addOutput ("out-a", "Synth A");
        MIDIOutputPool pool { devices };

        if (c.refresh)
            pool.refreshDevices();
        c.afterRefresh (devices);

        bool result = false;
        // Only the last answer is kept. For "opened twice" that is the second call, which must
        // report true although the device is not opened again.
        for (int i = 0; i < c.attempts; ++i)
            result = pool.openDevice (c.identifier);

        EXPECT_EQ (result, c.opened) << c.what;
        EXPECT_EQ (pool.isDeviceOpen (c.identifier), c.opened) << c.what;
        EXPECT_EQ (devices.getOpenCount (c.identifier), c.opens) << c.what;
    }
}

TEST_F (MIDIOutputPoolTest, ARoutedDeviceOpensWhereTheDecisionPlaysAndNowhereElse)
{
    // A device that is away must not open whatever is listed under its kept identifier now.
    devices.addOutput ("out-c", "Synth C");
    pool->refreshDevices();
    // The decisions are made from the pool's own list, so what they call listed is also what the
    // pool is able to open.
    const auto listed = pool->getAvailableDevices();

    struct Case
    {
        const char* what;
        juce::String identifier, name;
        juce::String opens; // empty: nothing opens and the slot is -1
    };
    const Case cases[] = {
        { "listed", "out-a", "Synth A", "out-a" },
        { "moved: found under its name elsewhere", "gone", "Synth C", "out-c" },
        { "away, its identifier now another device's", "out-b", "Synth Z", "" },
        { "no device", "", "", "" },
    };

    for (const auto& c : cases)
    {
        const auto decision = DeviceRouting::decide (c.identifier, c.name, listed);
        // A decision that does not play must give -1 and open nothing. One that plays opens the
        // identifier in the decision, which for the moved row is "out-c" and not the kept "gone".
        const int slot = pool->openRouted (decision);

        if (c.opens.isEmpty())
        {
            EXPECT_EQ (slot, -1) << c.what;
            continue;
        }
        EXPECT_TRUE (pool->isDeviceOpen (c.opens)) << c.what;
        EXPECT_EQ (slot, pool->findSlot (c.opens)) << c.what;
        EXPECT_GE (slot, 0) << c.what;
    }
    // Checked after the loop, because no row may have opened it: the row that keeps "out-b" also
    // keeps the name "Synth Z", while the list has Synth B there.
    EXPECT_FALSE (pool->isDeviceOpen ("out-b"));
    EXPECT_EQ (devices.getOpenCount ("out-b"), 0);
}

// A failed open is not remembered as a final answer: the second openDevice tries the device again
// with no refresh in between.
TEST_F (MIDIOutputPoolTest, FailedOpenSucceedsOnceTheDeviceCanBeOpened)
{
    devices.setOpenFails ("out-a", true);
    EXPECT_FALSE (pool->openDevice ("out-a"));

    devices.setOpenFails ("out-a", false);
    EXPECT_TRUE (pool->openDevice ("out-a"));
    EXPECT_EQ (devices.getLiveOutputCount ("out-a"), 1);
}

TEST_F (MIDIOutputPoolTest, RefreshThatNoLongerListsAnOpenDeviceClosesItAndForgetsItsNotes)
{
    ASSERT_TRUE (pool->openDevice ("out-a"));
    ASSERT_TRUE (pool->openDevice ("out-b"));
    pool->sendNoteOn ("out-a", 1, 60, 100);
    pool->sendNoteOn ("out-b", 2, 62, 100);

    // Unplugged: until the next refresh the pool cannot know, and what it sends is lost.
    devices.setOutputs (listOf ({ { "Synth C", "out-c" }, { "Synth B", "out-b" } }));
    devices.clearSent();
    pool->sendNoteOff ("out-a", 1, 60);
    pool->sendNoteOn ("out-a", 1, 61, 100);
    // Both messages are recorded because the pool still takes out-a for open; the first is checked
    // to be marked as not delivered.
    ASSERT_EQ (devices.getSent().size(), 2u);
    EXPECT_FALSE (devices.getSent()[0].delivered);

    pool->refreshDevices();

    juce::StringArray listed;
    for (const auto& d : pool->getAvailableDevices())
        listed.add (d.identifier);
    EXPECT_EQ (listed, juce::StringArray ("out-c", "out-b")); // system order

    EXPECT_FALSE (pool->isDeviceOpen ("out-a"));
    EXPECT_EQ (devices.getLiveOutputCount ("out-a"), 0);
    EXPECT_FALSE (pool->openDevice ("out-a"));
    // Notes of the departed device leave the set without note-offs, including note 61, which was
    // sent after the unplugging. The note on out-b must survive the same refresh.
    EXPECT_EQ (pool->getSoundingNotes(), (std::set<SoundingNote> { { "out-b", 2, 62 } }));

    devices.clearSent();
    pool->sendNoteOn ("out-a", 1, 60, 100);
    pool->sendNoteOff ("out-a", 1, 61);
    EXPECT_TRUE (sentWire().empty());

    pool.reset(); // shutdown silences only what is still there
    EXPECT_EQ (sentWire(), concat ({ "out-b 81 3e 00" }, allNotesOffLines ("out-b")));
}

TEST_F (MIDIOutputPoolTest, ADeviceListedAgainIsReopenedAtThatRefreshAndSilencedOnEveryChannel)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::MidiDeviceInfo> returned;
        std::string reopened;
        // Opens counted since opensBefore. Returning under "out-a" makes two, the first ask and
        // the reopening; "out-a-2" is opened only on the return, so one.
        int opens;
    };
    const Case cases[] = {
        { "under its identifier", listOf ({ { "Synth A", "out-a" }, { "Synth B", "out-b" } }), "out-a", 2 },
        { "on another port", listOf ({ { "Synth B", "out-b" }, { "Synth A", "out-a-2" } }), "out-a-2", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        devices.setOutputs (listOf ({ { "Synth A", "out-a" }, { "Synth B", "out-b" } }));
        // The new pool is built before the old one is destroyed, so the old one's closing messages
        // may be recorded at this point. The clearSent further down keeps them out of the
        // comparison.
        pool = std::make_unique<MIDIOutputPool> (devices);
        pool->refreshDevices();
        // The devices outlive the rows and their counts run on, so each row compares against this
        // value. It has to be read before openDevice for the first open to be included.
        const auto opensBefore = devices.getOpenCount (c.reopened);
        ASSERT_TRUE (pool->openDevice ("out-a"));
        pool->sendNoteOn ("out-a", 3, 64, 100);

        devices.removeOutput ("out-a");
        pool->refreshDevices();
        // A second refresh without the device must not make the pool forget that it was open, or
        // the return would not reopen it.
        pool->refreshDevices(); // still away
        EXPECT_FALSE (pool->isDeviceOpen ("out-a"));

        devices.clearSent();
        devices.setOutputs (c.returned);
        pool->refreshDevices();

        EXPECT_TRUE (pool->isDeviceOpen (juce::String (c.reopened)));
        EXPECT_EQ (devices.getOpenCount (c.reopened) - opensBefore, c.opens);
        // Note 64 never got its note-off, and it left the set together with the device. The
        // silencing on every channel is what ends it, so no separate note-off is expected.
        EXPECT_EQ (sentWire(), allNotesOffLines (c.reopened)); // channels 1 to 16, nothing else
        for (const auto& s : devices.getSent())
            EXPECT_TRUE (s.delivered);
        EXPECT_TRUE (pool->getSoundingNotes().empty());

        devices.clearSent();
        // Neither a second reopening nor a second silencing may follow: the note-on sent next has
        // to be the only line on the wire.
        pool->refreshDevices(); // once only
        pool->sendNoteOn (juce::String (c.reopened), 3, 64, 100);
        EXPECT_EQ (sentWire(), (std::vector<std::string> { c.reopened + " 92 40 64" }));
        EXPECT_TRUE (devices.getSent().back().delivered);
    }
}

TEST_F (MIDIOutputPoolTest, OnlyADepartedOutputIsReopened)
{
    struct Case
    {
        const char* what;
        juce::Array<juce::MidiDeviceInfo> listed; // the first leaves and comes back
        juce::StringArray opened;
        juce::String untouched;
    };
    const Case cases[] = {
        { "never opened", listOf ({ { "Synth A", "out-a" }, { "Synth B", "out-b" } }), { "out-b" }, "out-a" },
        { "a twin of that name that stayed", listOf ({ { "Twin", "t1" }, { "Twin", "t2" } }), { "t1" }, "t2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        devices.setOutputs (c.listed);
        pool = std::make_unique<MIDIOutputPool> (devices);
        pool->refreshDevices();
        for (const auto& identifier : c.opened)
            ASSERT_TRUE (pool->openDevice (identifier));

        devices.clearSent();
        // In the twin row this leaves t2 as the only listed device named "Twin". A search by name
        // alone would take it for the departed t1 and open it.
        devices.removeOutput (c.listed[0].identifier);
        pool->refreshDevices();
        devices.setOutputs (c.listed);
        pool->refreshDevices();

        // The count covers all rows so far, which works because no row opens another row's
        // untouched device.
        EXPECT_EQ (devices.getOpenCount (c.untouched), 0);
        EXPECT_FALSE (pool->isDeviceOpen (c.untouched));
        // The silencing that follows a return must not reach this device either.
        for (const auto& s : devices.getSent())
            EXPECT_NE (s.deviceIdentifier, c.untouched);
    }
}

TEST_F (MIDIOutputPoolTest, AReturnedDeviceThatCannotBeOpenedIsSilencedWhenItFinallyOpens)
{
    struct Case
    {
        const char* what;
        std::function<void (MIDIOutputPool&)> retry;
    };
    const Case cases[] = {
        { "at the next refresh", [] (MIDIOutputPool& p) { p.refreshDevices(); } },
        { "when a voice asks for it", [] (MIDIOutputPool& p) { EXPECT_TRUE (p.openDevice ("out-a")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        devices.setOutputs (listOf ({ { "Synth A", "out-a" } }));
        pool = std::make_unique<MIDIOutputPool> (devices);
        pool->refreshDevices();
        ASSERT_TRUE (pool->openDevice ("out-a"));
        devices.removeOutput ("out-a");
        pool->refreshDevices();

        // The failure is set up before the device is listed again, so the next refresh finds it,
        // tries to open it and is refused.
        devices.setOpenFails ("out-a", true);
        devices.addOutput ("out-a", "Synth A");
        devices.clearSent();
        pool->refreshDevices();
        EXPECT_FALSE (pool->isDeviceOpen ("out-a"));
        EXPECT_TRUE (sentWire().empty());

        devices.setOpenFails ("out-a", false);
        c.retry (*pool);
        EXPECT_TRUE (pool->isDeviceOpen ("out-a"));
        // An ordinary first open sends nothing. Here the device had left while open, so the
        // silencing is still owed and goes out with whichever open succeeds first, the refresh's
        // or the voice's.
        EXPECT_EQ (sentWire(), allNotesOffLines ("out-a"));

        devices.clearSent();
        pool->refreshDevices();
        EXPECT_TRUE (sentWire().empty()) << "silenced once";
    }
}

TEST_F (MIDIOutputPoolTest, SendsFromSeveralThreadsWhileTheListRefreshes)
{
    ASSERT_TRUE (pool->openDevice ("out-a"));
    ASSERT_TRUE (pool->openDevice ("out-b"));
    constexpr int kNotes = 300;

    // Each sender has a device and a channel of its own and follows every note-on with its
    // note-off, so the set must be empty at the end however the threads interleave.
    const auto play = [this] (const juce::String& device, int channel)
    {
        for (int i = 0; i < kNotes; ++i)
        {
            pool->sendNoteOn (device, channel, i % 128, 100);
            pool->sendNoteOff (device, channel, i % 128);
        }
    };

    // The test's own thread is the message thread: it refreshes while the others send.
    std::atomic<bool> done { false };
    std::thread timer ([&] { play ("out-a", 1); });
    std::thread clockInput ([&] { play ("out-b", 2); });
    // Waits for both senders on a third thread, so that this one can keep refreshing until they
    // have finished. The flag is set only after both joins.
    std::thread sendersDone (
        [&]
        {
            timer.join();
            clockInput.join();
            done = true;
        });
    while (! done)
    {
        pool->refreshDevices();
        pool->getAvailableDevices();
        pool->getSoundingNotes();
    }
    sendersDone.join();

    // Two senders with 300 notes each, and a note-on and a note-off per note, make 1200 messages.
    // A lost send would lower the count, and a refresh that silenced an open device would raise
    // it.
    EXPECT_EQ (devices.getSent().size(), (size_t) 4 * kNotes);
    EXPECT_TRUE (pool->getSoundingNotes().empty());
}

TEST_F (MIDIOutputPoolTest, SendsDoNotWaitForASlowDeviceCall)
{
    // Listing and opening talk to the system outside the pool's lock: a send to an open output
    // goes out while the message thread is stuck in a device call, whichever call it is.
    const std::pair<const char*, std::function<void()>> calls[] = {
        { "listing", [this] { pool->refreshDevices(); } },
        { "opening", [this] { pool->openDevice ("out-b"); } },
    };

    for (const auto& [what, call] : calls)
    {
        SCOPED_TRACE (what);
        pool = std::make_unique<MIDIOutputPool> (devices);
        pool->refreshDevices();
        ASSERT_TRUE (pool->openDevice ("out-a"));
        devices.clearSent();

        // Inside the device call, on the message thread: a send from another thread must not wait.
        bool sentMeanwhile = false;
        bool checked = false;
        // The hook runs inside the device call, while that call has not yet returned to the pool.
        // A send that completes from here therefore did not need anything the pool holds during
        // the call.
        devices.setDeviceCallHook (
            [&]
            {
                // Only the first device call sends. Later ones, such as the openDevice after
                // call(), would otherwise put more note-ons on the wire than the one expected.
                if (std::exchange (checked, true))
                    return;
                // launch::async puts the send on another thread; a deferred one would run on this
                // thread, inside the device call.
                auto send = std::async (std::launch::async, [this] { pool->sendNoteOn ("out-a", 1, 60, 100); });
                sentMeanwhile = send.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
                send.wait();
            });

        call();
        // Listing leaves out-b closed, so it is opened here and both rows end in the same state.
        if (! pool->isDeviceOpen ("out-b"))
            pool->openDevice ("out-b");
        // The hook refers to locals of this row, so it is removed before they go out of scope and
        // before the next row makes device calls.
        devices.setDeviceCallHook (nullptr);

        EXPECT_TRUE (checked) << "no device call was made";
        EXPECT_TRUE (sentMeanwhile) << "the send waited for a device call";
        EXPECT_TRUE (pool->isDeviceOpen ("out-b"));
        EXPECT_EQ (sentWire(), (std::vector<std::string> { "out-a 90 3c 64" }));
    }
}

TEST (MIDIOutputPool, AskedForDevicesOpenAtTheRefreshThatListsThem)
{
    // Refusing to open: each refresh tries again, and opens it once.
    struct Case
    {
        const char* what;
        std::function<void (RecordingMidiDevices&)> before, fix;
        juce::String identifier;
    };
    const Case cases[] = {
        { "failed to open", [] (RecordingMidiDevices& d) { d.setOpenFails ("out-b", true); },
          [] (RecordingMidiDevices& d) { d.setOpenFails ("out-b", false); }, "out-b" },
    };

    for (const auto& c : cases)
    {
        ManualClock clock;
        RecordingMidiDevices devices { clock };
        devices.addOutput ("out-b", "Synth B");
        MIDIOutputPool pool { devices };
        pool.refreshDevices();
        c.before (devices);

        EXPECT_FALSE (pool.openDevice (c.identifier)) << c.what;
        // A listed device that refuses to open still takes a slot, unlike an identifier that is
        // not listed. The slot is how later refreshes know to try again.
        const int slot = pool.findSlot (c.identifier);
        EXPECT_GE (slot, 0) << c.what << ": the identifier is remembered";
        // While the device is closed, its slot gives a reference that is not valid, so a caller
        // has to ask again after the device opens.
        EXPECT_FALSE (pool.getOutput (slot).isValid()) << c.what;

        pool.refreshDevices(); // not fixed yet: still closed
        EXPECT_FALSE (pool.isDeviceOpen (c.identifier)) << c.what;

        c.fix (devices);
        pool.refreshDevices();
        // The second refresh finds the device already open; the count of 1 below shows that it is
        // left alone.
        pool.refreshDevices();
        EXPECT_TRUE (pool.isDeviceOpen (c.identifier)) << c.what;
        EXPECT_EQ (devices.getOpenCount (c.identifier), 1) << c.what;
        EXPECT_EQ (pool.findSlot (c.identifier), slot) << c.what << ": a slot keeps its identifier";
        EXPECT_TRUE (pool.sendNoteOn (pool.getOutput (slot), 1, 60, 100)) << c.what;
    }
}

TEST (MIDIOutputPool, IdentifiersThatAreNotListedTakeNoSlot)
{
    // Set-ups naming absent devices must not use up the table: a listed device still opens after
    // more unlisted identifiers than there are slots were asked for, and one that is listed later
    // opens at the first ask after that.
    ManualClock clock;
    RecordingMidiDevices devices { clock };
    devices.addOutput ("out-b", "Synth B");
    MIDIOutputPool pool { devices };
    pool.refreshDevices();

    // Runs to kMaxSlots inclusive, one ask more than the table has slots. If each ask took a slot,
    // the listed device would find none left.
    for (int i = 0; i <= MIDIOutputPool::kMaxSlots; ++i)
    {
        const auto absent = "absent-" + juce::String (i);
        EXPECT_FALSE (pool.openDevice (absent));
        EXPECT_EQ (pool.findSlot (absent), -1);
    }

    EXPECT_TRUE (pool.openDevice ("out-b"));

    devices.addOutput ("late", "Late");
    // This refused ask must not stand in the way of the one after the refresh.
    EXPECT_FALSE (pool.openDevice ("late")) << "not listed before the refresh";
    pool.refreshDevices();
    EXPECT_TRUE (pool.openDevice ("late"));
    EXPECT_EQ (devices.getOpenCount ("late"), 1);
}

TEST_F (MIDIOutputPoolTest, AReferenceNamesOneGenerationOfOneSlot)
{
    ASSERT_TRUE (pool->openDevice ("out-a"));
    const auto ref = pool->getOutput (pool->findSlot ("out-a"));
    ASSERT_TRUE (ref.isValid());

    // Only one device is open, so these are the ways a reference can miss it: the wrong
    // generation, the wrong slot, or an index on either side of the table.
    const OutputRef cases[] = {
        {},                                   // no output
        { ref.slot, ref.generation + 1 },     // a generation the slot does not have
        { ref.slot + 1, ref.generation },     // a slot nobody took
        { MIDIOutputPool::kMaxSlots, 1 },     // outside the table
        { -5, 1 },
    };
    // A reference that does not match is refused through the return value, and its note must not
    // be recorded as sounding.
    for (const auto& c : cases)
    {
        EXPECT_FALSE (pool->sendNoteOn (c, 1, 60, 100)) << c.slot << "/" << c.generation;
        EXPECT_FALSE (pool->sendNoteOff (c, 1, 60)) << c.slot << "/" << c.generation;
    }
    EXPECT_TRUE (sentWire().empty());
    EXPECT_TRUE (pool->getSoundingNotes().empty());

    // On the wire the same note: one entry, whatever values the caller spelled it with.
    EXPECT_TRUE (pool->sendNoteOn (ref, 0, 60 + 128, 100));
    EXPECT_TRUE (pool->sendNoteOff (ref, -3, 60));
    EXPECT_TRUE (pool->getSoundingNotes().empty());
}

TEST (MIDIOutputPool, TheTableHoldsSixtyFourDevices)
{
    ManualClock clock;
    RecordingMidiDevices devices { clock };
    // Lists one device more than there are slots. They all share the name "Synth", so only the
    // identifiers tell them apart.
    for (int i = 0; i <= MIDIOutputPool::kMaxSlots; ++i)
        devices.addOutput ("out-" + juce::String (i), "Synth");
    MIDIOutputPool pool { devices };
    pool.refreshDevices();

    for (int i = 0; i < MIDIOutputPool::kMaxSlots; ++i)
        EXPECT_TRUE (pool.openDevice ("out-" + juce::String (i))) << i;

    const auto last = "out-" + juce::String (MIDIOutputPool::kMaxSlots);
    // This device is listed and set to open normally, so the full table is the only reason for the
    // refusal. It must be refused before the system is asked to open it.
    EXPECT_FALSE (pool.openDevice (last));
    EXPECT_EQ (pool.findSlot (last), -1);
    EXPECT_EQ (devices.getOpenCount (last), 0);
}
