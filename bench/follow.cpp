// How well the running system follows a jittery MIDI clock, without and with smoothing. A
// synthetic sender on a real-time thread of its own drives the recording fake's clock input of two
// whole running systems (Session: follower, clock tracker, engine on its own timer thread), one
// with smoothing off and one with it on, each playing 16 voices at 1/16 on the followed clock.
// Every pulse goes to both (in turn first), so both hear the same clock in the same run.
//
// The sender keeps an ideal grid and sends each pulse off it by Gaussian jitter of sigma, plus a
// 5 ms late pulse with a chance of 1 % (sigma 0 is a clean clock: no jitter, no late pulses).
// Steady runs at 60, 120, 180 and 300 BPM; then one run at sigma 1 ms that steps from 120 to 140
// BPM and later drops the clock for 2 s.
//
// Figures: for the tracker, the RMS error of its tempo against the sender's true tempo (sampled
// after every pulse from the 4th beat after Start on), its jitter and dropouts at the end; for the
// notes, the error of every note-on against the sender's ideal time for its pulse plus the sync
// offset (p50, p99, max of the absolute error), from the 8th beat after Start on (the tracker's
// line is young before that); and how many steps each system played. The transition run counts
// every note but those of the dropout and the 4 beats after it, and gives how many pulses after
// the step the tracker's tempo stays within 1 BPM.
//
// Summary: raw_p99_ms is the lowest raw p99 of the sigma 1 runs, smooth_p99_ms the highest smoothed
// one (the transition run, at sigma 1 too, among them; its own figures are transition_*),
// tempo_rms_bpm the highest of all steady runs, step_pulses that of the transition run, and
// sigma0_added_p99_ms the most the smoothed p99 exceeds the raw one at sigma 0. Beside the smoothed
// p99 stands own_late_p99_ms, the engine's own send lateness in that row: 16 voices stepping
// together make one late wake-up of the engine 16 late notes, which no smoothing can mend, and the
// summary says when that, rather than the following, is what missed the goal.

#include "session/Session.h"
#include "tests/support/RecordingMidiDevices.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr int kVoices = 16;
constexpr int kSixteenth = 4; // division index
constexpr int kTicksPerStep = 6;
constexpr std::uint32_t kSeed = 11;
constexpr double kLateMs = 5.0, kLateChance = 0.01;
constexpr int kSettledPulses = 8 * 24;
constexpr int kTempoSettledPulses = 4 * 24;
constexpr double kSmoothGoalMs = 0.3; // smoothed note error p99 at sigma 1
// The engine's own send lateness p99 above which its wake-ups, not the following, are to blame.
constexpr double kOwnLateMs = 0.1;

double nowMs() { return SystemClock::get().nowMs(); }

/** One running system following the sender's clock. */
struct Follower
{
    Follower (bool smoothing, size_t expectedNotes)
    {
        devices.addOutput ("bench", "Bench");
        devices.addInput ("clock", "Clock");
        devices.reserveSent (expectedNotes * 2 + 1000);
        session = std::make_unique<Session> (
            Session::Services { devices, SystemClock::get(), SequencerEngine::TimerMode::realTime, kSeed });

        auto& engine = session->getEngine();
        while (engine.getNumVoices() < kVoices)
            engine.addVoice();
        for (int i = 0; i < kVoices; ++i)
        {
            auto* voice = engine.getVoice (i);
            voice->division = kSixteenth;
            voice->lock = 1.0f;
            voice->mutation = 0.0f;
            voice->humanize = 0.0f;
            voice->midiChannel = i + 1;
            for (auto& gate : voice->gatePattern)
                gate = true;
            engine.setVoiceDevice (voice, "bench", "Bench");
        }
        engine.setSmoothing (smoothing);
        session->followInput ("clock");
    }

    RecordingMidiDevices devices { SystemClock::get() };
    std::unique_ptr<Session> session;
};

/** What the sender sends: each pulse's ideal time (ms from its origin), its true tempo, and whether
    it is sent at all (a dropout loses pulses; the sender's grid runs on). */
struct Plan
{
    std::vector<double> idealMs, bpm;
    std::vector<bool> sent;

