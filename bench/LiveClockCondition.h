// The clock benchmark's live condition: the summary condition (one clock output, 16 voices) while
// the tempo changes every kTempoEveryS (seeded, kLowestBpm..kHighestBpm) and the output's offset
// moves every kOffsetEveryS (seeded, within the allowed range), or the same set-up held steady.
//
// Each pulse is measured against its ideal send time: its beat (n / 24) on the transport's beat
// timeline as it was when the pulse went (each segment read from the engine right after the change
// that began it), plus the output's offset at that time as the glide has it; a pulse that a change
// put before the change's own time (a negative offset sends ahead) is measured from the change.
// The glide is worked out with OffsetGlide itself, from the same arguments the engine gives it, but
// at the time the bench read just before the move (the engine reads its own a few microseconds
// later: moveBracketUs says how many at most).
//
// A drum machine that follows the output (FollowingDrumMachine) counts its pulses; every note-on of
// voice 1 (1/16, no humanize) is set against the follower's pulse that starts its sixteenth, the
// offset taken off.
#pragma once

#include "bench/BenchFigures.h"
#include "bench/BenchVoices.h"
#include "bench/PulseFigures.h"
#include "engine/SequencerEngine.h"
#include "sync/ClockOutputs.h"
#include "sync/ClockPulseGrid.h"
#include "sync/MidiClock.h"
#include "sync/OffsetGlide.h"
#include "tests/support/FollowingDrumMachine.h"
#include "tests/support/RecordingMidiDevices.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace LiveClockCondition
{
constexpr double kTempoEveryS = 2.0, kOffsetEveryS = 3.0;
constexpr float kLowestBpm = 60.0f, kHighestBpm = 300.0f, kStartBpm = 120.0f;
constexpr double kStopMarginMs = 5.0; // a pulse due this close before Stop is not expected
constexpr double kSixteenthToleranceMs = 2.0;
const juce::String kClockId = "clock-1", kVoicesId = "voices";

/** What one run gave. */
struct Figures
{
    PulseFigures pulses; // lateness and intervals against the timeline plus the glide
    double sixteenthP99Ms = 0.0, sixteenthMaxMs = 0.0; // |note-on minus its sixteenth's pulse|
    long notes = 0, unmatchedNotes = 0; // note-ons of voice 1; those with no pulse on their sixteenth
    int tempoChanges = 0, offsetMoves = 0;
    double moveBracketUs = 0.0; // the longest setTempo or setClockOutput call
    long overtakenPulses = 0; // pulses a change put before its own time: measured from the change
    double overtakenWorstMs = 0.0; // the latest of those after the change
};

/** The segments of the beat timeline a run went through, in order (beats grow with time). A
    pulse sent before a change was laid on the segments made by then: `knownAtMs` picks those (a
    segment may begin after the change that made it, once the pulses sent ahead have gone). */
class TimelineRecord final
{
public:
    /** `line` was made at `madeAtMs`. */
    void add (const BeatLine& line, double madeAtMs)
    {
        lines.push_back (line);
        madeAt.push_back (madeAtMs);
    }

    /** The segment `beat` falls in, of those begun by `knownAtMs`. */
    const BeatLine& lineOfBeat (double beat, double knownAtMs = kAlways) const
    {
        const BeatLine* line = &lines.front();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].startBeat <= beat && madeAt[i] <= knownAtMs)
                line = &lines[i];
        return *line;
    }

    /** The segment in force at `ms`, of those begun by `knownAtMs`. */
    const BeatLine& lineAt (double ms, double knownAtMs = kAlways) const
    {
        const BeatLine* line = &lines.front();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].startMs <= ms && madeAt[i] <= knownAtMs)
                line = &lines[i];
        return *line;
    }

    /** Whether `line` began with a change (not with the start). */
    bool isChange (const BeatLine& line) const { return &line != &lines.front(); }

