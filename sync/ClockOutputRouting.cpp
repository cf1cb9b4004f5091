/*
 * Keeps the list of clock outputs the user chose and ties each entry to a slot of the device pool,
 * or to -1 while it has none. The settings and the slots are parallel lists, so an entry is added
 * to or erased from both together. The lists belong to the message thread, while the outputs
 * themselves are reached under the host's lock. Changes end in changed(), which updates the active
 * flag and tells the host.
 */
#include "sync/ClockOutputRouting.h"

#include "midi/DeviceRouting.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

ClockOutputRouting::ClockOutputRouting (Host& h, MIDIOutputPool& p, ClockOutputs& o, const Clock& c)
    : host (h), pool (p), outputs (o), clock (c)
{
}

void ClockOutputRouting::setClockOutput (const juce::String& identifier, const juce::String& name, bool enabled,
                                         float offsetMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int index = find (identifier, name);

    if (! enabled)
    {
        if (index < 0)
            return;

        {
            // Comes before the erasing below, which drops the only record of the slot to switch
            // off.
            const OwnedCriticalSection::ScopedLockType sl (host.getClockOutputsLock());
            outputs.disable (slots[(size_t) index], clock.nowMs());
        }
        settings.erase (settings.begin() + index);
        slots.erase (slots.begin() + index);
        changed();
        return;
    }

    // NaN is caught first because clamping would let it through; an infinite offset ends at the
    // nearer limit.
    const float offset =
        std::isnan (offsetMs) ? 0.0f : std::clamp (offsetMs, ClockOutputs::kMinOffsetMs, ClockOutputs::kMaxOffsetMs);

    if (index >= 0)
    {
        // Only the setting is replaced here: route() still needs the old slot to switch it off if
        // the device changed.
        settings[(size_t) index] = { identifier, name, offset };
        route (index);
    }
    else if ((int) settings.size() < kMaxClockOutputs && identifier.isNotEmpty())
    {
        // The -1 keeps both lists equally long before route() indexes them, and tells it that no
        // earlier slot is in use.
        settings.push_back ({ identifier, name, offset });
        slots.push_back (-1);
        route ((int) settings.size() - 1);
    }

    changed();
}

std::vector<ClockOutputSetting> ClockOutputRouting::getClockOutputs() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return settings;
}

bool ClockOutputRouting::isClockOutputConnected (int index) const
{
    // An entry can be in the list and still not be connected: its slot is -1 until routing finds
    // one.
    JUCE_ASSERT_MESSAGE_THREAD
    return index >= 0 && index < (int) slots.size() && slots[(size_t) index] >= 0;
}

double ClockOutputRouting::getSendDelayAt (int index, double sendMs) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isClockOutputConnected (index))
        return 0.0;

    const OwnedCriticalSection::ScopedLockType sl (host.getClockOutputsLock());
    return outputs.sendDelayAt (slots[(size_t) index], sendMs);
}

void ClockOutputRouting::setClockWhileStopped (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const OwnedCriticalSection::ScopedLockType sl (host.getClockOutputsLock());
        outputs.setWhileStopped (on, clock.nowMs());
    }
    changed();
}

bool ClockOutputRouting::isClockWhileStopped() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const OwnedCriticalSection::ScopedLockType sl (host.getClockOutputsLock());
    return outputs.isWhileStopped();
}

void ClockOutputRouting::refreshClockOutputs()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (settings.empty())
        return; // nothing to route, and no reason to wake the timer thread

    // An entry left without a slot stays in the settings, so a later refresh tries it again.
    for (int i = 0; i < (int) settings.size(); ++i)
        route (i);

    changed();
}

void ClockOutputRouting::load (const std::vector<ClockOutputSetting>& loaded, bool whileStopped)
{
    // The old slots are switched off while the list still names them, in one hold of the lock with
    // the new stopped setting.
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const OwnedCriticalSection::ScopedLockType sl (host.getClockOutputsLock());
        for (int slot : slots)
            outputs.disable (slot, clock.nowMs());
        outputs.setWhileStopped (whileStopped, clock.nowMs());
    }

    // Entries beyond the limit are dropped from the end.
    settings.assign (loaded.begin(), loaded.begin() + std::min ((int) loaded.size(), kMaxClockOutputs));
    // With every slot at -1, route() sees only the entries routed before it in this pass, so of
    // two that name one device the earlier gets it.
    slots.assign (settings.size(), -1);

    for (int i = 0; i < (int) settings.size(); ++i)
        route (i);

    changed();
}

void ClockOutputRouting::route (int index)
{
    auto& setting = settings[(size_t) index];
    const auto decision = DeviceRouting::decide (setting.deviceID, setting.deviceName, pool.getAvailableDevices());

    // Found again under its name elsewhere: it keeps the new identifier, which the next save writes.
    if (decision.kind == DeviceRouting::Kind::moved)
        setting.deviceID = decision.identifier;

    int slot = pool.openRouted (decision);

    // Two kept devices that now name one listed device: the first keeps it.
    for (int i = 0; i < (int) slots.size(); ++i)
        if (i != index && slot >= 0 && slots[(size_t) i] == slot)
            slot = -1;

    // Taken only now, so the device lookup and the pool's opening are done without holding up the
    // threads that share the lock.
    const OwnedCriticalSection::ScopedLockType sl (host.getClockOutputsLock());
    const double now = clock.nowMs();
    const int previous = slots[(size_t) index];

    // Re-routed to another slot: nothing more goes to the old one, and the new one joins with the
    // next pulse.
    if (previous != slot)
        outputs.disable (previous, now);

    // Reached with an unchanged slot too, which is how a new offset gets to an output already
    // routed.
    outputs.enable (slot, setting.offsetMs, now, host.getEffectiveTempo());
    slots[(size_t) index] = slot;
}

int ClockOutputRouting::find (const juce::String& identifier, const juce::String& name) const
{
    return ClockOutputSetting::find (settings, identifier, name);
}

void ClockOutputRouting::changed()
{
    {
        // The inner scope releases the lock before the host is called.
        const OwnedCriticalSection::ScopedLockType sl (host.getClockOutputsLock());
        active = outputs.anyEnabled();
    }
    host.clockOutputsChanged();
}
