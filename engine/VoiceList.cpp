/*
 * Edits the engine's voices and their timing records as two parallel lists, where one index means
 * the same voice in both. Callers name a voice by its address, which indexOf turns into an index
 * under the voices lock. Device work runs in stages: copy what is needed under the lock, open the
 * output without it, then lock again and look the voice up anew, since the list may have changed
 * meanwhile. A loaded set goes through openDevices first, and replace then takes the voices with
 * the slots it returned.
 */
#include "engine/VoiceList.h"

#include "engine/VoiceTables.h"

#include <juce_events/juce_events.h>

VoiceList::VoiceList (Host& h, MIDIOutputPool& p, std::vector<VoiceParameters>& v, std::vector<VoiceTiming>& t,
                      RandomSource& r)
    : host (h), pool (p), voices (v), timing (t), random (r)
{
}

void VoiceList::appendGenerated()
{
    VoiceParameters voice;
    voice.regenerate (random);
    voices.push_back (voice);
    // Zero start, duration and ticks are placeholders: no tempo or running grid is known here.
    timing.push_back (makeTiming (0.0, 0.0, 0));
}

VoiceTiming* VoiceList::addGenerated (double now, float bpm)
{
    ZENDREL_ASSERT_HELD (host.getVoicesLock());
    if ((int) voices.size() >= kMaxVoices)
        return nullptr;

    VoiceParameters voice;
    voice.regenerate (random);
    // Taken before the voice is appended, so the third voice gets channel 3.
    voice.midiChannel = (int) voices.size() + 1;
    voices.push_back (voice);
    timing.push_back (makeTiming (now, StepGrid::stepDurationMs (voice.division, bpm), ticksPerStep (voice.division)));
    // The pointer holds only until the timing list next changes size.
    return &timing.back();
}

bool VoiceList::isRemovable (int index) const noexcept
{
    // The last remaining voice cannot be removed, so the list never becomes empty this way.
    return index >= 0 && index < (int) voices.size() && voices.size() >= 2;
}

void VoiceList::erase (int index)
{
    ZENDREL_ASSERT_HELD (host.getVoicesLock());
    // The index is not checked here, so isRemovable must have accepted it. Both lists lose the
    // same index to stay aligned, and the voices behind it move down one place, which changes
    // their addresses.
    voices.erase (voices.begin() + index);
    timing.erase (timing.begin() + index);
}

void VoiceList::replace (std::vector<VoiceParameters>&& loaded, const std::vector<int>& slots)
{
    ZENDREL_ASSERT_HELD (host.getVoicesLock());
    voices = std::move (loaded);
    timing.clear();

    // `slots` must hold one entry per loaded voice in the same order, as openDevices returns them;
    // the timing list takes its length from it.
    for (int slot : slots)
    {
        timing.push_back (makeTiming (0.0, 0.0, 0));
        timing.back().outputSlot = slot;
    }

    // An empty set still yields one playable voice, with its timing record.
    if (voices.empty())
        appendGenerated();
}

void VoiceList::resetStepPositions()
{
    ZENDREL_ASSERT_HELD (host.getVoicesLock());
    for (auto& voice : voices)
        voice.currentStep = 0;
}

void VoiceList::setDevice (const VoiceParameters* voice, const juce::String& identifier, const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Opening may take a while: it happens here, before the engine lock, never on a step.
    const int slot = pool.openRouted (DeviceRouting::decide (identifier, name, pool.getAvailableDevices()));

    const OwnedCriticalSection::ScopedLockType sl (host.getVoicesLock());

    // The voice may have been removed while the output was being opened. Nothing is stored then,
    // but the host is still told.
    if (const int i = indexOf (voice); i >= 0)
    {
        voices[(size_t) i].midiDeviceID = identifier;
        voices[(size_t) i].midiDeviceName = name;
        timing[(size_t) i].outputSlot = slot;
    }

    host.voiceRerouted();
}

DeviceRouting::Decision VoiceList::refreshDevice (const VoiceParameters* voice)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::String identifier, name;
    {
        // Held just long enough to copy the two strings, so that no step waits while the device is
        // looked up and opened.
        const OwnedCriticalSection::ScopedLockType sl (host.getVoicesLock());
        const int i = indexOf (voice);

        if (i < 0)
            return {};

        identifier = voices[(size_t) i].midiDeviceID;
        name = voices[(size_t) i].midiDeviceName;
    }

    const auto decision = DeviceRouting::decide (identifier, name, pool.getAvailableDevices());
    const int slot = pool.openRouted (decision);

    const OwnedCriticalSection::ScopedLockType sl (host.getVoicesLock());

    // The index found earlier may be out of date after the unlocked stretch, so the voice is
    // looked up again.
    if (const int i = indexOf (voice); i >= 0)
    {
        // Found again under its name elsewhere: it keeps the new identifier, which the next save
        // writes. A name without an identifier names no device: it goes as "No Device" does.
        if (decision.kind == DeviceRouting::Kind::moved)
            voices[(size_t) i].midiDeviceID = decision.identifier;
        else if (decision.kind == DeviceRouting::Kind::none)
            voices[(size_t) i].midiDeviceName = {};

        timing[(size_t) i].outputSlot = slot;
    }

    host.voiceRerouted();
    return decision;
}