    void add (double tempo, double seconds, bool sending = true)
    {
        const double interval = 60000.0 / (tempo * 24.0);
        const auto count = (size_t) std::lround (seconds * 1000.0 / interval);
        for (size_t i = 0; i < count; ++i)
        {
            idealMs.push_back (idealMs.empty() ? 0.0 : idealMs.back() + 60000.0 / (bpm.back() * 24.0));
            bpm.push_back (tempo);
            sent.push_back (sending);
        }
    }
};

struct Percentiles
{
    double p50 = 0.0, p99 = 0.0, max = 0.0;
    size_t count = 0;
};

Percentiles percentiles (std::vector<double> values)
{
    Percentiles p;
    p.count = values.size();
    if (values.empty())
        return p;
    std::sort (values.begin(), values.end());
    const auto at = [&values] (double q) { return values[(size_t) std::ceil (q * (double) values.size()) - 1]; };
    p.p50 = at (0.5);
    p.p99 = at (0.99);
    p.max = values.back();
    return p;
}

void sleepUntil (double targetMs)
{
    for (;;)
    {
        const double left = targetMs - nowMs();
        if (left <= 0.0)
            return;
        if (left > 1.5)
            std::this_thread::sleep_for (std::chrono::microseconds ((long) ((left - 1.0) * 1000.0)));
        // else spin: the last millisecond decides the pulse's time
    }
}

bool requestRealTime()
{
    sched_param param {};
    param.sched_priority = sched_get_priority_min (SCHED_FIFO) + 9; // the engine's timer thread's
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
}

struct Result
{
    double tempoRms = 0.0, jitterMs = 0.0, ownLateP99 = 0.0;
    int dropouts = 0, stepPulses = -1;
    Percentiles raw, smooth;
    size_t rawSteps = 0, smoothSteps = 0, expectedSteps = 0;
    bool realTime = false;
    const char* timerSched = "";
};

/** Plays `plan` with jitter `sigmaMs` into both systems and measures them. `stepAt` (or 0): the
    first pulse of the new tempo, for step_pulses. */
