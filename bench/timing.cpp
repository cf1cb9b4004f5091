// How tightly notes leave on time. 16 voices at 1/32 and 300 BPM (640 notes a second), humanize
// 0.5 on every voice so that the notes fall at hundreds of distinct times a second, play into the
// recording MIDI fake, which stamps every message on the steady clock; each note-on carries the
// time it was meant for, so its lateness is the stamp minus that time.
//
// Three players take turns in the same process, each round starting with the next one:
//   engine     the engine as built, on its own timer thread
//   capture    the same with the capture recorder listening, and another thread copying the
//              capture out and writing it as a MIDI file every 2 s (Capture pressed again and again)
//   reference  the same engine driven by a plain 1 ms juce::HighResolutionTimer, each due note
//              sent at its tick (the design before the engine had its own thread)
//   lanes      the engine as built with two controller lanes on every voice, each with a lock of
//              its own (0.5), so that about half its values change at every pass: its note
//              lateness against the engine's, and the share of its control changes that repeated
//              the value its lane sent last on that channel (none should)
//   rhythm     the engine as built with swing 66 % and ratchets of 4 on half the steps on every
//              voice (up to 4x the notes): lateness of every note-on, repeats included, against
//              the time it could keep (no earlier than its voice's previous note), steps lost and
//              doubled
//   floor      a bare thread of the engine's scheduling class that sleeps to the same send times
//              (those of the engine's set-up and seed on a perfect clock) with the same wait and
//              does nothing else: this machine's own wake-up limit; also with immediate-send
//              windows of 20 and 50 us beside the engine's (floor20us, floor50us)
// Each prints its timer wake-ups per second beside its lateness.
//
// Then, in the same run and under the same load, the clock output: Timing Clock to one output at
// offset 0, at 120 and at 300 BPM, from the engine's own timer thread and from the same 1 ms
// juce::HighResolutionTimer reference, each pulse stamped at the device seam; it prints lateness
// against the ideal grid and the error of each interval between pulses.
//
//   bench_timing [--seconds N] [--rounds N] [--clock-seconds N] [--load]
// --load keeps every core busy with a stress-ng child process for the whole run.
#include "base/ExactEquality.h"
#include "sync/MidiClock.h"
#include "bench/BenchFigures.h"
#include "bench/BenchVoices.h"
#include "bench/FloorPlayer.h"
#include "bench/PulseFigures.h"
#include "bench/ReferenceTimer.h"
#include "bench/RhythmFigures.h"
#include "bench/StressLoad.h"
#include "bench/TimingClockOutput.h"
#include "capture/CaptureMidiFile.h"
#include "sync/ClockPulseGrid.h"
#include "engine/SequencerEngine.h"
#include "tests/support/EngineRig.h"
#include "tests/support/RecordingMidiDevices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace
{
using namespace TimingClockOutput;
using BenchFigures::cpuSeconds;
using BenchFigures::median;
using BenchFigures::percentile;
using BenchFigures::threadCpuSeconds;
using BenchVoices::kDivision;
using BenchVoices::kVoices;
using BenchVoices::setHumanize;
constexpr float kBpm = 300.0f;
// Every player, and the perfect-clock run it is compared with, draws from the same seed.
constexpr std::uint32_t kSeed = 1;
// The last moments play without humanize, so that each voice's last note lies exactly on its slot
// and the number of slots that should have sounded is known.
constexpr double kTailSeconds = 0.5;
// The immediate-send window (a time due within it of a wake-up goes at once, early) for the floor:
// the engine's, and smaller ones tried beside it in the same run.
struct ImmediateWindow
{
    const char* player;
    double ms;
};
constexpr ImmediateWindow kFloorWindows[] = { { "floor", SequencerEngine::kImmediateSendMs },
                                              { "floor20us", 0.02 },
                                              { "floor50us", 0.05 } };
constexpr int kPlayers = 8; // engine, capture, reference, floor, lanes, floor20us, floor50us, rhythm

void setUpVoices (SequencerEngine& engine, const juce::String& device) { BenchVoices::setUp (engine, device, kBpm); }

struct Run
{
    const char* player = "";
    int round = 0;
    size_t notes = 0;
    double p50 = 0, p99 = 0, p999 = 0, worst = 0; // lateness against the ideal (signed: p99 is one-sided)
    // p99 of |lateness|, share > 5 us early, most negative: of the notes that kept their own time
    // (a note the ordering rule below moved to a later tick has no ideal a thread of its own must
    // keep: the engine sends it right after the note before it, up to a tick "early").
    double absP99 = 0, earlyShare = 0, earliest = 0;
    // Sent - own time: against the note's own humanized time rather than the ideal below, and the
    // share of note-ons that left more than 1 ms after it.
    double ownP99 = 0, ownWorst = 0, ownLateShare = 0;
    long lost = 0, doubled = 0;
    double cpuPct = 0;
    double spinPct = 0; // the part of cpuPct the timer thread spent spinning to meet its times
    std::string sched;
    double wakeupsPerS = 0;
    long copies = 0, captured = 0; // capture: copies written, note-ons in the last copy
    long ccMessages = 0, ccRepeats = 0; // lanes: control changes sent, and those that repeated a value
    double copyCpuPct = 0;         // capture: the copying thread's share of cpuPct
    long repeats = 0, held = 0;    // rhythm: ratchet repeats sent, note-ons that waited for their voice's previous one
};

constexpr double kEarlyMs = 0.005, kOwnLateMs = 1.0;

/** The run's lateness figures from every message's lateness (ms); the figures both ways from
    `unmoved`, the lateness of those whose ideal is their own time (all of them when not given). */
void setLateness (std::vector<double> lateness, Run& run, const std::vector<double>* unmoved = nullptr)
{
    std::vector<double> sizes;
    run.earlyShare = 0.0;
    run.earliest = 0.0;
    const auto& bothWays = unmoved != nullptr ? *unmoved : lateness;
    for (const double l : bothWays)
    {
        sizes.push_back (std::abs (l));
        run.earlyShare += l < -kEarlyMs ? 1.0 : 0.0;
        run.earliest = std::min (run.earliest, l);
    }
    std::sort (sizes.begin(), sizes.end());
    run.absP99 = percentile (sizes, 0.99);
    run.earlyShare = bothWays.empty() ? 0.0 : run.earlyShare / (double) bothWays.size();
    std::sort (lateness.begin(), lateness.end());
    run.notes = lateness.size();
    run.p50 = percentile (lateness, 0.5);
    run.p99 = percentile (lateness, 0.99);
    run.p999 = percentile (lateness, 0.999);
    run.worst = lateness.empty() ? 0.0 : lateness.back();
}

/** Lateness of every note-on against the ideal grid, and the slots that stayed silent or sounded
    twice.

    A note's ideal time is the time it was meant for (its time stamp: its grid slot moved by its
    humanize offset), unless that time could not be kept by any timer: a voice's next offset is
    drawn at the tick that decides its previous step, and a voice plays at most one step a tick,
    so when an offset jumps back by nearly a step the note's time may lie before the next tick of
    the ideal 1 ms grid (or even before the voice's previous note). Then the ideal is that tick.
    Sent - own time (the note's time stamp, unmoved) is kept beside it: what that rule hides. */
void analyse (const std::vector<RecordingMidiDevices::Sent>& sent, double originMs, Run& run)
{
    const double stepMs = stepLengthBeats (kDivision) * 60000.0 / kBpm;
    const double tickMs = SequencerEngine::kTimerPeriodMs;
    const auto decidingTick = [originMs, tickMs] (double t) { return originMs + std::floor ((t - originMs) / tickMs) * tickMs; };

    std::vector<double> lateness, ownLateness, unmoved;
    std::map<int, std::vector<double>> meantPerChannel;
    std::map<int, double> previousIdeal;

    for (const auto& s : sent)
    {
        if (! s.message.isNoteOn())
            continue;
        const int channel = s.message.getChannel();
        const double meant = s.message.getTimeStamp();
        const auto previous = previousIdeal.find (channel);
        const double ideal =
            previous == previousIdeal.end() ? meant : std::max (meant, decidingTick (previous->second) + tickMs);
        previousIdeal[channel] = ideal;
        lateness.push_back (s.timeMs - ideal);
        ownLateness.push_back (s.timeMs - meant);
        if (exactlyEqual (ideal, meant))
            unmoved.push_back (s.timeMs - ideal);
        meantPerChannel[channel].push_back (meant);
    }

    // Each voice's last note lies exactly on its slot (the tail has no humanize), so slots 0 .. that
    // one should each have sounded once; a slot stays silent only when a late timer slept through it.
    for (int channel = 1; channel <= kVoices; ++channel)
    {
        const auto& meant = meantPerChannel[channel];
        if (meant.empty())
            continue;
        const auto lastSlot = (long) std::llround ((meant.back() - originMs) / stepMs);
        const auto distinct = (long) std::set<double> (meant.begin(), meant.end()).size();
        run.lost += std::max (0L, lastSlot + 1 - distinct);
        run.doubled += (long) meant.size() - distinct;
    }

    // A control change that repeats the value last sent for its controller on its channel.
    std::map<std::pair<int, int>, int> lastValue;
    for (const auto& s : sent)
    {
        if (! s.message.isController())
            continue;
        ++run.ccMessages;
        const std::pair<int, int> key { s.message.getChannel(), s.message.getControllerNumber() };
        const auto previous = lastValue.find (key);
        run.ccRepeats += previous != lastValue.end() && previous->second == s.message.getControllerValue() ? 1 : 0;
        lastValue[key] = s.message.getControllerValue();
    }

    std::sort (ownLateness.begin(), ownLateness.end());
    run.ownP99 = percentile (ownLateness, 0.99);
    run.ownWorst = ownLateness.empty() ? 0.0 : ownLateness.back();
    run.ownLateShare = ownLateness.empty() ? 0.0
                                           : (double) std::count_if (ownLateness.begin(), ownLateness.end(),
                                                                     [] (double l) { return l > kOwnLateMs; })
                                                 / (double) ownLateness.size();
    setLateness (std::move (lateness), run, &unmoved);
}

/** Plays for `seconds` with `startTimer` / `stopTimer` driving the engine, and measures;
    `wakeups` says how often the timer has woken so far. */
template <typename Start, typename Stop, typename Wakeups>
void play (SequencerEngine& engine, RecordingMidiDevices& devices, double seconds, Start&& startTimer,
           Stop&& stopTimer, Wakeups&& wakeups, Run& run)
{
    const double wakeupsBefore = (double) wakeups();
    const double spunBefore = engine.getTimerSpunMs();
    const double cpuBefore = cpuSeconds();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    engine.start();
    const double origin = engine.getTransportStartMs();
    startTimer();
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds - kTailSeconds));
    setHumanize (engine, 0.0f);
    std::this_thread::sleep_for (std::chrono::duration<double> (kTailSeconds));
    stopTimer();
    engine.stop();
    const double wallMs = juce::Time::getMillisecondCounterHiRes() - wallBefore;
    run.cpuPct = 100.0 * (cpuSeconds() - cpuBefore) / (wallMs / 1000.0);
    run.spinPct = 100.0 * (engine.getTimerSpunMs() - spunBefore) / wallMs;
    run.wakeupsPerS = ((double) wakeups() - wakeupsBefore) / (wallMs / 1000.0);
    analyse (devices.getSent(), origin, run);
}

