/*
 * Checks how chosen clock outputs are matched to the listed devices, which of them then give
 * clock, how offsets and the number of outputs are limited, and when the host is told. Each case
 * or test builds its own rig, in which a fake device list feeds the pool and the routing applies
 * its settings to the clock outputs. A test changes the list or the settings, then compares what
 * the routing remembers with what the outputs really do. Nothing is played, so the manual clock is
 * never moved.
 */
#include "sync/ClockOutputRouting.h"

#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
/** The engine's side, as the routing sees it: its lock, its tempo, and how often it was told. */
struct RecordingHost final : ClockOutputRouting::Host
{
    const OwnedCriticalSection& getClockOutputsLock() const noexcept override { return lock; }
    float getEffectiveTempo() const override { return 120.0f; }
    void clockOutputsChanged() override { ++changes; }

    // The routing reaches this lock through the host and the clock outputs get it directly, so
    // both sides guard their state with the same one.
    OwnedCriticalSection lock;
    int changes = 0;
};

/** Two listed devices, "dev-a" (Device A) and "dev-b" (Device B), and the routing over them. */
struct RoutingRig
{
    RoutingRig()
    {
        devices.addOutput ("dev-a", "Device A");
        devices.addOutput ("dev-b", "Device B");
        pool.refreshDevices();
    }

    /** The system's list changed: the pool lists it anew, then the routing routes anew. */
    void refresh()
    {
        pool.refreshDevices();
        routing.refreshClockOutputs();
    }

    // Asks the outputs rather than the routing, so it shows whether a choice really took effect.
    // An identifier that is not listed has to come out as false, as dev-c does in the cases that
    // never add it.
    bool givesClock (const juce::String& identifier) const { return outputs.isEnabled (pool.findSlot (identifier)); }

    /** The chosen outputs as "identifier/name/offset, connected or away" lines. */
    std::vector<std::string> chosen() const
    {
        std::vector<std::string> lines;
        // The position in this list is also the index isClockOutputConnected expects, so the
        // settings and their connected state are read in the same order.
        const auto settings = routing.getClockOutputs();
        for (size_t i = 0; i < settings.size(); ++i)
            lines.push_back ((settings[i].deviceID + "/" + settings[i].deviceName + "/"
                              + juce::String (settings[i].offsetMs, 1)
                              + (routing.isClockOutputConnected ((int) i) ? " connected" : " away"))
                                 .toStdString());
        return lines;
    }

    // The order of these members matters: each is built from ones declared above it, and they are
    // destroyed in reverse. The host must come before the outputs, which are given its lock.
    ManualClock clock;
    RecordingMidiDevices devices { clock };
    MIDIOutputPool pool { devices };
    RecordingHost host;
    ClockOutputs outputs { pool, host.lock };
    ClockOutputRouting routing { host, pool, outputs, clock };
};
} // namespace

