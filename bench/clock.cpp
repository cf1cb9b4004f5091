// How exactly Zendrel gives MIDI clock. Timing Clock pulses go into the recording MIDI fake, which
// stamps every message on the steady clock, at 60, 120 and 300 BPM, to one output at offset 0 and
// to eight outputs (all at offset 0, and a mix of -20..+20 ms), alone and beside 16 voices x 1/32
// with humanize 0.5 (at the run's tempo: one engine has one tempo), each condition played by:
//   engine     the engine as built, on its own timer thread
//   reference  the same engine driven by a plain 1 ms juce::HighResolutionTimer, each due pulse
//              sent at its tick (what a JUCE program does by default)
//   floor      a bare thread of the engine's scheduling class sleeping to the same pulse times with
//              the same wait and doing nothing else: this machine's own wake-up limit (no voices)
// in interleaved rounds, each round starting the players and conditions one further on. Then one
// long round at 120 BPM to one output beside the voices (the last pulse no later than the p99: no
// drift), the wake-ups of one voice at 1/16 and 120 BPM with no clock output beside 15 voices that
// are off, and a loopback check of every engine run: each output's recorded Start and pulses go
// through Zendrel's own clock follower, which must read the set tempo within 0.05 BPM and put its
// tick 0 on step 0 within the output's offset +- 0.1 ms. Last, the live condition
// (LiveClockCondition.h): the summary condition with a tempo change every 2 s and an offset move
// every 3 s, beside the same set-up held steady.
//
//   bench_clock [--seconds N] [--rounds N] [--long-seconds N] [--live-seconds N] [--quick] [--load]
// Defaults: 30 s runs, 3 rounds, a 600 s long round, 60 s live runs. --quick: 5 s runs, 1 round, a
// 30 s long round, 20 s live runs.
// --load keeps every core busy with a stress-ng child process for the whole run.
#include "base/ExactEquality.h"
#include "sync/MidiClock.h"
#include "bench/BenchFigures.h"
#include "bench/BenchVoices.h"
#include "bench/FloorPlayer.h"
#include "bench/LiveClockCondition.h"
#include "bench/PulseFigures.h"
#include "bench/ReferenceTimer.h"
#include "bench/StressLoad.h"
#include "sync/ClockPulseGrid.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingMidiDevices.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace
{
constexpr std::uint32_t kSeed = 1;
constexpr float kTempos[] = { 60.0f, 120.0f, 300.0f };
constexpr int kManyOutputs = 8;
constexpr double kMixedOffsetSpanMs = 20.0; // the mix: evenly from -20 to +20 ms
constexpr double kLoopbackBpmLimit = 0.05, kLoopbackTick0LimitMs = 0.1;
// A pulse due this close before Stop may still be on its way when Stop comes: not expected.
constexpr double kStopMarginMs = 5.0;

enum class Player
{
    engine,
    reference,
    floor
};

const char* nameOf (Player p)
{
    return p == Player::engine ? "engine" : p == Player::reference ? "reference" : "floor";
}

struct Condition
{
    float bpm = 120.0f;
    int outputs = 1;
    bool mixed = false; // offsets -20..+20 ms, else all 0
    bool voices = false; // beside 16 voices x 1/32

    std::vector<double> offsetsMs() const
    {
        std::vector<double> offsets;
        for (int i = 0; i < outputs; ++i)
            offsets.push_back (mixed && outputs > 1 ? -kMixedOffsetSpanMs + 2.0 * kMixedOffsetSpanMs * i / (outputs - 1)
                                                    : 0.0);
        return offsets;
    }

    bool sameOutputsAs (const Condition& o) const
    {
        return exactlyEqual (bpm, o.bpm) && outputs == o.outputs && mixed == o.mixed;
    }
};

std::vector<Condition> allConditions()
{
    std::vector<Condition> conditions;
    for (const bool voices : { false, true })
        for (const float bpm : kTempos)
            for (const auto& [outputs, mixed] :
                 { std::pair { 1, false }, std::pair { kManyOutputs, false }, std::pair { kManyOutputs, true } })
                conditions.push_back ({ bpm, outputs, mixed, voices });
    return conditions;
}

struct Run
{
    Player player = Player::engine;
    Condition condition;
    int round = 0;
    PulseFigures figures;
    double wakeupsPerS = 0, cpuPct = 0;
    double spinPct = 0; // the part of cpuPct the timer thread spent spinning to meet its times
    std::string sched;
    // The loopback through the clock follower (engine only): the worst over the outputs.
    double loopBpmError = 0, loopTick0ErrorMs = 0;
    bool looped = false;
};

juce::String outputId (int i) { return "clock-" + juce::String (i + 1); }

/** What each output's recorded clock tells Zendrel's own follower: the largest tempo error and
    the largest distance of its tick 0 from step 0 plus the output's offset. */
void loopBack (const std::vector<RecordingMidiDevices::Sent>& sent, const Condition& c, double stepZeroMs, Run& run)
{
    const auto offsets = c.offsetsMs();
    for (int lane = 0; lane < c.outputs; ++lane)
    {
        ManualClock clock (0.0);
        MIDIClockSync follower (clock);
        double tick0Ms = std::numeric_limits<double>::quiet_NaN();
        follower.onClockTick = [&] (int tick)
        {
            if (tick == 0)
                tick0Ms = clock.nowMs();
        };

        for (const auto& s : sent)
        {
            if (s.deviceIdentifier != outputId (lane) || s.message.isMidiStop())
                continue;
            clock.setMs (s.timeMs);
            follower.handleIncomingMidiMessage (nullptr, s.message);
        }

        run.loopBpmError = std::max (run.loopBpmError, std::abs (follower.getBpm() - (double) c.bpm));
        const double tick0Error = std::isnan (tick0Ms) ? std::numeric_limits<double>::infinity()
                                                       : std::abs (tick0Ms - (stepZeroMs + offsets[(size_t) lane]));
        run.loopTick0ErrorMs = std::max (run.loopTick0ErrorMs, tick0Error);
    }
    run.looped = true;
}

/** The engine's pulses on every clock output, as samples on their ideal grid. */
std::vector<PulseSample> pulsesOf (const std::vector<RecordingMidiDevices::Sent>& sent, const Condition& c,
                                   double originMs)
{
    const auto offsets = c.offsetsMs();
    const double beat = ClockPulseGrid::beatMs (c.bpm), pulseMs = beat / (double) MidiClock::kPulsesPerBeat;
    std::vector<PulseSample> samples;
    for (const auto& s : sent)
    {
        if (! s.message.isMidiClock())
            continue;
        for (int lane = 0; lane < c.outputs; ++lane)
        {
            if (s.deviceIdentifier != outputId (lane))
                continue;
            const double laneOrigin = originMs + offsets[(size_t) lane];
            const auto n = (std::int64_t) std::llround ((s.message.getTimeStamp() - laneOrigin) / pulseMs);
            samples.push_back (
                { lane, n, ClockPulseGrid::pulseTimeMs (originMs, beat, n) + offsets[(size_t) lane], s.timeMs });
        }
    }
    return samples;
}

/** How many pulses each output of `c` should have sent: every one due from the start at
    `originMs` (plus the output's offset) until kStopMarginMs before the Stop at `stopMs`. */
std::vector<std::int64_t> expectedPulses (const Condition& c, double originMs, double stopMs)
{
    std::vector<std::int64_t> expected;
    for (const double offset : c.offsetsMs())
        expected.push_back (PulseFigures::expectedPulses (originMs + offset, stopMs - kStopMarginMs, c.bpm));
    return expected;
}

/** The engine (on its thread, or driven by the 1 ms reference timer) giving clock for `seconds`. */
Run runEngine (Player player, const Condition& c, double seconds)
{
    RecordingMidiDevices devices { SystemClock::get() };
    for (int i = 0; i < c.outputs; ++i)
        devices.addOutput (outputId (i), "Clock " + juce::String (i + 1));
    devices.addOutput ("voices", "Voices");
    const double pulsesPerS = c.bpm / 60.0 * MidiClock::kPulsesPerBeat * c.outputs;
    const double notesPerS = c.voices ? 2.0 * BenchVoices::kVoices * c.bpm / 60.0 * 8.0 : 0.0;
    devices.reserveSent ((size_t) (seconds * (pulsesPerS + notesPerS)) + 1000);
    MIDIOutputPool pool { devices };
    pool.refreshDevices();

    const auto mode =
        player == Player::reference ? SequencerEngine::TimerMode::manual : SequencerEngine::TimerMode::realTime;
    SequencerEngine engine (pool, SystemClock::get(), kSeed, mode);
    if (c.voices)
        BenchVoices::setUp (engine, "voices", c.bpm);
    else
        engine.getVoice (0)->active = false; // the clock alone
    engine.setTempo (c.bpm);
    engine.setClockWhileStopped (false);
    const auto offsets = c.offsetsMs();
    for (int i = 0; i < c.outputs; ++i)
        engine.setClockOutput (outputId (i), "Clock " + juce::String (i + 1), true, (float) offsets[(size_t) i]);

    ReferenceTimer timer (engine);
    Run run;
    run.player = player;
    run.condition = c;

    const double cpuBefore = BenchFigures::cpuSeconds();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    const auto runsBefore = engine.getTimerRuns();
    const double spunBefore = engine.getTimerSpunMs();
    engine.start();
    const double origin = engine.getTransportStartMs();
    if (player == Player::reference)
        timer.startTimer (1);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    const double stopMs = SystemClock::get().nowMs();
    if (player == Player::reference)
        timer.stopTimer();
    engine.stop();
    const double wallS = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    run.cpuPct = 100.0 * (BenchFigures::cpuSeconds() - cpuBefore) / wallS;
    run.spinPct = (engine.getTimerSpunMs() - spunBefore) / (10.0 * wallS);
    const double wakeups =
        player == Player::reference ? (double) timer.callbacks.load() : (double) (engine.getTimerRuns() - runsBefore);
    run.wakeupsPerS = wakeups / wallS;
    run.sched =
        player == Player::reference ? timer.describeScheduling() : TimerThread::describe (engine.getTimerScheduling());

    const auto sent = devices.getSent();
    run.figures = PulseFigures::of (pulsesOf (sent, c, origin), expectedPulses (c, origin, stopMs));
    if (player == Player::engine)
        loopBack (sent, c, origin, run);
    return run;
}

/** The floor: a bare thread sleeping to the pulse times of every output for `seconds`. */
Run runFloor (const Condition& c, double seconds)
{
    const auto offsets = c.offsetsMs();
    const double beat = ClockPulseGrid::beatMs (c.bpm);
    // Far enough ahead that the earliest output's first pulse is still to come.
    const double origin = SystemClock::get().nowMs() + kMixedOffsetSpanMs + 5.0;
    const auto count = (std::int64_t) (seconds * c.bpm / 60.0 * MidiClock::kPulsesPerBeat);

    std::vector<PulseSample> samples;
    for (std::int64_t n = 0; n < count; ++n)
        for (int lane = 0; lane < c.outputs; ++lane)
            samples.push_back (
                { lane, n, ClockPulseGrid::pulseTimeMs (origin, beat, n) + offsets[(size_t) lane], 0.0 });
    std::stable_sort (samples.begin(), samples.end(),
                      [] (const PulseSample& a, const PulseSample& b) { return a.idealMs < b.idealMs; });

    std::vector<double> due;
    for (const auto& s : samples)
        due.push_back (s.idealMs);
    FloorPlayer floor (SystemClock::get(), due);

    Run run;
    run.player = Player::floor;
    run.condition = c;
    const double cpuBefore = BenchFigures::cpuSeconds();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    floor.play();
    const double wallS = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    run.cpuPct = 100.0 * (BenchFigures::cpuSeconds() - cpuBefore) / wallS;
    run.wakeupsPerS = (double) floor.getRuns() / wallS;
    run.sched = TimerThread::describe (floor.getScheduling());

    std::vector<PulseSample> served;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        if (std::isnan (floor.getSentMs()[i]))
            continue;
        served.push_back (samples[i]);
        served.back().sentMs = floor.getSentMs()[i];
    }
    run.figures = PulseFigures::of (served);
    run.figures.lost += (long) (samples.size() - served.size());
    return run;
}

