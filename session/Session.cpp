#include "session/Session.h"

#include <algorithm>
#include <utility>

namespace
{
MIDIOutputPool& refreshed (MIDIOutputPool& pool)
{
    pool.refreshDevices();
    return pool;
}

bool isListed (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    return std::any_of (devices.begin(), devices.end(),
                        [&identifier] (const auto& device) { return device.identifier == identifier; });
}
} // namespace

Session::Session (const Services& services)
    : clock (services.clock),
      midiDevices (services.midiDevices, services.virtualPorts),
      capture (services.clock),
      outputPool (midiDevices),
      clockSync (services.clock),
      clockTracker (services.clock),
      link (services.clock),
      engine (refreshed (outputPool), services.clock, services.seed, services.timerMode),
      inputPool (midiDevices, services.clock)
{
    JUCE_ASSERT_MESSAGE_THREAD

    engine.setCaptureRecorder (&capture);

    // Set before any input can deliver to the follower; they run on the MIDI input thread.
    clockSync.onStart = [this]
    {
        engine.start();
        engine.resetStepPositions();
        transportChanged();
    };
    clockSync.onStop = [this]
    {
        engine.stop();
        transportChanged();
    };
    clockSync.onClockTick = [this] (int tick) { engine.handleClockTick (tick); };
    // What the followed clock sends, passed on to the clock outputs at its arrival.
    // The tracker first, so that the engine's handling of this pulse finds it in the line.
    clockSync.onClockMessage = [this] (const juce::MidiMessage& message)
    {
        clockTracker.handleMessage (message);
        engine.forwardClockMessage (message);
    };
    engine.setClockFollower (&clockSync);
    engine.setClockTracker (&clockTracker);

    // On Link's threads: a peer's tempo or Play wakes the engine's timer, which reads the session.
    engine.setSessionTimeline (&link);
    link.setOnChange ([this]
    {
        engine.sessionChanged();
        transportChanged();
    });

    inputPool.addListener (&clockSync);
    inputPool.addListener (&engine.getKeyTranspose());
    inputPool.addListener (&midiLearn);
    midiLearn.onInputsWanted = [this] { holdInputsForLearning(); };
    refreshClockInputs();
}

Session::~Session()
{
    JUCE_ASSERT_MESSAGE_THREAD
    link.setOnChange ({}); // the engine goes before the Link session
    closeClockInput();
    listenForKeys (-1);
    releaseInputsHeldForLearning();
}

void Session::refreshDevices()
{
    JUCE_ASSERT_MESSAGE_THREAD

    outputPool.refreshDevices();
    engine.refreshVoiceDevices(); // each voice routed anew by the new list
    refreshClockInputs();
}

void Session::refreshClockInputs()
{
    inputPool.refreshDevices(); // held inputs that have returned open again, by name if need be
    clockInputs = inputPool.getAvailableInputs();
    holdInputsForLearning();

    // A keyboard back on another port is saved under its new identifier.
    if (inputPool.isOpen (keysSlot))
    {
        auto keys = engine.getKeyTranspose().getSettings();
        const auto held = inputPool.getSlotInput (keysSlot);

        if (held.identifier != keys.inputId || held.name != keys.inputName)
        {
            keys.inputId = held.identifier;
            keys.inputName = held.name;
            engine.getKeyTranspose().setSettings (keys);
        }
    }

    // A followed input that has left the list delivers nothing more: fall back now, rather than keep
    // a dead input open until the engine declares the clock lost.
    if (followedInputId.isNotEmpty() && ! isClockInputListed (followedInputId))
        useInternalClock();
}

const juce::Array<juce::MidiDeviceInfo>& Session::getClockInputs() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return clockInputs;
}

bool Session::isClockInputListed (const juce::String& identifier) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return isListed (clockInputs, identifier);
}

const juce::String& Session::getFollowedInputId() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return followedInputId;
}

Session::Following Session::followInput (const juce::String& identifier)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Reopening would throw away the follower's timing window, and so its tempo estimate.
    if (clockSlot >= 0 && identifier == followedInputId)
        return Following::kept;

    const auto inputs = midiDevices.getAvailableInputs();
    const auto listed = std::find_if (inputs.begin(), inputs.end(),
                                      [&identifier] (const auto& device) { return device.identifier == identifier; });
    if (listed == inputs.end())
        return Following::notListed;

    closeClockInput();
    // Shared with the Keys (or learned controls) when they use it: opened once either way.
    const int slot = inputPool.acquire (identifier, listed->name);

    if (! inputPool.isOpen (slot))
    {
        inputPool.release (slot);
        return Following::failed;
    }

    clockSlot = slot;
    followedInputId = identifier;
    link.setEnabled (false);
    clockSync.resetTimingWindow(); // before the follower starts filling it
    clockTracker.reset();
    clockSync.setFollowedSlot (slot);
    engine.setClockSource (ClockSource::MidiClock); // also clears the clock-lost flag
    return Following::opened;
}

void Session::useInternalClock()
{
    JUCE_ASSERT_MESSAGE_THREAD

    closeClockInput();
    engine.setClockSource (ClockSource::Internal);
    clockSync.reset(); // no input delivers to it any more
    clockTracker.reset();
    link.setEnabled (false);
}