/** One player's set-up: the engine over the recording fake, on the real clock. */
struct Player
{
    explicit Player (SequencerEngine::TimerMode mode, double seconds)
    {
        devices.addOutput ("bench", "Bench");
        devices.reserveSent ((size_t) (seconds * 3000.0) + 1000); // notes and, with lanes, their control changes
        pool.refreshDevices();
        engine = std::make_unique<SequencerEngine> (pool, SystemClock::get(), kSeed, mode);
        setUpVoices (*engine, "bench");
    }

    RecordingMidiDevices devices { SystemClock::get() };
    MIDIOutputPool pool { devices };
    std::unique_ptr<SequencerEngine> engine;
};

constexpr double kCaptureEverySeconds = 2.0;

/** The engine as built. While `capturing`, a capture recorder listens, and a thread of its own
    copies the capture out and turns it into a MIDI file every kCaptureEverySeconds, as the
    message thread does when Capture is pressed. */
Run runEngine (double seconds, bool capturing, bool lanes = false)
{
    Player player (SequencerEngine::TimerMode::realTime, seconds);
    if (lanes)
        for (int i = 0; i < player.engine->getNumVoices(); ++i)
        {
            auto* voice = player.engine->getVoice (i);
            for (int lane = 0; lane < CcLane::kMaxLanes; ++lane)
            {
                player.engine->setCcLaneEnabled (voice, lane, true);
                auto& l = voice->ccLanes[(size_t) lane];
                l.controller = lane == 0 ? 74 : 71;
                l.followsVoiceLock = false;
                l.lock = 0.5f;
            }
        }
    std::unique_ptr<CaptureRecorder> recorder;
    if (capturing)
    {
        recorder = std::make_unique<CaptureRecorder>();
        player.engine->setCaptureRecorder (recorder.get());
    }

    Run run;
    run.player = capturing ? "capture" : lanes ? "lanes" : "engine";
    std::atomic<bool> reading { capturing };
    double copyCpuSeconds = 0.0;
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    std::thread reader (
        [&]
        {
            const double cpuBefore = threadCpuSeconds();
            while (reading.load())
            {
                for (int i = 0; i < (int) (kCaptureEverySeconds * 100.0) && reading.load(); ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                if (! reading.load())
                    break;
                (void) CaptureMidiFile::toBytes (CaptureMidiFile::build (recorder->takeSnapshot(), {}));
                ++run.copies;
            }
            copyCpuSeconds = threadCpuSeconds() - cpuBefore;
        });

    auto& engine = *player.engine;
    play (engine, player.devices, seconds, [] {}, [] {}, [&engine] { return engine.getTimerRuns(); }, run);
    reading = false;
    reader.join();
    run.copyCpuPct = 100.0 * copyCpuSeconds / ((juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0);
    run.sched = TimerThread::describe (player.engine->getTimerScheduling());

    if (recorder != nullptr)
    {
        for (const auto& r : recorder->takeSnapshot().records)
            run.captured += r.kind == CaptureRecord::Kind::noteOn ? 1 : 0;
        player.engine->setCaptureRecorder (nullptr);
    }

    return run;
}

/** The engine as built, every voice swung and ratcheting (RhythmFigures). */
Run runRhythm (double seconds)
{
    Player player (SequencerEngine::TimerMode::realTime, seconds);
    player.devices.reserveSent ((size_t) (seconds * 8000.0) + 1000);
    RhythmFigures::setUp (*player.engine);
    Run run;
    run.player = "rhythm";
    auto& engine = *player.engine;
    play (engine, player.devices, seconds, [] {}, [] {}, [&engine] { return engine.getTimerRuns(); }, run);
    run.sched = TimerThread::describe (engine.getTimerScheduling());

    const double stepMs = stepLengthBeats (kDivision) * 60000.0 / kBpm;
    auto figures = RhythmFigures::analyse (player.devices.getSent(), engine.getTransportStartMs(), stepMs,
                                           SequencerEngine::kTimerPeriodMs);
    run.lost = figures.lost;
    run.doubled = figures.doubled;
    run.repeats = figures.repeats;
    run.held = figures.held;
    // Both ways (|error|, early) over the notes that kept their own time, as for the engine.
    setLateness (std::move (figures.lateness), run, &figures.unmoved);
    return run;
}

Run runReference (double seconds)
{
    Player player (SequencerEngine::TimerMode::manual, seconds);
    ReferenceTimer timer (*player.engine);
    Run run;
    run.player = "reference";
    play (*player.engine, player.devices, seconds, [&timer] { timer.startTimer (1); },
          [&timer] { timer.stopTimer(); }, [&timer] { return timer.callbacks.load(); }, run);
    run.sched = timer.describeScheduling();
    return run;
}

/** The engine's set-up and seed on a perfect clock (the timer thread's work driven at exactly the
    times it asks for): the slots that the step logic itself passes over (it plays one slot per
    step, so this is 0, and every slot the engine loses is timing's), and the times, from the
    transport start, at which its messages are due (what the floor sleeps to). */
struct PerfectClockRun
{
    long lost = 0;
    std::vector<double> sendTimesMs;
};

PerfectClockRun onAPerfectClock (double seconds)
{
    EngineRig rig (kSeed);
    auto& engine = *rig.engine;
    setUpVoices (engine, "dev-a");

    engine.start();
    const double origin = engine.getTransportStartMs();
    const double tailFrom = origin + (seconds - kTailSeconds) * 1000.0, end = origin + seconds * 1000.0;
    for (double next = origin; next < end; next = engine.runDueWork())
    {
        if (rig.clock.nowMs() < tailFrom && next >= tailFrom)
            setHumanize (engine, 0.0f);
        rig.clock.setMs (next);
    }
    engine.stop();

    Run run;
    const auto sent = rig.devices.getSent();
    analyse (sent, origin, run);
    std::set<double> times;
    for (const auto& s : sent)
        if (s.timeMs < end)
            times.insert (s.timeMs - origin);
    return { run.lost, { times.begin(), times.end() } };
}

/** The floor: a bare thread of the engine's scheduling class sleeping to `sendTimesMs` (from a
    start a moment from now) and doing nothing else. Its lateness is each wake-up against its time.
    `window`: the immediate-send window it serves times within (the engine's, or one to try). */
Run runFloor (const std::vector<double>& sendTimesMs, const ImmediateWindow& window)
{
    const double origin = SystemClock::get().nowMs() + 5.0;
    std::vector<double> due;
    for (const double t : sendTimesMs)
        due.push_back (origin + t);
    FloorPlayer floor (SystemClock::get(), due, window.ms);

    Run run;
    run.player = window.player;
    const double cpuBefore = cpuSeconds();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    floor.play();
    const double wallS = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    run.cpuPct = 100.0 * (cpuSeconds() - cpuBefore) / wallS;
    run.wakeupsPerS = (double) floor.getRuns() / wallS;
    run.sched = TimerThread::describe (floor.getScheduling());

    std::vector<double> lateness;
    for (size_t i = 0; i < due.size(); ++i)
    {
        if (std::isnan (floor.getSentMs()[i]))
            ++run.lost;
        else
            lateness.push_back (floor.getSentMs()[i] - due[i]);
    }
    setLateness (std::move (lateness), run);
    return run;
}

/** The cost of one timer tick when no step is due, with 16 voices, in ns (median of batches). */
double idleTickNs()
{
    EngineRig rig (kSeed);
    auto& engine = *rig.engine;
    setUpVoices (engine, "dev-a");
    setHumanize (engine, 0.0f);
    engine.start();
    engine.runTimerTickNowForTests(); // every voice plays its first step; after that nothing is due

    constexpr int kBatch = 10000;
    std::vector<double> perCall;
    for (int batch = 0; batch < 200; ++batch)
    {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            engine.runTimerTickNowForTests();
        const auto end = std::chrono::steady_clock::now();
        perCall.push_back (std::chrono::duration<double, std::nano> (end - begin).count() / kBatch);
    }
    return median (perCall);
}

void printRun (const Run& r)
{
    std::printf ("%5d  %-9s  %7zu  %7.3f  %7.3f  %7.3f  %7.3f  %7.3f  %9.2f  %7.3f  %7.3f  %7.3f  %8.2f  %5ld  %7ld  %9.1f  "
                 "%7.2f  %-5s",
                 r.round, r.player, r.notes, r.p50, r.p99, r.p999, r.absP99, r.worst, 100.0 * r.earlyShare, r.earliest,
                 r.ownP99, r.ownWorst, 100.0 * r.ownLateShare, r.lost, r.doubled, r.wakeupsPerS, r.cpuPct, r.sched.c_str());
    if (std::string (r.player) == "capture")
        std::printf ("  %ld copies (%.2f %% cpu of them), %ld note-ons captured", r.copies, r.copyCpuPct, r.captured);
    if (std::string (r.player) == "lanes")
        std::printf ("  %ld control changes, %ld repeats", r.ccMessages, r.ccRepeats);
    if (std::string (r.player) == "rhythm")
        std::printf ("  %ld ratchet repeats, %ld note-ons waited for their voice's previous one", r.repeats, r.held);
    std::printf ("\n");
}

/** The largest `field` over the rounds of `player`: the worst round beside the median. */
template <typename Field>
double worstOf (const std::vector<Run>& runs, const char* player, Field field)
{
    double worst = 0.0;
    for (const auto& r : runs)
        if (std::string (r.player) == player)
            worst = std::max (worst, (double) field (r));
    return worst;
}

template <typename Field>
double medianOf (const std::vector<Run>& runs, const char* player, Field field)
{
    std::vector<double> values;
    for (const auto& r : runs)
        if (std::string (r.player) == player)
            values.push_back ((double) field (r));
    return median (values);
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = BenchFigures::option (argc, argv, "--seconds", 30.0, 2.0);
    const double clockSeconds = BenchFigures::option (argc, argv, "--clock-seconds", 10.0, 2.0);
    const int rounds = (int) BenchFigures::option (argc, argv, "--rounds", 3.0, 1.0);
    const bool withLoad = BenchFigures::hasFlag (argc, argv, "--load");

    std::unique_ptr<StressLoad> load;
    if (withLoad)
    {
        load = std::make_unique<StressLoad> (rounds * kPlayers * (seconds + 1.0) + rounds * 4 * (clockSeconds + 1.0));
        if (! load->isRunning())
            std::printf ("could not start stress-ng; the run has no load\n");
    }
    const bool loaded = load != nullptr && load->isRunning();

    std::printf ("16 voices x 1/32 at 300 BPM, humanize 0.5, %.0f s per run, load: %s\n", seconds,
                 loaded ? "stress-ng on every core" : "none");
    // Against the ideal (p99_ms one-sided; abs_p99 of the error's size, early_pct the share > 5 us
    // early and min_ms the earliest, of the notes the ordering rule left at their own time), and
    // own_*: sent - the note's own humanized time (own_late: the % more than 1 ms after it).
    std::printf ("%5s  %-9s  %7s  %7s  %7s  %7s  %7s  %7s  %9s  %7s  %7s  %7s  %8s  %5s  %7s  %9s  %7s  %-5s\n", "round",
                 "player", "notes", "p50_ms", "p99_ms", "p999_ms", "abs_p99", "max_ms", "early_pct", "min_ms", "own_p99",
                 "own_max", "own_late", "lost", "doubled", "wakeups_s", "cpu_pct", "sched");

    // The same seed on a perfect clock: the slots the logic passes over, and the floor's times.
    const auto perfect = onAPerfectClock (seconds);

    std::vector<Run> runs;
    for (int round = 1; round <= rounds; ++round)
    {
        for (int turn = 0; turn < kPlayers; ++turn)
        {
            // 0 engine, 1 capture, 2 reference, 3 floor, 4 lanes, 5 floor20us, 6 floor50us, 7 rhythm
            const int player = (round - 1 + turn) % kPlayers;
            auto run = player == 7                ? runRhythm (seconds)
                       : player == 5 || player == 6 ? runFloor (perfect.sendTimesMs, kFloorWindows[player - 4])
                       : player == 4              ? runEngine (seconds, false, true)
                       : player == 3              ? runFloor (perfect.sendTimesMs, kFloorWindows[0])
                       : player == 2              ? runReference (seconds)
                                                  : runEngine (seconds, player == 1);
            run.round = round;
            printRun (run);
            std::fflush (stdout);
            runs.push_back (run);
        }
    }

    // The clock output, under the same load: each round both players at both tempos, taking turns.
    std::printf ("\nclock output, one output at offset 0, %.0f s per run\n", clockSeconds);
    std::printf ("%5s  %-9s  %4s  %7s  %7s  %7s  %7s  %7s  %9s  %7s  %9s  %9s  %5s  %7s  %9s  %7s\n", "round", "player",
                 "bpm", "pulses", "p50_ms", "p99_ms", "abs_p99", "max_ms", "early_pct", "min_ms", "int_sd_us",
                 "int_p99_us", "lost", "doubled", "wakeups_s", "cpu_pct");
    std::vector<ClockRun> clockRuns;
    for (int round = 1; round <= rounds; ++round)
    {
        for (int turn = 0; turn < 4; ++turn)
        {
            const int which = (round - 1 + turn) % 4;
            auto run = runClock (which % 2 == 1, which < 2 ? 120.0f : 300.0f, clockSeconds, kSeed);
            run.round = round;
            printClockRun (run);
            std::fflush (stdout);
            clockRuns.push_back (run);
        }
    }
    load.reset();

    const auto mc = [&clockRuns] (const char* player, float bpm, auto field)
    { return medianOfClock (clockRuns, player, bpm, field); };
    const auto cp99 = [] (const ClockRun& r) { return r.figures.p99; };
    const auto cmax = [] (const ClockRun& r) { return r.figures.worst; };
    const auto csd = [] (const ClockRun& r) { return r.figures.intervalSdUs; };
    const auto cint99 = [] (const ClockRun& r) { return r.figures.intervalP99Us; };
    const auto ccpu = [] (const ClockRun& r) { return r.cpuPct; };
    const auto cwake = [] (const ClockRun& r) { return r.wakeupsPerS; };
    const auto cabs99 = [] (const ClockRun& r) { return r.figures.absP99; };
    const auto cearly = [] (const ClockRun& r) { return r.figures.earlyShare; };
    const auto cearliest = [] (const ClockRun& r) { return r.figures.earliest; };
    // The worst 120 BPM round of the engine's clock.
    const auto wc = [&clockRuns] (auto field)
    {
        double worst = 0.0;
        for (const auto& r : clockRuns)
            if (std::string (r.player) == "engine" && exactlyEqual (r.bpm, 120.0f))
                worst = std::max (worst, (double) field (r));
        return worst;
    };
    long clockLost = 0, clockDoubled = 0, refClockLost = 0, refClockDoubled = 0;
    for (const auto& r : clockRuns)
    {
        auto& lostSum = std::string (r.player) == "engine" ? clockLost : refClockLost;
        auto& doubledSum = std::string (r.player) == "engine" ? clockDoubled : refClockDoubled;
        lostSum += r.figures.lost;
        doubledSum += r.figures.doubled;
    }

    const auto m = [&runs] (const char* player, auto field) { return medianOf (runs, player, field); };
    const auto p50 = [] (const Run& r) { return r.p50; };
    const auto p99 = [] (const Run& r) { return r.p99; };
    const auto p999 = [] (const Run& r) { return r.p999; };
    const auto worst = [] (const Run& r) { return r.worst; };
    const auto lost = [] (const Run& r) { return r.lost; };
    const auto doubled = [] (const Run& r) { return r.doubled; };
    const auto cpu = [] (const Run& r) { return r.cpuPct; };
    const auto notes = [] (const Run& r) { return r.notes; };
    const auto wakeups = [] (const Run& r) { return r.wakeupsPerS; };
    const auto spin = [] (const Run& r) { return r.spinPct; };

    const auto absP99 = [] (const Run& r) { return r.absP99; };
    const auto early = [] (const Run& r) { return r.earlyShare; };
    const auto earliest = [] (const Run& r) { return r.earliest; };
    const auto ownP99 = [] (const Run& r) { return r.ownP99; };
    const auto ownWorst = [] (const Run& r) { return r.ownWorst; };
    const auto ownLate = [] (const Run& r) { return r.ownLateShare; };
    const auto w = [&runs] (const char* player, auto field) { return worstOf (runs, player, field); };

    std::printf ("\nmedians over %d rounds (worst_p99, worst_max: the worst round's)\n", rounds);
    std::printf ("%-9s  %7s  %7s  %7s  %7s  %7s  %9s  %7s  %9s  %9s  %7s  %7s  %8s  %5s  %7s  %7s  %9s  %8s\n", "player",
                 "p50_ms", "p99_ms", "p999_ms", "abs_p99", "max_ms", "early_pct", "min_ms", "worst_p99", "worst_max",
                 "own_p99", "own_max", "own_late", "lost", "doubled", "cpu_pct", "wakeups_s", "spin_pct");
    for (const char* player : { "engine", "capture", "reference", "floor", "floor20us", "floor50us", "lanes", "rhythm" })
        std::printf ("%-9s  %7.3f  %7.3f  %7.3f  %7.3f  %7.3f  %9.2f  %7.3f  %9.3f  %9.3f  %7.3f  %7.3f  %8.2f  %5.0f  %7.0f  "
                     "%7.2f  %9.1f  %8.2f\n",
                     player, m (player, p50), m (player, p99), m (player, p999), m (player, absP99), m (player, worst),
                     100.0 * m (player, early), m (player, earliest), w (player, p99), w (player, worst),
                     m (player, ownP99), m (player, ownWorst), 100.0 * m (player, ownLate), m (player, lost),
                     m (player, doubled), m (player, cpu), m (player, wakeups), m (player, spin));
    std::printf ("immediate window (the floor, same send times): %.0f us (the engine's): |error| p99 %.3f ms, %.2f %% "
                 "early, %.1f wake-ups/s; 20 us: %.3f ms, %.2f %%, %.1f/s; 50 us: %.3f ms, %.2f %%, %.1f/s\n",
                 1000.0 * kFloorWindows[0].ms, m ("floor", absP99), 100.0 * m ("floor", early), m ("floor", wakeups),
                 m ("floor20us", absP99), 100.0 * m ("floor20us", early), m ("floor20us", wakeups), m ("floor50us", absP99),
                 100.0 * m ("floor50us", early), m ("floor50us", wakeups));

    const auto ratio = [&m] (auto field, const char* of = "engine", const char* to = "reference")
    {
        const double base = m (to, field);
        return base > 0.0 ? m (of, field) / base : 0.0;
    };
    std::printf ("%-9s  %7.2f  %7.2f  %7.2f  %7.2f  %5s  %7s  %7.2f\n", "ratio", ratio (p50), ratio (p99), ratio (p999),
                 ratio (worst), "", "", ratio (cpu));
    const auto ofEngine = [&ratio] (auto field) { return ratio (field, "capture", "engine"); };
    std::printf ("%-9s  %7.2f  %7.2f  %7.2f  %7.2f  %5s  %7s  %7.2f   (capture / engine)\n", "capture",
                 ofEngine (p50), ofEngine (p99), ofEngine (p999), ofEngine (worst), "", "", ofEngine (cpu));

    const auto ofLanes = [&ratio] (auto field) { return ratio (field, "lanes", "engine"); };
    std::printf ("%-9s  %7.2f  %7.2f  %7.2f  %7.2f  %5s  %7s  %7.2f   (lanes / engine)\n", "lanes", ofLanes (p50),
                 ofLanes (p99), ofLanes (p999), ofLanes (worst), "", "", ofLanes (cpu));
    const auto ofRhythm = [&ratio] (auto field, const char* to) { return ratio (field, "rhythm", to); };
    for (const char* to : { "engine", "reference", "floor" })
        std::printf ("%-9s  %7.2f  %7.2f  %7.2f  %7.2f  %5s  %7s  %7.2f   (rhythm / %s)\n", "rhythm", ofRhythm (p50, to),
                     ofRhythm (p99, to), ofRhythm (p999, to), ofRhythm (worst, to), "", "", ofRhythm (cpu, to), to);
    long ccMessages = 0, ccRepeats = 0;
    for (const auto& r : runs)
    {
        ccMessages += r.ccMessages;
        ccRepeats += r.ccRepeats;
    }
    const double ccRepeatShare = ccMessages > 0 ? (double) ccRepeats / (double) ccMessages : 0.0;
    std::printf ("lanes: %ld control changes, %ld repeats (share %.4f)\n", ccMessages, ccRepeats, ccRepeatShare);

    const double idleNs = idleTickNs();
    std::printf ("idle tick (no step due, 16 voices): %.0f ns\n", idleNs);
    const long lostByLogic = perfect.lost;
    std::printf ("slots the step logic passes over on a perfect clock (engine, same seed): %ld\n", lostByLogic);

    const auto engineSched = runs.empty() ? std::string ("none") : std::find_if (runs.begin(), runs.end(), [] (const Run& r) {
                                                                       return std::string (r.player) == "engine";
                                                                   })->sched;
    std::printf ("timing load=%d voices=%d division=1/32 bpm=%d humanize=0.5 rounds=%d seconds=%.0f events=%.0f "
                 "p50_ms=%.3f p99_ms=%.3f p999_ms=%.3f max_ms=%.3f lost=%.0f doubled=%.0f cpu_pct=%.2f sched=%s "
                 "idle_tick_ns=%.0f lost_perfect_clock=%ld ref_p50_ms=%.3f ref_p99_ms=%.3f ref_p999_ms=%.3f ref_max_ms=%.3f ref_lost=%.0f "
                 "ref_doubled=%.0f ref_cpu_pct=%.2f cap_p50_ms=%.3f cap_p99_ms=%.3f cap_p999_ms=%.3f cap_max_ms=%.3f "
                 "cap_lost=%.0f cap_doubled=%.0f cap_cpu_pct=%.2f cap_copy_cpu_pct=%.2f wakeups_per_s=%.1f "
                 "ref_wakeups_per_s=%.1f floor_wakeups_per_s=%.1f floor_p99_ms=%.3f floor_max_ms=%.3f spin_cpu_pct=%.2f "
                 "lanes_p99_ms=%.3f lanes_p99_ratio=%.3f lanes_max_ms=%.3f lanes_lost=%.0f cc_messages=%ld cc_repeat_share=%.4f "
                 "abs_p99_ms=%.3f early_pct=%.2f earliest_ms=%.3f worst_round_p99_ms=%.3f worst_round_max_ms=%.3f "
                 "own_p99_ms=%.3f own_max_ms=%.3f own_late_pct=%.2f floor_abs_p99_ms=%.3f floor_early_pct=%.2f "
                 "floor20us_abs_p99_ms=%.3f floor20us_early_pct=%.2f floor20us_wakeups_per_s=%.1f floor50us_abs_p99_ms=%.3f "
                 "floor50us_early_pct=%.2f floor50us_wakeups_per_s=%.1f\n",
                 loaded ? 1 : 0, kVoices, (int) kBpm, rounds, seconds,
                 m ("engine", notes), m ("engine", p50), m ("engine", p99), m ("engine", p999), m ("engine", worst),
                 m ("engine", lost), m ("engine", doubled), m ("engine", cpu), engineSched.c_str(), idleNs, lostByLogic,
                 m ("reference", p50), m ("reference", p99), m ("reference", p999), m ("reference", worst),
                 m ("reference", lost), m ("reference", doubled), m ("reference", cpu), m ("capture", p50),
                 m ("capture", p99), m ("capture", p999), m ("capture", worst), m ("capture", lost),
                 m ("capture", doubled), m ("capture", cpu), m ("capture", [] (const Run& r) { return r.copyCpuPct; }),
                 m ("engine", wakeups), m ("reference", wakeups), m ("floor", wakeups), m ("floor", p99), m ("floor", worst), m ("engine", spin),
                 m ("lanes", p99), ofLanes (p99), m ("lanes", worst), m ("lanes", lost), ccMessages, ccRepeatShare,
                 m ("engine", absP99), 100.0 * m ("engine", early), m ("engine", earliest), w ("engine", p99),
                 w ("engine", worst), m ("engine", ownP99), m ("engine", ownWorst), 100.0 * m ("engine", ownLate),
                 m ("floor", absP99), 100.0 * m ("floor", early), m ("floor20us", absP99), 100.0 * m ("floor20us", early),
                 m ("floor20us", wakeups), m ("floor50us", absP99), 100.0 * m ("floor50us", early), m ("floor50us", wakeups));

    std::printf ("timing_rhythm load=%d voices=%d division=1/32 bpm=%d humanize=0.5 swing=%.2f ratchets=%.2fx%d rounds=%d "
                 "events=%.0f repeats=%.0f p50_ms=%.3f p99_ms=%.3f p999_ms=%.3f max_ms=%.3f lost=%.0f doubled=%.0f "
                 "cpu_pct=%.2f held_share=%.4f engine_p99_ms=%.3f engine_cpu_pct=%.2f ref_p99_ms=%.3f ref_cpu_pct=%.2f "
                 "floor_p99_ms=%.3f p99_ratio_engine=%.2f p99_ratio_ref=%.2f cpu_ratio_engine=%.2f cpu_ratio_ref=%.2f\n",
                 loaded ? 1 : 0, kVoices, (int) kBpm, (double) RhythmFigures::kSwing, (double) RhythmFigures::kRatchetProbability,
                 RhythmFigures::kRatchetCount, rounds, m ("rhythm", notes), m ("rhythm", [] (const Run& r) { return r.repeats; }),
                 m ("rhythm", p50), m ("rhythm", p99), m ("rhythm", p999), m ("rhythm", worst), m ("rhythm", lost),
                 m ("rhythm", doubled), m ("rhythm", cpu),
                 m ("rhythm", [] (const Run& r) { return r.notes > 0 ? (double) r.held / (double) r.notes : 0.0; }),
                 m ("engine", p99), m ("engine", cpu), m ("reference", p99), m ("reference", cpu), m ("floor", p99),
                 ofRhythm (p99, "engine"), ofRhythm (p99, "reference"), ofRhythm (cpu, "engine"), ofRhythm (cpu, "reference"));

    std::printf ("clock load=%d outputs=1 offset_ms=0 rounds=%d seconds=%.0f p99_ms=%.3f interval_sd_us=%.1f "
                 "interval_p99_us=%.1f max_ms=%.3f p99_300_ms=%.3f sd300_us=%.1f lost=%ld doubled=%ld cpu_pct=%.2f "
                 "ref_p99_ms=%.3f ref_interval_sd_us=%.1f ref_interval_p99_us=%.1f ref_max_ms=%.3f ref_p99_300_ms=%.3f "
                 "ref_sd300_us=%.1f ref_lost=%ld ref_doubled=%ld ref_cpu_pct=%.2f wakeups_per_s=%.1f ref_wakeups_per_s=%.1f "
                 "abs_p99_ms=%.3f early_pct=%.2f earliest_ms=%.3f worst_round_p99_ms=%.3f worst_round_max_ms=%.3f\n",
                 loaded ? 1 : 0, rounds, clockSeconds, mc ("engine", 120.0f, cp99), mc ("engine", 120.0f, csd),
                 mc ("engine", 120.0f, cint99), mc ("engine", 120.0f, cmax), mc ("engine", 300.0f, cp99),
                 mc ("engine", 300.0f, csd), clockLost, clockDoubled, mc ("engine", 120.0f, ccpu),
                 mc ("reference", 120.0f, cp99), mc ("reference", 120.0f, csd), mc ("reference", 120.0f, cint99),
                 mc ("reference", 120.0f, cmax), mc ("reference", 300.0f, cp99), mc ("reference", 300.0f, csd),
                 refClockLost, refClockDoubled, mc ("reference", 120.0f, ccpu), mc ("engine", 120.0f, cwake),
                 mc ("reference", 120.0f, cwake), mc ("engine", 120.0f, cabs99), 100.0 * mc ("engine", 120.0f, cearly),
                 mc ("engine", 120.0f, cearliest), wc (cp99), wc (cmax));
    return 0;
}