/** Wake-ups a second of one voice at 1/16 and 120 BPM beside 15 voices that are off, no clock output. */
double oneVoiceWakeupsPerS (double seconds)
{
    RecordingMidiDevices devices { SystemClock::get() };
    devices.addOutput ("voices", "Voices");
    devices.reserveSent ((size_t) (seconds * 20.0) + 1000);
    MIDIOutputPool pool { devices };
    pool.refreshDevices();
    SequencerEngine engine (pool, SystemClock::get(), kSeed);
    BenchVoices::setUp (engine, "voices", 120.0f);
    BenchVoices::setHumanize (engine, 0.0f);
    engine.getVoice (0)->division = 4; // 1/16
    for (int i = 1; i < engine.getNumVoices(); ++i)
        engine.getVoice (i)->active = false;

    const auto before = engine.getTimerRuns();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    engine.start();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
    engine.stop();
    return (double) (engine.getTimerRuns() - before)
           / ((juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0);
}

// p99_ms is one-sided (of signed lateness); abs_p99 is of the error's size, early_pct the share
// sent more than 5 us early and min_ms the earliest.
void printHeader()
{
    std::printf ("%5s  %-9s  %4s  %4s  %-6s  %6s  %7s  %7s  %7s  %7s  %7s  %9s  %7s  %9s  %10s  %4s  %7s  %9s  %7s  "
                 "%-5s  %8s  %9s\n",
                 "round", "player", "bpm", "outs", "offset", "voices", "pulses", "p50_ms", "p99_ms", "abs_p99", "max_ms",
                 "early_pct", "min_ms", "int_sd_us", "int_p99_us", "lost", "doubled", "wakeups_s", "cpu_pct", "sched",
                 "loop_bpm", "loop_t0_ms");
}

void printRun (const Run& r)
{
    const auto& c = r.condition;
    const auto& f = r.figures;
    std::printf ("%5d  %-9s  %4.0f  %4d  %-6s  %6d  %7zu  %7.3f  %7.3f  %7.3f  %7.3f  %9.2f  %7.3f  %9.1f  %10.1f  %4ld  "
                 "%7ld  %9.1f  %7.2f  %-5s",
                 r.round, nameOf (r.player), c.bpm, c.outputs, c.mixed ? "mix" : "0", c.voices ? BenchVoices::kVoices : 0,
                 f.pulses, f.p50, f.p99, f.absP99, f.worst, 100.0 * f.earlyShare, f.earliest, f.intervalSdUs,
                 f.intervalP99Us, f.lost, f.doubled, r.wakeupsPerS, r.cpuPct, r.sched.c_str());
    if (r.looped)
        std::printf ("  %8.4f  %9.4f", r.loopBpmError, r.loopTick0ErrorMs);
    std::printf ("\n");
    std::fflush (stdout);
}

/** The median of `field` over the runs of `player` in the condition (the floor: its outputs). */
template <typename Field>
double medianOf (const std::vector<Run>& runs, Player player, const Condition& c, Field field)
{
    std::vector<double> values;
    for (const auto& r : runs)
        if (r.player == player && r.condition.sameOutputsAs (c)
            && (player == Player::floor || r.condition.voices == c.voices))
            values.push_back ((double) field (r));
    return BenchFigures::median (values);
}

/** The largest `field` over the rounds of `player` in the condition: the worst round beside the median. */
template <typename Field>
double worstOf (const std::vector<Run>& runs, Player player, const Condition& c, Field field)
{
    double worst = 0.0;
    for (const auto& r : runs)
        if (r.player == player && r.condition.sameOutputsAs (c)
            && (player == Player::floor || r.condition.voices == c.voices))
            worst = std::max (worst, (double) field (r));
    return worst;
}

const char* verdict (bool met) { return met ? "met" : "NOT met"; }

void printLive (const char* name, const LiveClockCondition::Figures& f)
{
    const auto& p = f.pulses;
    std::printf ("  %-6s  pulses %zu  p50 %.3f ms  p99 %.3f ms  abs_p99 %.3f ms  max %.3f ms  int_sd %.1f us  "
                 "int_p99 %.1f us  lost %ld  doubled %ld  sixteenth p99 %.3f ms max %.3f ms (%ld notes, %ld off "
                 "their sixteenth)  tempo changes %d  offset moves %d  overtaken by a change %ld pulses, latest %.3f ms  "
                 "longest change call %.1f us\n",
                 name, p.pulses, p.p50, p.p99, p.absP99, p.worst, p.intervalSdUs, p.intervalP99Us, p.lost, p.doubled,
                 f.sixteenthP99Ms, f.sixteenthMaxMs, f.notes, f.unmatchedNotes, f.tempoChanges, f.offsetMoves,
                 f.overtakenPulses, f.overtakenWorstMs, f.moveBracketUs);
    std::fflush (stdout);
}
} // namespace

