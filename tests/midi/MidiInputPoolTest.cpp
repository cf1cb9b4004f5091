// The input pool: each input opened once for every listener, held slots reopened when their
// device returns (by name under a new identifier), and nothing delivered once a slot is given back.
#include "midi/MidiInputPool.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Heard
{
    int slot;
    int note;
    double nowMs;
};

// The tests read heard straight after feedInput without waiting, so a message has to reach the
// listeners during that call.
class RecordingListener final : public MidiInputListener
{
public:
    void handleInputMessage (int slot, const juce::MidiMessage& message, double nowMs) noexcept override
    {
        heard.push_back ({ slot, message.getNoteNumber(), nowMs });
    }

    std::vector<Heard> heard;
};

struct PoolRig
{
    PoolRig()
    {
        devices.addInput ("in-1", "Keys");
        devices.addInput ("in-2", "Pads");
        pool.refreshDevices();
        pool.addListener (&first);
        pool.addListener (&second);
    }

    static juce::MidiMessage key (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }

    // The clock comes first because both devices and pool are built with it. Setting it in a test
    // sets the time that listeners receive.
    ManualClock clock;
    RecordingMidiDevices devices { clock };
    MidiInputPool pool { devices, clock };
    RecordingListener first, second;
};
} // namespace

TEST (MidiInputPool, OneInputIsOpenedOnceAndHeardByEveryListener)
{
    PoolRig rig;
    const int slot = rig.pool.acquire ("in-1", "Keys");
    ASSERT_GE (slot, 0);
    // A second acquire gives the same slot and adds a hold, so two releases are needed before the
    // input closes. The identifier alone or the name alone also finds the slot.
    EXPECT_EQ (rig.pool.acquire ("in-1", "Keys"), slot);
    EXPECT_EQ (rig.pool.findSlot ("in-1", {}), slot);
    EXPECT_EQ (rig.pool.findSlot ({}, "Keys"), slot);
    EXPECT_EQ (rig.pool.getSlotInput (slot).name, "Keys");
    EXPECT_EQ (rig.devices.getOpenCount ("in-1"), 1);

    rig.clock.setMs (125.0);
    ASSERT_TRUE (rig.devices.feedInput ("in-1", PoolRig::key (64)));

    for (const auto* listener : { &rig.first, &rig.second })
    {
        ASSERT_EQ (listener->heard.size(), 1u);
        EXPECT_EQ (listener->heard[0].slot, slot);
        EXPECT_EQ (listener->heard[0].note, 64);
        // The time is the pool's clock at delivery; nothing in the test puts 125 into the message
        // itself.
        EXPECT_DOUBLE_EQ (listener->heard[0].nowMs, 125.0);
    }

    // One hold given back keeps it open for the other; the last one closes it.
    rig.pool.release (slot);
    EXPECT_TRUE (rig.pool.isOpen (slot));
    EXPECT_TRUE (rig.devices.feedInput ("in-1", PoolRig::key (65)));
    rig.pool.release (slot);
    EXPECT_FALSE (rig.pool.isOpen (slot));
    EXPECT_FALSE (rig.devices.feedInput ("in-1", PoolRig::key (66)));
    // Once the last hold is gone, the slot no longer answers to its identifier or name, although
    // the device is still listed.
    EXPECT_EQ (rig.pool.findSlot ("in-1", "Keys"), -1);

    // A removed listener hears nothing more.
    const int again = rig.pool.acquire ("in-2", "Pads");
    rig.pool.removeListener (&rig.first);
    ASSERT_TRUE (rig.devices.feedInput ("in-2", PoolRig::key (67)));
    // The first listener keeps its two notes, 64 and 65. The second also hears 67, which makes
    // three; 66 reached neither, since the input was closed.
    EXPECT_EQ (rig.first.heard.size(), 2u);
    ASSERT_EQ (rig.second.heard.size(), 3u);
    EXPECT_EQ (rig.second.heard.back().slot, again);
}

TEST (MidiInputPool, AHeldInputThatLeavesIsReopenedWhenItReturnsEvenUnderANewIdentifier)
{
    PoolRig rig;
    const int slot = rig.pool.acquire ("in-1", "Keys");
    ASSERT_TRUE (rig.pool.isOpen (slot));

    rig.devices.removeInput ("in-1");
    rig.pool.refreshDevices();
    // The slot is closed but still held, and that hold is what makes a later refresh look for the
    // device again.
    EXPECT_FALSE (rig.pool.isOpen (slot));

    // Plugged into another port: listed under a new identifier, with its name.
    rig.devices.addInput ("in-9", "Keys");
    rig.pool.refreshDevices();
    ASSERT_TRUE (rig.pool.isOpen (slot));
    // The slot takes over the new identifier and keeps its number, so listeners go on seeing the
    // slot they know.
    EXPECT_EQ (rig.pool.getSlotInput (slot).identifier, "in-9");
    EXPECT_EQ (rig.devices.getOpenCount ("in-9"), 1);
    ASSERT_TRUE (rig.devices.feedInput ("in-9", PoolRig::key (70)));
    ASSERT_EQ (rig.first.heard.size(), 1u);
    EXPECT_EQ (rig.first.heard[0].slot, slot);

    // A refresh that changes nothing opens nothing again.
    rig.pool.refreshDevices();
    EXPECT_EQ (rig.devices.getOpenCount ("in-9"), 1);
}

TEST (MidiInputPool, AnAbsentInputWaitsInItsSlotAndAFailedOpenIsTriedAgain)
{
    PoolRig rig;
    const int absent = rig.pool.acquire ("in-5", "Later");
    // Unlike the output pool, this one gives a slot to a device that is not listed, and the slot
    // waits for it.
    ASSERT_GE (absent, 0);
    EXPECT_FALSE (rig.pool.isOpen (absent));

    // Set before the device is listed, so that the first refresh to find it also fails to open it.
    // The next one must try again without a new acquire.
    rig.devices.setOpenFails ("in-5", true);
    rig.devices.addInput ("in-5", "Later");
    rig.pool.refreshDevices();
    EXPECT_FALSE (rig.pool.isOpen (absent));

    rig.devices.setOpenFails ("in-5", false);
    rig.pool.refreshDevices();
    EXPECT_TRUE (rig.pool.isOpen (absent));
    EXPECT_TRUE (rig.devices.feedInput ("in-5", PoolRig::key (60)));
}

TEST (MidiInputPool, AFullTableRefusesMoreInputs)
{
    PoolRig rig;
    // None of these inputs is listed, yet each takes a slot until the table is full.
    for (int i = 0; i < MidiInputPool::kMaxSlots; ++i)
        ASSERT_GE (rig.pool.acquire ("x-" + juce::String (i), "X " + juce::String (i)), 0);

    // This input is listed, so only the lack of a slot can refuse it.
    EXPECT_EQ (rig.pool.acquire ("in-1", "Keys"), -1);
}