Result run (const Plan& plan, double sigmaMs, std::uint32_t seed, size_t stepAt = 0)
{
    // The follower numbers the pulses it gets; a voice steps on every 6th from Start.
    const auto sentPulses = (size_t) std::count (plan.sent.begin(), plan.sent.end(), true);
    const size_t steps = (sentPulses + kTicksPerStep - 1) / kTicksPerStep;
    Follower raw (false, steps * kVoices), smooth (true, steps * kVoices);
    Follower* followers[] = { &raw, &smooth };

    Result result;
    std::vector<double> trackedBpm (plan.idealMs.size(), 0.0);
    const double origin = nowMs() + 200.0;

    std::thread sender (
        [&]
        {
            result.realTime = requestRealTime();
            std::mt19937 random (seed);
            std::normal_distribution<double> jitter (0.0, sigmaMs > 0.0 ? sigmaMs : 1.0);
            std::uniform_real_distribution<double> chance (0.0, 1.0);
            const auto pulse = juce::MidiMessage::midiClock();

            sleepUntil (origin - 1.0);
            for (auto* f : followers)
                f->devices.feedInput ("clock", juce::MidiMessage::midiStart());

            double previous = 0.0;
            for (size_t k = 0; k < plan.idealMs.size(); ++k)
            {
                double offset = 0.0;
                if (sigmaMs > 0.0)
                    offset = jitter (random) + (chance (random) < kLateChance ? kLateMs : 0.0);
                if (! plan.sent[k])
                    continue;

                // Bytes arrive in order, however late each one is.
                const double at = std::max (previous, origin + plan.idealMs[k] + offset);
                previous = at;
                sleepUntil (at);
                for (int i = 0; i < 2; ++i)
                    followers[(k + (size_t) i) % 2]->devices.feedInput ("clock", pulse);
                trackedBpm[k] = smooth.session->getClockTracker().getHealth().bpm;
            }

            for (auto* f : followers)
                f->devices.feedInput ("clock", juce::MidiMessage::midiStop());
        });
    sender.join();

    // The tracker's tempo, from the 4th beat on, on the pulses sent.
    double sum = 0.0;
    int n = 0;
    for (size_t k = kTempoSettledPulses; k < plan.idealMs.size(); ++k)
    {
        if (! plan.sent[k] || (stepAt > 0 && k >= stepAt))
            continue;
        sum += (trackedBpm[k] - plan.bpm[k]) * (trackedBpm[k] - plan.bpm[k]);
        ++n;
    }
    result.tempoRms = n > 0 ? std::sqrt (sum / n) : 0.0;

    if (stepAt > 0)
    {
        // From the first pulse at the new tempo (1) until the tempo stays within 1 BPM, up to the
        // dropout.
        size_t end = stepAt;
        while (end < plan.sent.size() && plan.sent[end])
            ++end;
        size_t settled = stepAt;
        for (size_t k = stepAt; k < end; ++k)
            if (std::abs (trackedBpm[k] - plan.bpm[k]) > 1.0)
                settled = k + 1;
        result.stepPulses = (int) (settled - stepAt) + 1;
    }

    const auto health = smooth.session->getClockTracker().getHealth();
    result.jitterMs = health.jitterMs;
    result.dropouts = health.dropouts;
    smooth.session->getEngine().getSendLatenessP99Ms (result.ownLateP99);
    result.timerSched = TimerThread::describe (smooth.session->getEngine().getTimerScheduling());

    // Each note-on against the ideal time of the nearest pulse (plus the offset, 0 here).
    const auto errors = [&plan, origin] (const Follower& f, size_t& noteOns)
    {
        const auto sent = f.devices.getSent();
        std::vector<double> values;
        noteOns = 0;
        for (const auto& s : sent)
        {
            if (! s.message.isNoteOn())
                continue;
            ++noteOns;
            const double t = s.timeMs - origin;
            const auto after = std::lower_bound (plan.idealMs.begin(), plan.idealMs.end(), t);
            auto nearest = after;
            if (after == plan.idealMs.end() || (after != plan.idealMs.begin() && t - *(after - 1) < *after - t))
                nearest = after - 1;
            const auto k = (size_t) (nearest - plan.idealMs.begin());

            // Settled, and not in or just after a dropout.
            bool counted = k >= kSettledPulses;
            for (size_t back = 0; back <= 4 * 24 && back <= k && counted; ++back)
                counted = plan.sent[k - back];
            if (counted)
                values.push_back (std::abs (t - *nearest));
        }
        return percentiles (values);
    };

    result.raw = errors (raw, result.rawSteps);
    result.smooth = errors (smooth, result.smoothSteps);
    result.rawSteps /= kVoices;
    result.smoothSteps /= kVoices;
    result.expectedSteps = steps;
    return result;
}

void printRow (const char* what, double sigma, const Result& r)
{
    std::printf ("%-11s %5.1f %9.4f %8.2f %5d | %7.3f %7.3f %7.3f | %7.3f %7.3f %7.3f %8.3f | %5zu %5zu %5zu\n", what,
                 sigma, r.tempoRms, r.jitterMs, r.dropouts, r.raw.p50, r.raw.p99, r.raw.max, r.smooth.p50, r.smooth.p99,
                 r.smooth.max, r.ownLateP99, r.expectedSteps, r.rawSteps, r.smoothSteps);
}
} // namespace

