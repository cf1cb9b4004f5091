#include "sync/MIDIClockSync.h"

#include "sync/MidiClock.h"

#include <juce_events/juce_events.h>

#include <cmath>

using namespace MidiClock;

MIDIClockSync::MIDIClockSync (const Clock& c) : clock (c) {}

void MIDIClockSync::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // A clock status with data bytes after it is a faulty sender's (or running status gone
    // wrong): neither followed nor passed on.
    if (! isClockMessage (message.getRawData(), message.getRawDataSize()))
        return;

    if (onClockMessage)
        onClockMessage (message);

    switch (message.getRawData()[0])
    {
        case kTimingClock:
            handleClockPulse();
            break;

        case kStart:
            playing = true;
            tickCount = 0;
            if (onStart)
                onStart();
            break;

        case kContinue:
            playing = true;
            if (onStart)
                onStart();
            break;

        case kStop:
            playing = false;
            if (onStop)
                onStop();
            break;

        default:
            break;
    }
}

void MIDIClockSync::handleInputMessage (int slot, const juce::MidiMessage& message, double) noexcept
{
    if (slot >= 0 && slot == followedSlot.load())
        handleIncomingMidiMessage (nullptr, message);
}

bool MIDIClockSync::isReceivingClock() const { return running && clock.nowMs() - lastClockTime < kClockTimeoutMs; }

double MIDIClockSync::getBpm() const { return bpm; }

int MIDIClockSync::getTickCount() const { return tickCount; }

void MIDIClockSync::reset()
{
    JUCE_ASSERT_MESSAGE_THREAD
    running = false;
    tickCount = 0;
    playing = false;
    bpm = kDefaultBpm;
    resetTimingWindow();
}

void MIDIClockSync::resetTimingWindow()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    count = 0;
    writeIndex = 0;
}

void MIDIClockSync::handleClockPulse()
{
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    const auto now = clock.nowMs();
    lastClockTime = now;

    if (running)
    {
        storeTimestamp (now);
    }
    else
    {
        // The first pulse since reset(): a sender that runs its clock without having sent Start
        // starts the transport with it.
        running = true;
        restartWindow (now);

        if (! playing)
        {
            tickCount = 0;
            playing = true;
            if (onStart)
                onStart();
        }
    }

    if (count >= kMinPulsesForEstimate)
        updateTempoEstimate (now);

    const auto tick = tickCount.fetch_add (1);
    if (onClockTick)
        onClockTick (tick);
}

void MIDIClockSync::storeTimestamp (double now)
{
    timestamps[(size_t) writeIndex] = now;
    writeIndex = (writeIndex + 1) % kWindowSize;
    count = juce::jmin (count + 1, kWindowSize);
}

void MIDIClockSync::restartWindow (double now)
{
    timestamps[0] = now;
    writeIndex = 1;
    count = 1;
}

void MIDIClockSync::updateTempoEstimate (double now)
{
    // Until the ring has wrapped the oldest time is in slot 0; afterwards it is in the slot that
    // the next pulse will overwrite.
    const auto oldest = count < kWindowSize ? 0 : writeIndex;
    const auto elapsed = now - timestamps[(size_t) oldest];

    if (! (elapsed > 0.0))
        return;

    const auto raw = juce::jlimit (kMinBpm, kMaxBpm, (count - 1) * 60000.0 / (elapsed * kPulsesPerBeat));
    const double current = bpm;
    const auto diff = std::abs (raw - current);

    if (diff > kJumpBpm)
    {
        // A new tempo, or a pause that the window spans: measure afresh from this pulse.
        restartWindow (now);
        bpm = raw;
    }
    else if (diff > kFineBpm)
    {
        bpm = 0.7 * current + 0.3 * raw;
    }
    else
    {
        bpm = 0.95 * current + 0.05 * raw;
    }
}
