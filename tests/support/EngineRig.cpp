#include "tests/support/EngineRig.h"

#include <algorithm>

EngineRig::EngineRig (std::uint32_t seed)
{
    devices.addOutput ("dev-a", "Device A");
    devices.addOutput ("dev-b", "Device B");
    pool = std::make_unique<MIDIOutputPool> (devices);
    pool->refreshDevices();
    engine = std::make_unique<SequencerEngine> (*pool, clock, seed, SequencerEngine::TimerMode::manual);
    engine->setClockFollower (&follower);
    engine->setClockTracker (&tracker);

    follower.onStart = [this]
    {
        engine->start();
        engine->resetStepPositions();
    };
    follower.onStop = [this] { engine->stop(); };
    follower.onClockTick = [this] (int tick) { engine->handleClockTick (tick); };
    follower.onClockMessage = [this] (const juce::MidiMessage& message)
    {
        tracker.handleMessage (message);
        engine->forwardClockMessage (message);
    };
}

EngineRig::~EngineRig()
{
    engine.reset();
    pool.reset();
}

void EngineRig::makeSteady (int index, const juce::String& device, int channel)
{
    auto* voice = engine->getVoice (index);
    for (size_t i = 0; i < voice->sequence.size(); ++i)
    {
        voice->sequence[i] = 60 + (int) i;
        voice->gatePattern[i] = true;
    }
    voice->lock = 1.0f;
    voice->mutation = 0.0f;
    voice->midiChannel = channel;
    // Routed as the device menu would: with the name the device is listed under (none yet for a
    // device that is not listed, which is then known by its identifier alone).
    juce::String name;
    for (const auto& listed : pool->getAvailableDevices())
        if (listed.identifier == device)
            name = listed.name;
    engine->setVoiceDevice (voice, device, name);
}

void EngineRig::refreshDevices()
{
    pool->refreshDevices();
    engine->refreshVoiceDevices();
}

void EngineRig::runFor (double ms, double stepMs)
{
    const double end = clock.nowMs() + ms;

    for (;;)
    {
        engine->runDueWork();
        if (clock.nowMs() + stepMs > end + 1.0e-9)
            break;
        clock.advanceMs (stepMs);
    }
}

int EngineRig::playFor (double ms)
{
    const double end = clock.nowMs() + ms;
    int runs = 0;

    for (;;)
    {
        const double next = engine->runDueWork();
        ++runs;
        if (! (next <= end))
            break;
        clock.setMs (std::max (next, clock.nowMs()));
    }

    clock.setMs (end);
    return runs;
}

bool EngineRig::playUntilAnEventWaits (double maxMs)
{
    const double end = clock.nowMs() + maxMs;

    // At least once a tick period, as a timer woken for other work would be (a run looks a tick
    // ahead, so a step between the ticks waits); the planned runs alone send most steps from the
    // run that decides them.
    while (clock.nowMs() < end)
    {
        const double next = engine->runDueWork();

        if (engine->getNumPendingEvents() > 0)
        {
            clock.setMs ((clock.nowMs() + next) / 2.0);
            return true;
        }

        if (! (next <= end))
            break;
        clock.setMs (std::clamp (next, clock.nowMs(), clock.nowMs() + 1.0));
    }

    // Nothing waited: the time passed all the same, as in playFor.
    clock.setMs (std::max (end, clock.nowMs()));
    return false;
}

void EngineRig::feed (const juce::MidiMessage& message)
{
    follower.handleIncomingMidiMessage (nullptr, message);
}

void EngineRig::feedTicks (int count, double tickMs, double stepMs)
{
    for (int i = 0; i < count; ++i)
    {
        feed (juce::MidiMessage::midiClock());
        const double next = clock.nowMs() + tickMs;

        while (clock.nowMs() + stepMs < next)
        {
            clock.advanceMs (stepMs);
            engine->runDueWork();
        }

        clock.setMs (next);
        engine->runDueWork();
    }
}

std::vector<RecordingMidiDevices::Sent> EngineRig::noteOns (int channel) const
{
    std::vector<RecordingMidiDevices::Sent> result;

    for (const auto& s : devices.getSent())
        if (s.message.isNoteOn() && (channel == 0 || s.message.getChannel() == channel))
            result.push_back (s);

    return result;
}

std::vector<int> notesOf (const std::vector<RecordingMidiDevices::Sent>& sent)
{
    std::vector<int> notes;
    for (const auto& s : sent)
        notes.push_back (s.message.getNoteNumber());
    return notes;
}