void VoiceList::refreshDevices()
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (int i = 0;; ++i)
    {
        const VoiceParameters* voice = nullptr;
        {
            const OwnedCriticalSection::ScopedLockType sl (host.getVoicesLock());
            // The size is read afresh on each round, so a list that shrinks in between ends the
            // loop early instead of being overrun.
            if (i >= (int) voices.size())
                return;
            voice = &voices[(size_t) i];
        }
        // Called after the lock's scope has closed, because it opens the device outside the lock.
        refreshDevice (voice);
    }
}

std::vector<int> VoiceList::openDevices (const std::vector<VoiceParameters>& loaded)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<int> slots;
    // Listed once, so that every voice is decided against the same set of devices.
    const auto listed = pool.getAvailableDevices();

    for (const auto& voice : loaded)
        slots.push_back (pool.openRouted (DeviceRouting::decide (voice.midiDeviceID, voice.midiDeviceName, listed)));

    return slots;
}

std::vector<PlayedLoop> VoiceList::getLoopHistory (const VoiceParameters* voice) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<PlayedLoop> loops;
    loops.reserve ((size_t) LoopHistory::kCapacity); // not while the timer thread may wait for the lock

    const OwnedCriticalSection::ScopedLockType sl (host.getVoicesLock());

    if (const int i = indexOf (voice); i >= 0)
        for (int n = 1; n <= voices[(size_t) i].history.size(); ++n)
            loops.push_back (voices[(size_t) i].history.loopsAgo (n));

    return loops;
}

bool VoiceList::restoreLoop (const VoiceParameters* voice, const PlayedLoop& loop)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const OwnedCriticalSection::ScopedLockType sl (host.getVoicesLock());
    const int i = indexOf (voice);

    // A loop without a single step is refused, and the voice keeps what it has.
    if (i < 0 || loop.length < 1)
        return false;

    // The next wrap keeps the loop only once a step of it has been heard.
    voices[(size_t) i].restoreLoop (loop);
    timing[(size_t) i].playedSinceReset = false;
    timing[(size_t) i].wrapsHeldAsRestored = VoiceTiming::kWrapsHeldAfterRestore;
    return true;
}

void VoiceList::setCcLaneEnabled (const VoiceParameters* voice, int lane, bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (lane < 0 || lane >= CcLane::kMaxLanes)
        return;

    const OwnedCriticalSection::ScopedLockType sl (host.getVoicesLock());
    const int i = indexOf (voice);
    if (i < 0)
        return;

    auto& l = voices[(size_t) i].ccLanes[(size_t) lane];
    // New values are drawn only when the lane goes from off to on. Switching on a lane that is
    // already on leaves its values alone.
    if (on && ! l.enabled)
        l.regenerate (random);
    l.enabled = on;
}

std::vector<int> VoiceList::dropUserScale (UserScales& scales, int slot)
{
    JUCE_ASSERT_MESSAGE_THREAD
    std::vector<int> fellBack;
    if (! scales.isUsed (slot))
        return fellBack;

    fellBack.reserve ((size_t) kMaxVoices); // not while the timer thread may wait for the lock

    // Under the lock, so that no step finds a voice on the slot once it is empty.
    const OwnedCriticalSection::ScopedLockType sl (host.getVoicesLock());
    // Collected before the fallback below, which resets userScale to -1 and so erases the trace of
    // who used the slot.
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].userScale == slot)
            fellBack.push_back ((int) i);

    // The slot has to be empty first: the fallback picks out voices by finding their slot unused.
    scales.remove (slot);
    fallBackFromLostScales (scales);
    return fellBack;
}

void VoiceList::fallBackFromLostScales (const UserScales& scales)
{
    ZENDREL_ASSERT_HELD (host.getVoicesLock());
    for (auto& voice : voices)
        if (voice.userScale >= 0 && ! scales.isUsed (voice.userScale))
        {
            voice.userScale = -1;
            voice.scale = kChromaticScale;
        }
}

int VoiceList::indexOf (const VoiceParameters* voice) const noexcept
{
    // Only addresses are compared and the pointer is never read through, so null or a voice no
    // longer in the list gives -1. The caller holds the voices lock, and the index is good only
    // while it does.
    for (size_t i = 0; i < voices.size(); ++i)
        if (&voices[i] == voice)
            return (int) i;

    return -1;
}

VoiceTiming VoiceList::makeTiming (double startMs, double durationMs, int ticks)
{
    VoiceTiming t;
    t.stepStartMs = startMs;
    t.stepDurationMs = durationMs;
    t.ticksPerStep = ticks;
    t.nextClockTick = 0;
    // Each record takes a fresh id, so a voice that lands on a removed one's index can still be
    // told apart from it.
    t.voiceId = nextVoiceId++;
    return t;
}