private:
    static constexpr double kAlways = std::numeric_limits<double>::infinity();
    std::vector<BeatLine> lines;
    std::vector<double> madeAt; // ms, beside each line
};

/** The output's offset over the run: each glide from the unshifted time it began at. */
class GlideRecord final
{
public:
    explicit GlideRecord (double offsetMs)
    {
        glides.push_back ({ -std::numeric_limits<double>::infinity(), {} });
        glides.back().glide.set (offsetMs);
    }

    const OffsetGlide& current() const { return glides.back().glide; }

    void moveTo (double offsetMs, double fromMs, double pulseMs)
    {
        auto next = glides.back();
        next.fromMs = fromMs;
        next.glide.moveTo (offsetMs, fromMs, pulseMs);
        glides.push_back (next);
    }

    double sendTimeOf (double unshiftedMs) const
    {
        const OffsetGlide* g = &glides.front().glide;
        for (const auto& e : glides)
            if (e.fromMs <= unshiftedMs)
                g = &e.glide;
        return g->sendTimeOf (unshiftedMs);
    }

    double unshiftedAt (double sendMs) const
    {
        const OffsetGlide* g = &glides.front().glide;
        for (const auto& e : glides)
            if (e.glide.sendTimeOf (e.fromMs) <= sendMs)
                g = &e.glide;
        return g->unshiftedAt (sendMs);
    }

private:
    struct Entry
    {
        double fromMs;
        OffsetGlide glide;
    };
    std::vector<Entry> glides;
};

