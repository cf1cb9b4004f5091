#pragma once

/** A source of the time that the engine, the MIDI clock follower and the MIDI devices share:
    milliseconds on JUCE's high-resolution counter. Tests replace it with a clock they advance.
    Implementations must be safe to call from any thread.
*/
class Clock
{
public:
    virtual ~Clock() = default;

    /** The current time in milliseconds. */
    virtual double nowMs() const = 0;
};

/** The real clock: juce::Time::getMillisecondCounterHiRes(). */
class SystemClock final : public Clock
{
public:
    double nowMs() const override;

    /** The one instance the program uses. */
    static SystemClock& get();
};
