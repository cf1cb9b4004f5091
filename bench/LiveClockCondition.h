// The clock benchmark's live condition: the summary condition (one clock output, 16 voices) while
// the tempo changes every kTempoEveryS (seeded, kLowestBpm..kHighestBpm) and the output's offset
// moves every kOffsetEveryS (seeded, within the allowed range), or the same set-up held steady.
//
// Each pulse is measured against its ideal send time: its beat (n / 24) on the transport's beat
// timeline, each segment read from the engine right after the change that began it, plus the
// output's offset at that time as the glide has it. The glide is worked out with OffsetGlide
// itself, from the same arguments the engine gives it, but at the time the bench read just before
// the move (the engine reads its own a few microseconds later: moveBracketUs says how many at most).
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
// Pulses this soon after a tempo change may keep the segment before (steps decided on it).
constexpr double kNearChangeMs = 2.0;
const juce::String kClockId = "clock-1", kVoicesId = "voices";

/** What one run gave. */
struct Figures
{
    PulseFigures pulses; // lateness and intervals against the timeline plus the glide
    double sixteenthP99Ms = 0.0, sixteenthMaxMs = 0.0; // |note-on minus its sixteenth's pulse|
    long notes = 0, unmatchedNotes = 0; // note-ons of voice 1; those with no pulse on their sixteenth
    int tempoChanges = 0, offsetMoves = 0;
    double moveBracketUs = 0.0; // the longest setTempo or setClockOutput call
    long nearChangePulses = 0;
    double nearChangeWorstMs = 0.0; // the largest |lateness| of those
};

/** The segments of the beat timeline a run went through, in order (beats grow with time). */
class TimelineRecord final
{
public:
    void add (const BeatLine& line) { lines.push_back (line); }

    /** When `beat` falls, on the segment in force then. */
    double msAt (double beat) const
    {
        const BeatLine* line = &lines.front();
        for (const auto& l : lines)
            if (l.startBeat <= beat)
                line = &l;
        return line->msAt (beat);
    }

    double beatAt (double ms) const
    {
        const BeatLine* line = &lines.front();
        for (const auto& l : lines)
            if (l.startMs <= ms)
                line = &l;
        return line->beatAt (ms);
    }

    /** Whether `ms` lies within kNearChangeMs after a change of tempo. */
    bool nearChange (double ms) const
    {
        for (size_t i = 1; i < lines.size(); ++i)
            if (ms >= lines[i].startMs && ms < lines[i].startMs + kNearChangeMs)
                return true;
        return false;
    }

private:
    std::vector<BeatLine> lines;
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
    timeline.add (engine.getBeatLine());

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
            timeline.add (engine.getBeatLine());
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

    // Pulses: each one's index from its stamp (its intended send time), its ideal from the index.
    const auto idealOf = [&] (std::int64_t n)
    { return glide.sendTimeOf (timeline.msAt ((double) n / MidiClock::kPulsesPerBeat)); };
    std::vector<PulseSample> samples;
    for (const auto& s : sent)
    {
        if (s.deviceIdentifier != kClockId || ! s.message.isMidiClock())
            continue;
        const double beat = timeline.beatAt (glide.unshiftedAt (s.message.getTimeStamp()));
        const auto n = (std::int64_t) std::llround (beat * MidiClock::kPulsesPerBeat);
        samples.push_back ({ 0, n, idealOf (n), s.timeMs });
        if (timeline.nearChange (timeline.msAt ((double) n / MidiClock::kPulsesPerBeat)))
        {
            ++f.nearChangePulses;
            f.nearChangeWorstMs = std::max (f.nearChangeWorstMs, std::abs (s.timeMs - samples.back().idealMs));
        }
    }
    std::int64_t expected = 0;
    while (idealOf (expected) < stopMs - kStopMarginMs)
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
        const auto sixteenth = std::llround (timeline.beatAt (s.timeMs) * 4.0);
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