/** `seconds` of the engine on its timer thread, live (changes) or steady, seeded by `seed`. */
inline Figures run (double seconds, bool live, std::uint32_t seed)
{
    auto& clock = SystemClock::get();
    RecordingMidiDevices devices { clock };
    devices.addOutput (kClockId, "Clock 1");
    devices.addOutput (kVoicesId, "Voices");
    const double pulsesPerS = kHighestBpm / 60.0 * MidiClock::kPulsesPerBeat;
    const double notesPerS = 2.0 * BenchVoices::kVoices * kHighestBpm / 60.0 * 8.0;
    devices.reserveSent ((size_t) (seconds * (pulsesPerS + notesPerS)) + 1000);
    MIDIOutputPool pool { devices };
    pool.refreshDevices();

    SequencerEngine engine (pool, clock, seed);
    BenchVoices::setUp (engine, kVoicesId, kStartBpm);
    auto* sixteenths = engine.getVoice (0);
    sixteenths->division = 4; // 1/16
    sixteenths->humanize = 0.0f;
    engine.setClockWhileStopped (false);
    engine.setClockOutput (kClockId, "Clock 1", true, 0.0f);

    std::mt19937 random (seed);
    std::uniform_real_distribution<float> tempos (kLowestBpm, kHighestBpm);
    std::uniform_real_distribution<float> offsets (ClockOutputs::kMinOffsetMs, ClockOutputs::kMaxOffsetMs);

    Figures f;
    TimelineRecord timeline;
    GlideRecord glide (0.0);
    float bpm = kStartBpm;

    engine.start();
    const double origin = engine.getTransportStartMs();
    timeline.add (engine.getBeatLine(), -std::numeric_limits<double>::infinity());

    // Changes on their own schedules from the start; at one instant, the tempo first.
    double nextTempoMs = origin + kTempoEveryS * 1000.0, nextOffsetMs = origin + kOffsetEveryS * 1000.0;
    const double endMs = origin + seconds * 1000.0;
    while (true)
    {
        const bool tempoNext = nextTempoMs <= nextOffsetMs;
        const double next = live ? std::min (endMs, tempoNext ? nextTempoMs : nextOffsetMs) : endMs;
        std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (std::max (0.0, next - clock.nowMs())));
        if (next >= endMs)
            break;

        if (tempoNext)
        {
            bpm = tempos (random);
            const double before = clock.nowMs();
            engine.setTempo (bpm);
            f.moveBracketUs = std::max (f.moveBracketUs, (clock.nowMs() - before) * 1000.0);
            timeline.add (engine.getBeatLine(), before);
            ++f.tempoChanges;
            nextTempoMs += kTempoEveryS * 1000.0;
        }
        else
        {
            const float offset = offsets (random);
            const double before = clock.nowMs();
            engine.setClockOutput (kClockId, "Clock 1", true, offset);
            f.moveBracketUs = std::max (f.moveBracketUs, (clock.nowMs() - before) * 1000.0);
            // As the output does: from the first unshifted time nothing sent yet belongs to.
            const double fromMs = glide.current().unshiftedAt (before + TimerThread::kImmediateSendMs);
            glide.moveTo ((double) offset, fromMs, ClockPulseGrid::beatMs (bpm) / MidiClock::kPulsesPerBeat);
            ++f.offsetMoves;
            nextOffsetMs += kOffsetEveryS * 1000.0;
        }
    }
    const double stopMs = clock.nowMs();
    engine.stop();
    const auto sent = devices.getSent();

    // Pulses: each one's index from its stamp (its intended send time) on the timeline as it was
    // when it went, its ideal from the index. A change can put a pulse's time (offset included)
    // before the change itself (a negative offset, a faster tempo): then the change is its ideal.
    const auto idealOf = [&] (std::int64_t n, double knownAtMs, bool& overtaken)
    {
        const double beat = (double) n / MidiClock::kPulsesPerBeat;
        const auto& line = timeline.lineOfBeat (beat, knownAtMs);
        const double ideal = glide.sendTimeOf (line.msAt (beat));
        overtaken = timeline.isChange (line) && ideal < line.startMs;
        return overtaken ? line.startMs : ideal;
    };
    std::vector<PulseSample> samples;
    for (const auto& s : sent)
    {
        if (s.deviceIdentifier != kClockId || ! s.message.isMidiClock())
            continue;
        const double unshifted = glide.unshiftedAt (s.message.getTimeStamp());
        const double beat = timeline.lineAt (unshifted, s.timeMs).beatAt (unshifted);
        const auto n = (std::int64_t) std::llround (beat * MidiClock::kPulsesPerBeat);
        bool overtaken = false;
        samples.push_back ({ 0, n, idealOf (n, s.timeMs, overtaken), s.timeMs });
        if (overtaken)
        {
            ++f.overtakenPulses;
            f.overtakenWorstMs = std::max (f.overtakenWorstMs, s.timeMs - samples.back().idealMs);
        }
    }
    std::int64_t expected = 0;
    for (bool overtaken = false; idealOf (expected, stopMs, overtaken) < stopMs - kStopMarginMs;)
        ++expected;
    f.pulses = PulseFigures::of (samples, { expected });

    // The follower's sixteenths against voice 1's notes.
    FollowingDrumMachine machine;
    machine.takeFrom (sent, kClockId, 0);
    std::vector<double> errors;
    for (const auto& s : sent)
    {
        if (s.deviceIdentifier != kVoicesId || ! s.message.isNoteOn() || s.message.getChannel() != 1)
            continue;
        ++f.notes;
        const auto pulse = machine.sixteenthAt (glide.sendTimeOf (s.timeMs), kSixteenthToleranceMs);
        const auto sixteenth = std::llround (timeline.lineAt (s.timeMs).beatAt (s.timeMs) * 4.0);
        if (! pulse.has_value() || pulse->index != sixteenth * FollowingDrumMachine::kPulsesPerSixteenth)
        {
            ++f.unmatchedNotes;
            continue;
        }
        errors.push_back (std::abs (s.timeMs - glide.unshiftedAt (pulse->timeMs)));
    }
    std::sort (errors.begin(), errors.end());
    f.sixteenthP99Ms = BenchFigures::percentile (errors, 0.99);
    f.sixteenthMaxMs = errors.empty() ? 0.0 : errors.back();
    return f;
}
} // namespace LiveClockCondition
