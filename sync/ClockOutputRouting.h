#pragma once

#include "base/Clock.h"
#include "base/ThreadCheck.h"
#include "midi/MIDIOutputPool.h"
#include "sync/ClockOutputSetting.h"
#include "sync/ClockOutputs.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** The outputs chosen to get Zendrel's MIDI clock, as the set-up keeps them, and their routing to
    the pool's slots. Each is known by its device's name, as a voice is: DeviceRouting decides from
    the pool's list which listed device it is (a device found under a new identifier keeps it; one
    away stays chosen, gets nothing, and is routed again when a refresh lists it), the pool opens
    that device, and the ClockOutputs lane of its slot gives it clock with its offset.

    Threads: message thread only (asserted). The device calls happen outside any lock; the
    ClockOutputs it changes are guarded by the host's lock (the engine lock), taken only around
    those changes.
*/
class ClockOutputRouting final
{
public:
    /** Most outputs that can get clock; later ones (also a set-up's) are ignored. */
    static constexpr int kMaxClockOutputs = 64;

    /** What the routing needs from the engine it works for. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The lock that guards the ClockOutputs (the engine lock). */
        virtual const OwnedCriticalSection& getClockOutputsLock() const noexcept = 0;

        /** The tempo the clock runs at now (BPM); called with that lock held. */
        virtual float getEffectiveTempo() const = 0;

        /** The clock outputs changed: their times are planned anew. Called without the lock. */
        virtual void clockOutputsChanged() = 0;
    };

    /** Routes through `pool`, changes `outputs` under the host's lock and reads time from `clock`;
        all of them must outlive the routing. */
    ClockOutputRouting (Host& host, MIDIOutputPool& pool, ClockOutputs& outputs, const Clock& clock);

    /** Gives clock to the device `identifier` / `name` (as the pool lists it) with a send offset
        of `offsetMs` (limited to -50..+50; NaN gives 0), or, with `enabled` false, stops giving it.
        A device already giving clock (the same identifier, or the same name found elsewhere) only
        takes the new offset. A new one is chosen only while fewer than kMaxClockOutputs are, and
        only with an identifier. */
    void setClockOutput (const juce::String& identifier, const juce::String& name, bool enabled, float offsetMs);

    /** The outputs chosen, away devices too, in the order chosen (what a save writes). */
    std::vector<ClockOutputSetting> getClockOutputs() const;

    /** Whether output `index` (of getClockOutputs) is listed and gets clock now, as DeviceRouting
        decided at the last routing. */
    bool isClockOutputConnected (int index) const;

    /** How much later than the time it belongs to (ms) what output `index` (of getClockOutputs)
        sends at `sendMs` goes (ClockOutputs::sendDelayAt); 0 for an output away. */
    double getSendDelayAt (int index, double sendMs) const;

    /** Pulses while stopped (default on). */
    void setClockWhileStopped (bool on);
    bool isClockWhileStopped() const;

    /** After a refresh of the pool's list: routes every output anew. */
    void refreshClockOutputs();

    /** A loaded set-up: `settings` (the first kMaxClockOutputs of them) replace every chosen
        output, each routed from the pool's list, and `whileStopped` the pulses while stopped. */
    void load (const std::vector<ClockOutputSetting>& settings, bool whileStopped);

    /** Any thread: whether some output gets clock, so that the timer's work has something to do
        while the transport is stopped. */
    bool anyGetsClock() const noexcept { return active.load(); }

private:
    /** Routes output `index` anew (opening outside the lock), moving its lane when its slot changed. */
    void route (int index);
    int find (const juce::String& identifier, const juce::String& name) const;
    void changed();

    Host& host;
    MIDIOutputPool& pool;
    ClockOutputs& outputs;
    const Clock& clock;

    // Message thread only: the chosen outputs and the pool slot each is routed to (-1: away).
    std::vector<ClockOutputSetting> settings;
    std::vector<int> slots;

    // Written by the message thread under the host's lock; read by any thread.
    std::atomic<bool> active { false };

    JUCE_DECLARE_NON_COPYABLE (ClockOutputRouting)
};
