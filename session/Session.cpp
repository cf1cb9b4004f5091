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
    : midiDevices (services.midiDevices, services.virtualPorts),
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
    refreshClockInputs();
}

Session::~Session()
{
    JUCE_ASSERT_MESSAGE_THREAD
    link.setOnChange ({}); // the engine goes before the Link session
    closeClockInput();
    listenForKeys (-1);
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

void Session::transportChanged() const
{
    if (onTransportChange)
        onTransportChange();
}
