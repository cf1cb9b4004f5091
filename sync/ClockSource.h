#pragma once

/** Which clock drives the steps. */
enum class ClockSource : int
{
    Internal = 0, // the engine's own tempo
    MidiClock = 1, // incoming MIDI clock ticks
    Link = 2       // a network session's tempo and beat timeline (SessionTimeline)
};