TEST (ClockOutputRouting, RoutesEachChosenDeviceToItsSlotAndKeepsTheAwayOnes)
{
    struct Case
    {
        const char* what;
        std::function<void (RoutingRig&)> act;
        // Holds away outputs as well as connected ones, in the order they are kept, whereas
        // givingClock names only devices that must be enabled. A case with an away output
        // therefore differs between the two.
        std::vector<std::string> chosen;
        std::vector<juce::String> givingClock; // of dev-a, dev-b, dev-c
    };
    const Case cases[] = {
        { "enabled",
          [] (RoutingRig& r) { r.routing.setClockOutput ("dev-a", "Device A", true, -4.0f); },
          { "dev-a/Device A/-4.0 connected" },
          { "dev-a" } },
        { "enabled, then disabled",
          [] (RoutingRig& r)
          {
              r.routing.setClockOutput ("dev-a", "Device A", true, 0.0f);
              r.routing.setClockOutput ("dev-b", "Device B", true, 0.0f);
              r.routing.setClockOutput ("dev-a", "Device A", false, 0.0f);
          },
          { "dev-b/Device B/0.0 connected" },
          { "dev-b" } },
        { "disabling a device never chosen changes nothing",
          [] (RoutingRig& r) { r.routing.setClockOutput ("dev-b", "Device B", false, 0.0f); },
          {},
          {} },
        { "the same identifier again takes only the new offset",
          [] (RoutingRig& r)
          {
              r.routing.setClockOutput ("dev-a", "Device A", true, -10.0f);
              r.routing.setClockOutput ("dev-a", "Device A", true, 20.0f);
          },
          { "dev-a/Device A/20.0 connected" },
          { "dev-a" } },
        { "the same name found elsewhere is the same output",
          [] (RoutingRig& r)
          {
              r.routing.setClockOutput ("dev-a", "Device A", true, 5.0f);
              r.devices.removeOutput ("dev-a");
              r.devices.addOutput ("dev-c", "Device A");
              // Only the pool is refreshed, not the routing, so it is the setClockOutput call
              // below that has to recognise the old entry by its name. It must change dev-a to
              // dev-c in that entry instead of adding a second one.
              r.pool.refreshDevices();
              r.routing.setClockOutput ("dev-c", "Device A", true, 7.0f);
          },
          { "dev-c/Device A/7.0 connected" },
          { "dev-c" } },
        { "offsets are limited, and not a number is 0",
          [] (RoutingRig& r)
          {
              // Below the lower limit, so -80 is kept as -50. The NaN on the next line has to
              // become 0 before it can reach any timing sum.
              r.routing.setClockOutput ("dev-a", "Device A", true, -80.0f);
              r.routing.setClockOutput ("dev-b", "Device B", true, std::nanf (""));
          },
          { "dev-a/Device A/-50.0 connected", "dev-b/Device B/0.0 connected" },
          { "dev-a", "dev-b" } },
        { "no identifier: nothing chosen",
          [] (RoutingRig& r) { r.routing.setClockOutput ("", "Device A", true, 0.0f); },
          {},
          {} },
        { "an away device stays chosen, and gets clock when it is listed again",
          [] (RoutingRig& r)
          {
              r.routing.setClockOutput ("dev-a", "Device A", true, 0.0f);
              r.devices.removeOutput ("dev-a");
              r.refresh();
              // A failed ASSERT here leaves only this lambda, so the checks in the test's loop
              // still run for the case.
              ASSERT_EQ (r.chosen(), (std::vector<std::string> { "dev-a/Device A/0.0 away" }));
              ASSERT_FALSE (r.givesClock ("dev-a"));
              r.devices.addOutput ("dev-a", "Device A");
              r.refresh();
          },
          { "dev-a/Device A/0.0 connected" },
          { "dev-a" } },
        { "chosen while away, routed when listed (under another identifier, which it keeps)",
          [] (RoutingRig& r)
          {
              // No listed device has this identifier or name yet, so the entry waits as away. The
              // refresh then finds "Device X" under dev-c and the entry takes over that
              // identifier.
              r.routing.setClockOutput ("dev-x", "Device X", true, 0.0f);
              r.devices.addOutput ("dev-c", "Device X");
              r.refresh();
          },
          { "dev-c/Device X/0.0 connected" },
          { "dev-c" } },
        { "another device at its identifier is not it",
          [] (RoutingRig& r)
          {
              // dev-b is listed, but as "Device B". An identifier alone is not enough for a match
              // when the names differ, so the entry stays away and dev-b gets no clock.
              r.routing.setClockOutput ("dev-b", "Device Z", true, 0.0f);
              r.refresh();
          },
          { "dev-b/Device Z/0.0 away" },
          {} },
        { "two kept devices naming one listed device: the first keeps it",
          [] (RoutingRig& r)
          {
              // Both entries match the one new device by name, and both end up holding dev-c as
              // their identifier. Only the first is connected, so one slot is never driven by two
              // entries with different offsets.
              r.routing.load ({ { "old-1", "Device C", 1.0f }, { "old-2", "Device C", 2.0f } }, true);
              r.devices.addOutput ("dev-c", "Device C");
              r.refresh();
          },
          { "dev-c/Device C/1.0 connected", "dev-c/Device C/2.0 away" },
          { "dev-c" } },
        { "a load replaces every chosen output",
          [] (RoutingRig& r)
          {
              r.routing.setClockOutput ("dev-a", "Device A", true, 0.0f);
              r.routing.load ({ { "dev-b", "Device B", -3.0f } }, false);
          },
          { "dev-b/Device B/-3.0 connected" },
          { "dev-b" } },
    };

    for (const auto& c : cases)
    {
        RoutingRig rig;
        c.act (rig);
        EXPECT_EQ (rig.chosen(), c.chosen) << c.what;

        // All three devices are checked in each case, so clock reaching a device that was not
        // chosen fails as surely as clock missing from one that was.
        for (const juce::String device : { "dev-a", "dev-b", "dev-c" })
        {
            const bool expected = std::find (c.givingClock.begin(), c.givingClock.end(), device) != c.givingClock.end();
            EXPECT_EQ (rig.givesClock (device), expected) << c.what << ": " << device;
        }
        // Away outputs do not count here: with only "Device Z" chosen and away, the list has one
        // entry but the answer must be false.
        EXPECT_EQ (rig.routing.anyGetsClock(), ! c.givingClock.empty()) << c.what;
    }
}