int main (int argc, char** argv)
{
    std::setvbuf (stdout, nullptr, _IOLBF, 0); // a row at a time, also into a file
    double seconds = 20.0;
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--seconds" && i + 1 < argc)
            seconds = std::max (5.0, juce::String (argv[++i]).getDoubleValue());

    const double tempos[] = { 60.0, 120.0, 180.0, 300.0 };
    const double sigmas[] = { 0.0, 0.5, 1.0 };

    std::printf ("follow: %d voices x 1/16 on the followed clock, sync offset 0, %.0f s a run; note errors in ms "
                 "against the sender's ideal grid\n",
                 kVoices, seconds);
    std::printf ("%-11s %5s %9s %8s %5s | %23s | %32s | %17s\n", "bpm", "sigma", "tempo_rms", "jitter", "drops",
                 "raw p50 / p99 / max", "smooth p50 / p99 / max / own_late", "steps want/raw/sm");

    double rawP99 = 1.0e9, smoothP99 = 0.0, tempoRms = 0.0, sigma0Added = -1.0e9;
    double ownLateAtSmoothP99 = 0.0; // the engine's own send lateness p99 in the row of smoothP99
    const char* smoothP99Row = "";
    char smoothP99Label[32] = "";
    bool realTime = true;
    const char* timerSched = "";
    std::uint32_t seed = kSeed;

    for (double bpm : tempos)
    {
        for (double sigma : sigmas)
        {
            Plan plan;
            plan.add (bpm, seconds);
            const auto r = run (plan, sigma, seed++);
            char label[32];
            std::snprintf (label, sizeof (label), "%.0f", bpm);
            printRow (label, sigma, r);

            tempoRms = std::max (tempoRms, r.tempoRms);
            realTime = realTime && r.realTime;
            timerSched = r.timerSched;
            if (sigma >= 1.0)
            {
                rawP99 = std::min (rawP99, r.raw.p99);
                if (r.smooth.p99 >= smoothP99)
                {
                    smoothP99 = r.smooth.p99;
                    ownLateAtSmoothP99 = r.ownLateP99;
                    std::snprintf (smoothP99Label, sizeof (smoothP99Label), "%.0f BPM", bpm);
                    smoothP99Row = smoothP99Label;
                }
            }
            if (sigma <= 0.0)
                sigma0Added = std::max (sigma0Added, r.smooth.p99 - r.raw.p99);
        }
    }

    // 120 -> 140 BPM, then a 2 s dropout, then 140 on.
    Plan plan;
    const double part = std::max (5.0, seconds / 2.0);
    plan.add (120.0, part);
    const size_t stepAt = plan.idealMs.size();
    plan.add (140.0, part);
    plan.add (140.0, 2.0, false);
    plan.add (140.0, part);
    const auto transition = run (plan, 1.0, seed++, stepAt);
    printRow ("120>140+gap", 1.0, transition);
    std::printf ("120 -> 140 BPM: the tracker's tempo within 1 BPM %d pulses after the step; dropouts counted %d\n",
                 transition.stepPulses, transition.dropouts);
    realTime = realTime && transition.realTime;
    if (transition.smooth.p99 >= smoothP99)
    {
        smoothP99 = transition.smooth.p99;
        ownLateAtSmoothP99 = transition.ownLateP99;
        smoothP99Row = "the transition";
    }

    // The smoothed goal, and whether the engine's own wake-ups were late where it was missed: then
    // the notes of one late wake-up are late together, whatever the following did.
    const bool met = smoothP99 <= kSmoothGoalMs;
    const bool ownLate = ownLateAtSmoothP99 > kOwnLateMs;
    std::printf ("smoothed p99 at sigma 1 %.3f ms (%s row) <= %.1f ms: %s; the engine's own send lateness p99 there "
                 "%.3f ms: %s\n",
                 smoothP99, smoothP99Row, kSmoothGoalMs, met ? "met" : "NOT met", ownLateAtSmoothP99,
                 ownLate ? "its own wake-ups were late (one late wake-up is 16 late notes)" : "its own wake-ups were on time");

    std::printf (
        "\nfollow raw_p99_ms=%.3f smooth_p99_ms=%.3f own_late_p99_ms=%.3f own_wakeups_late=%d tempo_rms_bpm=%.4f "
        "step_pulses=%d sigma0_added_p99_ms=%.3f transition_raw_p99_ms=%.3f transition_smooth_p99_ms=%.3f "
        "transition_own_late_p99_ms=%.3f sender_sched=%s timer_sched=%s\n",
        rawP99, smoothP99, ownLateAtSmoothP99, ownLate ? 1 : 0, tempoRms, transition.stepPulses, sigma0Added,
        transition.raw.p99, transition.smooth.p99, transition.ownLateP99, realTime ? "fifo" : "other", timerSched);
    return 0;
}