void Session::followLink()
{
    JUCE_ASSERT_MESSAGE_THREAD

    closeClockInput();
    clockSync.reset();
    clockTracker.reset();
    link.setEnabled (true);
    engine.setClockSource (ClockSource::Link);
}

ClockHealth Session::getClockHealth() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    ClockHealth health;
    health.following = followedInputId.isNotEmpty();
    health.receiving = health.following && clockSync.isReceivingClock();
    health.tracker = clockTracker.getHealth();
    health.droppedPulses = engine.getDroppedClockPulses();
    health.linkIgnored = link.getNumIgnored();
    health.hasSendLateness = engine.getSendLatenessP99Ms (health.sendLatenessP99Ms);
    return health;
}

ClockTrace Session::getClockTrace() const
{
    JUCE_ASSERT_MESSAGE_THREAD

    ClockTrace trace;
    trace.nowMs = clock.nowMs();
    clockTracker.getArrivalErrors().copySince (trace.nowMs - ClockTrace::kSpanMs, trace.arrivals);
    engine.getSendLatenessTrace().copySince (trace.nowMs - ClockTrace::kSpanMs, trace.lateness);
    return trace;
}

SyncLampState Session::getSyncLampState (const ClockHealth& health) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return SyncLampState::decide (
        { engine.getClockSource(), clockSync.isReceivingClock(), engine.isClockLost(), engine.getNumSessionPeers(), health });
}

void Session::setLinkStartStopSync (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    engine.setLinkStartStopSync (on);
}

std::vector<ClockOutputSetting> Session::getClockOutputs() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return engine.getClockOutputs();
}

bool Session::isClockOutputConnected (int index) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return engine.isClockOutputConnected (index);
}

void Session::setClockOutput (const juce::String& identifier, const juce::String& name, bool enabled, float offsetMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    engine.setClockOutput (identifier, name, enabled, offsetMs);
}

bool Session::isClockWhileStopped() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return engine.isClockWhileStopped();
}

void Session::setClockWhileStopped (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    engine.setClockWhileStopped (on);
}

void Session::closeClockInput()
{
    if (clockSlot >= 0)
    {
        // Released after the follower stops listening: the release waits for deliveries in
        // flight, so that the follower may be reset once this returns.
        clockSync.setFollowedSlot (-1);
        inputPool.release (std::exchange (clockSlot, -1));
    }

    followedInputId.clear();
}

void Session::setKeys (const KeysSettings& settings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    engine.getKeyTranspose().setSettings (settings);
    applyKeysInput();
}

void Session::applyKeysInput()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto settings = engine.getKeyTranspose().getSettings();

    if (settings.isOff())
    {
        listenForKeys (-1);
        return;
    }

    if (keysSlot >= 0 && inputPool.findSlot (settings.inputId, settings.inputName) == keysSlot)
        return; // listening to it already (the keys held on it stay)

    listenForKeys (inputPool.acquire (settings.inputId, settings.inputName));
}

void Session::listenForKeys (int slot)
{
    auto& keys = engine.getKeyTranspose();

    // The keys of the old input are forgotten only once no delivery of it is in flight.
    keys.stopListening();
    inputPool.waitForDeliveries();
    inputPool.release (std::exchange (keysSlot, slot));
    keys.setInputSlot (slot);
}

void Session::holdInputsForLearning()
{
    if (std::exchange (holdingLearnInputs, true))
        return; // naming the slots below rebuilds the bindings, which asks again

    // While learning every listed input (a knob may be on any of them); else those bindings name,
    // listed or not (a binding to an absent input waits for it, the pool opening it on return).
    std::vector<MidiLearn::InputName> wanted;
    if (midiLearn.getLearning().has_value())
        for (const auto& input : clockInputs)
            wanted.push_back ({ input.identifier, input.name });
    for (const auto& binding : midiLearn.getBindings())
        if (binding.inputId.isNotEmpty() || binding.inputName.isNotEmpty())
            wanted.push_back ({ binding.inputId, binding.inputName });

    juce::Array<int> slots;
    for (const auto& input : wanted)
        if (const int slot = inputPool.acquire (input.identifier, input.name); slot >= 0)
            if (! slots.addIfNotAlreadyThere (slot))
                inputPool.release (slot); // one hold a slot, however many bindings name it
    for (const int slot : learnSlots)
        inputPool.release (slot); // the old holds go after the new ones: a kept input stays open
    learnSlots = slots;

    std::vector<MidiLearn::InputName> names;
    for (int slot = 0; slot < MidiInputPool::kMaxSlots; ++slot)
    {
        const auto input = inputPool.getSlotInput (slot);
        names.push_back ({ input.identifier, input.name });
    }
    midiLearn.setInputSlots (names);
    holdingLearnInputs = false;
}

void Session::releaseInputsHeldForLearning()
{
    midiLearn.onInputsWanted = nullptr;
    inputPool.removeListener (&midiLearn); // waits for its deliveries in flight
    for (const int slot : learnSlots)
        inputPool.release (slot);
    learnSlots.clear();
}

void Session::transportChanged() const
{
    if (onTransportChange)
        onTransportChange();
}