int main (int argc, char** argv)
{
    const bool quick = BenchFigures::hasFlag (argc, argv, "--quick");
    const double seconds = BenchFigures::option (argc, argv, "--seconds", quick ? 5.0 : 30.0, 2.0);
    const double longSeconds = BenchFigures::option (argc, argv, "--long-seconds", quick ? 30.0 : 600.0, 2.0);
    const int rounds = (int) BenchFigures::option (argc, argv, "--rounds", quick ? 1.0 : 3.0, 1.0);
    const double liveSeconds = BenchFigures::option (argc, argv, "--live-seconds", quick ? 20.0 : 60.0, 7.0);
    const bool withLoad = BenchFigures::hasFlag (argc, argv, "--load");

    const auto conditions = allConditions();
    // Each round: engine and reference in every condition, the floor in each set of outputs.
    std::vector<std::pair<Player, Condition>> turns;
    for (const auto& c : conditions)
    {
        turns.push_back ({ Player::engine, c });
        turns.push_back ({ Player::reference, c });
        if (! c.voices)
            turns.push_back ({ Player::floor, c });
    }
    const double oneVoiceSeconds = 10.0;
    const double totalSeconds =
        rounds * (double) turns.size() * (seconds + 0.5) + longSeconds + oneVoiceSeconds + 2.0 * liveSeconds + 10.0;

    std::unique_ptr<StressLoad> load;
    if (withLoad)
    {
        load = std::make_unique<StressLoad> (totalSeconds);
        if (! load->isRunning())
            std::printf ("could not start stress-ng; the run has no load\n");
    }
    const bool loaded = load != nullptr && load->isRunning();

    std::printf (
        "clock output: %d rounds of %zu runs of %.0f s, a %.0f s long round (about %.0f min in all), load: %s\n",
        rounds, turns.size(), seconds, longSeconds, totalSeconds / 60.0, loaded ? "stress-ng on every core" : "none");
    printHeader();

    std::vector<Run> runs;
    for (int round = 1; round <= rounds; ++round)
    {
        // Each round starts one turn further on (and the players of a condition take turns).
        for (size_t t = 0; t < turns.size(); ++t)
        {
            const auto& [player, c] = turns[(t + (size_t) (round - 1) * 4) % turns.size()];
            auto run = player == Player::floor ? runFloor (c, seconds) : runEngine (player, c, seconds);
            run.round = round;
            printRun (run);
            runs.push_back (run);
        }
    }

    std::printf ("\nlong round: 120 BPM, one output at offset 0, beside 16 voices, %.0f s\n", longSeconds);
    printHeader();
    const Condition summaryCondition { 120.0f, 1, false, true };
    auto longRun = runEngine (Player::engine, summaryCondition, longSeconds);
    printRun (longRun);
    std::printf ("last pulse %.3f ms late, p99 %.3f ms: %s\n", longRun.figures.lastLatenessMs, longRun.figures.p99,
                 longRun.figures.lastLatenessMs <= longRun.figures.p99 ? "no drift" : "LATER THAN THE P99");

    const double oneVoice = oneVoiceWakeupsPerS (oneVoiceSeconds);
    std::printf ("one voice at 1/16 and 120 BPM beside 15 voices that are off, no clock output: %.1f wake-ups/s\n",
                 oneVoice);

    std::printf ("\nlive: 120 BPM, one output at offset 0, beside 16 voices (voice 1 at 1/16 without humanize), "
                 "%.0f s; a tempo change every %.0f s, an offset move every %.0f s\n",
                 liveSeconds, LiveClockCondition::kTempoEveryS, LiveClockCondition::kOffsetEveryS);
    const auto steadyLive = LiveClockCondition::run (liveSeconds, false, kSeed);
    const auto live = LiveClockCondition::run (liveSeconds, true, kSeed);
    printLive ("steady", steadyLive);
    printLive ("live", live);
    load.reset();

    // Medians over the rounds, per condition.
    std::printf ("\nmedians over %d rounds (worst_p99, worst_max: the worst round's)\n", rounds);
    std::printf ("%-9s  %4s  %4s  %-6s  %6s  %7s  %7s  %7s  %9s  %7s  %9s  %9s  %9s  %10s  %9s  %7s  %8s\n", "player", "bpm",
                 "outs", "offset", "voices", "p99_ms", "abs_p99", "max_ms", "early_pct", "min_ms", "worst_p99",
                 "worst_max", "int_sd_us", "int_p99_us", "wakeups_s", "cpu_pct", "spin_pct");
    const auto p99 = [] (const Run& r) { return r.figures.p99; };
    const auto absP99 = [] (const Run& r) { return r.figures.absP99; };
    const auto early = [] (const Run& r) { return r.figures.earlyShare; };
    const auto earliest = [] (const Run& r) { return r.figures.earliest; };
    const auto worst = [] (const Run& r) { return r.figures.worst; };
    const auto sd = [] (const Run& r) { return r.figures.intervalSdUs; };
    const auto int99 = [] (const Run& r) { return r.figures.intervalP99Us; };
    const auto wakeups = [] (const Run& r) { return r.wakeupsPerS; };
    const auto cpu = [] (const Run& r) { return r.cpuPct; };
    const auto spin = [] (const Run& r) { return r.spinPct; };
    for (const auto& c : conditions)
        for (const Player player : { Player::engine, Player::reference, Player::floor })
        {
            if (player == Player::floor && c.voices)
                continue;
            const auto m = [&] (auto field) { return medianOf (runs, player, c, field); };
            const auto w = [&] (auto field) { return worstOf (runs, player, c, field); };
            std::printf ("%-9s  %4.0f  %4d  %-6s  %6d  %7.3f  %7.3f  %7.3f  %9.2f  %7.3f  %9.3f  %9.3f  %9.1f  %10.1f  "
                         "%9.1f  %7.2f  %8.2f\n",
                         nameOf (player), c.bpm, c.outputs, c.mixed ? "mix" : "0", c.voices ? BenchVoices::kVoices : 0,
                         m (p99), m (absP99), m (worst), 100.0 * m (early), m (earliest), w (p99), w (worst), m (sd),
                         m (int99), m (wakeups), m (cpu), m (spin));
        }

    long lost = 0, doubled = 0, refLost = 0, refDoubled = 0;
    double loopBpm = 0.0, loopTick0 = 0.0;
    for (const auto& r : runs)
    {
        if (r.player == Player::engine)
        {
            lost += r.figures.lost;
            doubled += r.figures.doubled;
            loopBpm = std::max (loopBpm, r.loopBpmError);
            loopTick0 = std::max (loopTick0, r.loopTick0ErrorMs);
        }
        else if (r.player == Player::reference)
        {
            refLost += r.figures.lost;
            refDoubled += r.figures.doubled;
        }
    }
    lost += longRun.figures.lost;
    doubled += longRun.figures.doubled;

    const Condition alone120 { 120.0f, 1, false, false }, beside300 { 300.0f, 1, false, true },
        alone300 { 300.0f, 1, false, false };
    const auto e = [&] (const Condition& c, auto field) { return medianOf (runs, Player::engine, c, field); };
    const auto ref = [&] (const Condition& c, auto field) { return medianOf (runs, Player::reference, c, field); };
    const auto fl = [&] (const Condition& c, auto field) { return medianOf (runs, Player::floor, c, field); };
    const auto& s = summaryCondition;

    std::printf ("\ngoals (the summary's condition: 120 BPM, one output at offset 0, beside 16 voices):\n");
    std::printf ("  pulse p99 %.3f ms <= 0.08 ms and <= 1.25 x floor %.3f ms: %s\n", e (s, p99), fl (s, p99),
                 verdict (e (s, p99) <= 0.08 && e (s, p99) <= 1.25 * fl (s, p99)));
    const auto w = [&] (const Condition& c, auto field) { return worstOf (runs, Player::engine, c, field); };
    std::printf ("  both ways: |error| p99 %.3f ms (the one-sided p99 above %.3f), %.2f %% of pulses sent more than "
                 "5 us early (earliest %.3f ms); the worst round: p99 %.3f ms, max %.3f ms\n",
                 e (s, absP99), e (s, p99), 100.0 * e (s, early), e (s, earliest), w (s, p99), w (s, worst));
    std::printf ("  interval SD at 120 BPM %.1f us <= 20 us and <= 1.25 x floor %.1f us: %s\n", e (s, sd), fl (s, sd),
                 verdict (e (s, sd) <= 20.0 && e (s, sd) <= 1.25 * fl (s, sd)));
    std::printf ("  interval SD at 300 BPM %.1f us <= 30 us and <= 1.25 x floor %.1f us: %s\n", e (beside300, sd),
                 fl (beside300, sd),
                 verdict (e (beside300, sd) <= 30.0 && e (beside300, sd) <= 1.25 * fl (beside300, sd)));
    std::printf ("  alone: p99 %.3f ms (floor %.3f), SD %.1f us at 120 (floor %.1f), %.1f us at 300 (floor %.1f)\n",
                 e (alone120, p99), fl (alone120, p99), e (alone120, sd), fl (alone120, sd), e (alone300, sd),
                 fl (alone300, sd));
    std::printf ("  lost (against every pulse due from Start to %.0f ms before Stop) %ld, doubled %ld: %s\n",
                 kStopMarginMs, lost, doubled, verdict (lost == 0 && doubled == 0));
    std::printf ("  cpu %.2f %% <= reference %.2f %% (beside the voices); alone %.2f %% <= %.2f %%: %s\n", e (s, cpu),
                 ref (s, cpu), e (alone120, cpu), ref (alone120, cpu),
                 verdict (e (s, cpu) <= ref (s, cpu) && e (alone120, cpu) <= ref (alone120, cpu)));
    std::printf ("  long round: last pulse no later than the p99: %s\n",
                 verdict (longRun.figures.lastLatenessMs <= longRun.figures.p99));
    std::printf ("  one voice 1/16 at 120 BPM, no clock output: %.1f wake-ups/s <= 20: %s\n", oneVoice,
                 verdict (oneVoice <= 20.0));
    std::printf (
        "  loopback: tempo within %.4f BPM (<= %.2f), tick 0 within %.4f ms of step 0 + offset (<= %.1f): %s\n",
        loopBpm, kLoopbackBpmLimit, loopTick0, kLoopbackTick0LimitMs,
        verdict (loopBpm <= kLoopbackBpmLimit && loopTick0 <= kLoopbackTick0LimitMs));

    const auto& lp = live.pulses;
    std::printf ("  live (tempo every %.0f s, offset every %.0f s, against the timeline plus the glide): pulse p99 "
                 "%.3f ms <= 0.08 ms, interval SD %.1f us <= 20 us, sixteenth error p99 %.3f ms <= 0.1 ms, lost %ld, "
                 "doubled %ld, notes off their sixteenth %ld: %s\n",
                 LiveClockCondition::kTempoEveryS, LiveClockCondition::kOffsetEveryS, lp.p99, lp.intervalSdUs,
                 live.sixteenthP99Ms, lp.lost, lp.doubled, live.unmatchedNotes,
                 verdict (lp.p99 <= 0.08 && lp.intervalSdUs <= 20.0 && live.sixteenthP99Ms <= 0.1 && lp.lost == 0
                          && lp.doubled == 0 && live.unmatchedNotes == 0));
    std::printf ("  live against steady: p99 %.3f ms (the summary's %.3f, steady beside it %.3f), interval SD %.1f us "
                 "(%.1f, %.1f), max %.3f ms (%.3f, %.3f), sixteenth p99 %.3f ms (steady %.3f)\n",
                 lp.p99, e (s, p99), steadyLive.pulses.p99, lp.intervalSdUs, e (s, sd), steadyLive.pulses.intervalSdUs,
                 lp.worst, e (s, worst), steadyLive.pulses.worst, live.sixteenthP99Ms, steadyLive.sixteenthP99Ms);

    const auto firstEngine =
        std::find_if (runs.begin(), runs.end(), [] (const Run& r) { return r.player == Player::engine; });
    const auto engineSched = firstEngine == runs.end() ? longRun.sched : firstEngine->sched;
    std::printf (
        "clock load=%d outputs=1 offset_ms=0 voices=%d rounds=%d seconds=%.0f p99_ms=%.3f interval_sd_us=%.1f "
        "interval_p99_us=%.1f sd300_us=%.1f max_ms=%.3f lost=%ld doubled=%ld wakeups_per_s=%.1f cpu_pct=%.2f "
        "floor_p99_ms=%.3f floor_interval_sd_us=%.1f floor_sd300_us=%.1f floor_wakeups_per_s=%.1f ref_p99_ms=%.3f "
        "ref_interval_sd_us=%.1f ref_sd300_us=%.1f ref_max_ms=%.3f ref_lost=%ld ref_doubled=%ld ref_wakeups_per_s=%.1f "
        "ref_cpu_pct=%.2f alone_cpu_pct=%.2f ref_alone_cpu_pct=%.2f long_seconds=%.0f long_p99_ms=%.3f long_last_ms=%.3f "
        "one_voice_wakeups_per_s=%.1f loop_bpm_err=%.4f loop_tick0_err_ms=%.4f spin_cpu_pct=%.2f abs_p99_ms=%.3f "
        "early_pct=%.2f earliest_ms=%.3f worst_round_p99_ms=%.3f worst_round_max_ms=%.3f sched=%s\n",
        loaded ? 1 : 0, BenchVoices::kVoices, rounds, seconds, e (s, p99), e (s, sd), e (s, int99), e (beside300, sd),
        e (s, worst), lost, doubled, e (s, wakeups), e (s, cpu), fl (s, p99), fl (s, sd), fl (beside300, sd),
        fl (s, wakeups), ref (s, p99), ref (s, sd), ref (beside300, sd), ref (s, worst), refLost, refDoubled,
        ref (s, wakeups), ref (s, cpu), e (alone120, cpu), ref (alone120, cpu), longSeconds, longRun.figures.p99,
        longRun.figures.lastLatenessMs, oneVoice, loopBpm, loopTick0, e (s, spin), e (s, absP99), 100.0 * e (s, early),
        e (s, earliest), w (s, p99), w (s, worst), engineSched.c_str());
    std::printf ("clock_live load=%d outputs=1 voices=%d seconds=%.0f tempo_every_s=%.0f offset_every_s=%.0f "
                 "tempo_changes=%d offset_moves=%d p99_ms=%.3f abs_p99_ms=%.3f interval_sd_us=%.1f "
                 "interval_p99_us=%.1f max_ms=%.3f lost=%ld doubled=%ld sixteenth_p99_ms=%.3f sixteenth_max_ms=%.3f "
                 "notes=%ld notes_off_sixteenth=%ld overtaken_pulses=%ld overtaken_latest_ms=%.3f "
                 "change_call_max_us=%.1f steady_p99_ms=%.3f steady_interval_sd_us=%.1f steady_max_ms=%.3f "
                 "steady_sixteenth_p99_ms=%.3f summary_p99_ms=%.3f summary_interval_sd_us=%.1f\n",
                 loaded ? 1 : 0, BenchVoices::kVoices, liveSeconds, LiveClockCondition::kTempoEveryS,
                 LiveClockCondition::kOffsetEveryS, live.tempoChanges, live.offsetMoves, lp.p99, lp.absP99,
                 lp.intervalSdUs, lp.intervalP99Us, lp.worst, lp.lost, lp.doubled, live.sixteenthP99Ms,
                 live.sixteenthMaxMs, live.notes, live.unmatchedNotes, live.overtakenPulses, live.overtakenWorstMs,
                 live.moveBracketUs, steadyLive.pulses.p99, steadyLive.pulses.intervalSdUs, steadyLive.pulses.worst,
                 steadyLive.sixteenthP99Ms, e (s, p99), e (s, sd));
    return 0;
}