TEST (ClockOutputRouting, ANewOffsetMovesTheLaneAndEveryChangeIsTold)
{
    RoutingRig rig;
    rig.routing.setClockOutput ("dev-a", "Device A", true, -10.0f);
    // A negative offset sends clock ahead of the beat, so the start is put off by that amount: an
    // offset of -10 adds 10 ms to the lead. A positive one adds nothing, which leaves the bare
    // lead after the change to 20.
    EXPECT_DOUBLE_EQ (rig.outputs.startDelayMs(), ClockOutputs::kStartLeadMs + 10.0);
    rig.routing.setClockOutput ("dev-a", "Device A", true, 20.0f);
    EXPECT_DOUBLE_EQ (rig.outputs.startDelayMs(), ClockOutputs::kStartLeadMs) << "the lane took the new offset";

    rig.routing.setClockWhileStopped (false);
    EXPECT_FALSE (rig.routing.isClockWhileStopped());
    EXPECT_FALSE (rig.outputs.isWhileStopped());
    rig.routing.load ({}, true);
    EXPECT_TRUE (rig.routing.isClockWhileStopped());
    // One for each call so far: two setClockOutput, one setClockWhileStopped and one load.
    EXPECT_EQ (rig.host.changes, 4);

    // Nothing chosen: a refresh has nothing to route and no reason to wake the timer thread.
    rig.refresh();
    EXPECT_EQ (rig.host.changes, 4);
}

TEST (ClockOutputRouting, HoldsAtMostSixtyFourOutputs)
{
    RoutingRig rig;
    // Runs one past the cap on purpose: with 64 allowed, i goes from 0 to 64 and the 65th output,
    // "away-64", must be refused. The last one kept is then "away-63".
    for (int i = 0; i <= ClockOutputRouting::kMaxClockOutputs; ++i)
        rig.routing.setClockOutput ("away-" + juce::String (i), "Away " + juce::String (i), true, 0.0f);

    const auto chosen = rig.routing.getClockOutputs();
    ASSERT_EQ ((int) chosen.size(), ClockOutputRouting::kMaxClockOutputs);
    EXPECT_EQ (chosen.back().deviceID, "away-" + juce::String (ClockOutputRouting::kMaxClockOutputs - 1));

    // Changing one already chosen still works at the cap; a load keeps the first 64 too.
    rig.routing.setClockOutput ("away-3", "Away 3", true, 9.0f);
    // Index 3 still holds "away-3" because outputs keep the order in which they were chosen, and
    // changing one leaves it in its place.
    EXPECT_EQ (rig.routing.getClockOutputs()[3].offsetMs, 9.0f);

    std::vector<ClockOutputSetting> many;
    // Seventy entries with different identifiers but the same name. Loading does not merge them by
    // name, so the cap is what brings the count down to 64.
    for (int i = 0; i < ClockOutputRouting::kMaxClockOutputs + 6; ++i)
        many.push_back ({ "many-" + juce::String (i), "Many", 0.0f });
    rig.routing.load (many, true);
    EXPECT_EQ ((int) rig.routing.getClockOutputs().size(), ClockOutputRouting::kMaxClockOutputs);
}
