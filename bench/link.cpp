// How closely Zendrel plays on a Link session's beat timeline. Zendrel's running system (its own
// timer thread, the recording MIDI fake, 16 voices of 1/16) joins a Link session with a peer in a
// separate process: this same program started with --peer, a plain Link peer that changes the
// session's tempo every few seconds and prints its timeline (tempo and beat at a time on Link's
// clock) at every change and four times a second. Every note-on's real send time is put on the
// peer's timeline; its error is the distance to the nearest sixteenth (ms at the tempo then).
// Beside it the same for the note's intended time (its time stamp), the reference that leaves
// out the timer's lateness. change_steps: after each of the peer's tempo changes, how many steps
// of a voice go until one is meant for the new timeline (1: the very next step), by the steps'
// intended times, so that a late wake-up is not taken for a tempo not yet followed. A step is
// decided at the timer's tick before it (up to kTimerPeriodMs ahead), and a change takes a few
// tenths of a millisecond to reach us, so a step due within that period after the peer's change
// was decided before it could be known: the count starts after it, and such near misses are
// counted apart (near_changes).
//
// Two set-ups, each at 120 and 300 BPM for --rounds rounds of --seconds: both peers in one
// network namespace (loopback), and the peer in a namespace of its own joined to ours by a veth
// pair (the two-machine case). The program runs itself under `unshare -rn` first, so no other
// machine or program on the network joins.
//
//   bench_link [--seconds N] [--rounds N]
#include "session/Session.h"
#include "tests/support/RecordingMidiDevices.h"

#include <ableton/Link.hpp>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kVoices = 16;
constexpr int kSixteenth = 4;
constexpr double kQuantum = 4.0;
constexpr double kChangeEverySeconds = 3.0;
constexpr double kOnTimelineMs = 0.1;

std::string self;

void sleepMs (double ms) { std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (ms)); }

//==============================================================================================
// The peer: joins, waits for Zendrel, then prints its timeline and changes the tempo.
int runPeer (double bpm, double seconds)
{
    ableton::Link link (bpm);
    link.enable (true);

    for (int i = 0; i < 20000 && link.numPeers() == 0; ++i)
        sleepMs (1.0);

    const auto print = [&link] (const char* kind)
    {
        const auto state = link.captureAppSessionState();
        const auto now = link.clock().micros();
        std::printf ("%s %lld %.9f %.12f\n", kind, (long long) now.count(), state.tempo(),
                     state.beatAtTime (now, kQuantum));
        std::fflush (stdout);
    };

    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&start]
    { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); };
    double nextChange = kChangeEverySeconds + 2.0; // after Zendrel has joined and started on a bar
    int changes = 0;

    while (elapsed() < seconds)
    {
        if (elapsed() >= nextChange)
        {
            auto state = link.captureAppSessionState();
            const double to = bpm * (changes % 2 == 0 ? 1.05 : 0.97);
            state.setTempo (to, link.clock().micros());
            link.commitAppSessionState (state);
            print ("C");
            ++changes;
            nextChange += kChangeEverySeconds;
        }
        else
        {
            print ("T");
        }
        sleepMs (250.0);
    }

    std::printf ("END\n");
    std::fflush (stdout);
    link.enable (false);
    return 0;
}

//==============================================================================================
struct Line
{
    bool change;
    long long micros;
    double bpm, beat;
};

/** The peer's timeline as it printed it: the last line at or before a time holds there. */
struct Timeline
{
    std::vector<Line> lines;

    const Line* at (double micros) const
    {
        const Line* found = nullptr;
        for (const auto& l : lines)
            if ((double) l.micros <= micros)
                found = &l;
        return found;
    }

    /** How far the Link time `micros` lies from the nearest sixteenth, in ms; < 0 when unknown. */
    double errorMs (double micros) const
    {
        const auto* l = at (micros);
        if (l == nullptr)
            return -1.0;
        const double beat = l->beat + (micros - (double) l->micros) / 60.0e6 * l->bpm;
        return std::abs (beat - std::round (beat * 4.0) / 4.0) * 60000.0 / l->bpm;
    }
};

/** Link's clock minus ours (ms), from the tightest of a few paired readings. */
double linkMinusOursMs()
{
    ableton::link::platform::Clock linkClock;
    double best = 1.0e9, offset = 0.0;
    for (int i = 0; i < 9; ++i)
    {
        const double before = SystemClock::get().nowMs();
        const double link = (double) linkClock.micros().count() / 1000.0;
        const double after = SystemClock::get().nowMs();
        if (after - before < best)
        {
            best = after - before;
            offset = link - 0.5 * (before + after);
        }
    }
    return offset;
}

double percentile (std::vector<double> v, double p)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[(size_t) std::min ((double) v.size() - 1.0, std::floor (p * (double) v.size()))];
}

struct Result
{
    std::vector<double> sentErrors, intendedErrors;
    int changeSteps = 0, changes = 0;
    int nearChanges = 0; // changes within a timer period before a step
    bool joined = false;
    const char* scheduling = "none";
};

/** One round: the peer in a process of its own (over veth: in a namespace of its own), Zendrel
    joining its session and playing `seconds`. */
Result runRound (double bpm, double seconds, bool veth)
{
    Result result;
    const std::string peerArgs = " --peer " + std::to_string (bpm) + " " + std::to_string (seconds + 4.0);
    // Over veth the peer's shell prints its pid (its namespace), waits for its end of the pair,
    // gives it an address and becomes the peer.
    const std::string command =
        veth ? "unshare -n sh -c 'echo $$; while ! ip link show v1 >/dev/null 2>&1; do sleep 0.01; done; "
               "ip addr add 10.77.0.2/24 dev v1 && ip link set v1 up && ip link set lo up && exec \"$0\""
                   + peerArgs + "' '" + self + "'"
             : "exec '" + self + "'" + peerArgs;
    auto* pipe = popen (command.c_str(), "r");
    if (pipe == nullptr)
        return result;

    char buffer[512];
    if (veth)
    {
        if (fgets (buffer, sizeof (buffer), pipe) == nullptr)
            return result;
        const std::string pid = std::string (buffer, std::strcspn (buffer, "\n"));
        const std::string up = "ip link add v0 type veth peer name v1 && ip link set v1 netns " + pid
                               + " && ip addr add 10.77.0.1/24 dev v0 && ip link set v0 up";
        if (std::system (up.c_str()) != 0)
            std::fprintf (stderr, "link: could not make the veth pair\n");
    }

    RecordingMidiDevices devices { SystemClock::get() };
    devices.addOutput ("dev-a", "Device A");
    devices.reserveSent ((size_t) (seconds * 300.0 / 60.0 * 4.0 * 1.2 * kVoices * 2.0) + 10000);
    Session session (Session::Services { devices, SystemClock::get(), SequencerEngine::TimerMode::realTime, 5 });
    auto& engine = session.getEngine();
    while (engine.getNumVoices() < kVoices)
        engine.addVoice();
    for (int i = 0; i < kVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        for (size_t s = 0; s < voice->sequence.size(); ++s)
        {
            voice->sequence[s] = 40 + (int) s;
            voice->gatePattern[s] = true;
        }
        voice->lock = 1.0f;
        voice->division = kSixteenth;
        voice->midiChannel = i + 1;
        engine.setVoiceDevice (voice, "dev-a", "Device A");
    }
    engine.setTempo ((float) bpm);
    session.followLink();

    // The peer's lines, read on a thread of their own.
    Timeline timeline;
    std::mutex linesLock;
    std::atomic<bool> ended { false };
    std::thread reader (
        [&]
        {
            char line[512];
            while (fgets (line, sizeof (line), pipe) != nullptr)
            {
                if (std::strncmp (line, "END", 3) == 0)
                    break;
                Line l {};
                char kind = 0;
                if (std::sscanf (line, "%c %lld %lf %lf", &kind, &l.micros, &l.bpm, &l.beat) == 4)
                {
                    l.change = kind == 'C';
                    const std::lock_guard<std::mutex> lock (linesLock);
                    timeline.lines.push_back (l);
                }
            }
            ended = true;
        });

    // Joined once the peer prints (it waits for us); a second for the sessions to merge.
    for (int i = 0; i < 20000; ++i)
    {
        {
            const std::lock_guard<std::mutex> lock (linesLock);
            if (! timeline.lines.empty())
                break;
        }
        sleepMs (1.0);
    }
    sleepMs (1000.0);
    result.joined = session.getLinkSession().getNumPeers() > 0;
    result.scheduling = TimerThread::describe (engine.getTimerScheduling());

    const double offset = linkMinusOursMs();
    engine.start();
    sleepMs (seconds * 1000.0);
    engine.stop();
    const double offsetAfter = linkMinusOursMs();

    while (! ended.load())
        sleepMs (10.0);
    reader.join();
    pclose (pipe);
    session.useInternalClock();
    if (veth)
        (void) std::system ("ip link del v0 2>/dev/null");

    // Every note-on on the peer's timeline, its clocks paired at both ends of the round.
    const double start = engine.getTransportStartMs();
    const auto sent = devices.getSent();
    const auto toMicros = [&] (double ms)
    {
        const double f = (ms - start) / std::max (1.0, seconds * 1000.0);
        return (ms + offset + f * (offsetAfter - offset)) * 1000.0;
    };

    std::vector<std::vector<double>> voiceSteps (kVoices + 1);
    for (const auto& s : sent)
    {
        if (! s.message.isNoteOn())
            continue;
        const double e = timeline.errorMs (toMicros (s.timeMs));
        const double i = timeline.errorMs (toMicros (s.message.getTimeStamp()));
        if (e < 0.0 || i < 0.0)
            continue;
        result.sentErrors.push_back (e);
        result.intendedErrors.push_back (i);
        voiceSteps[(size_t) s.message.getChannel()].push_back (s.message.getTimeStamp());
    }

    for (const auto& l : timeline.lines)
    {
        if (! l.change || (double) l.micros > toMicros (sent.empty() ? 0.0 : sent.back().timeMs))
            continue;
        ++result.changes;
        int steps = 0;
        bool near = false;
        for (double t : voiceSteps[1])
        {
            if (toMicros (t) <= (double) l.micros + SequencerEngine::kTimerPeriodMs * 1000.0)
            {
                if (toMicros (t) > (double) l.micros && steps == 0 && ! near)
                {
                    near = true;
                    ++result.nearChanges;
                }
                continue;
            }
            ++steps;
            if (timeline.errorMs (toMicros (t)) <= kOnTimelineMs)
                break;
        }
        result.changeSteps = std::max (result.changeSteps, steps);
    }
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    self = argv[0];
    if (argc >= 4 && std::strcmp (argv[1], "--peer") == 0)
        return runPeer (std::atof (argv[2]), std::atof (argv[3]));

    double seconds = 30.0;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--seconds") == 0)
            seconds = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--rounds") == 0)
            rounds = std::atoi (argv[i + 1]);
    }

    // A network of our own: no other machine or program joins the session.
    if (std::getenv ("ZENDREL_LINK_BENCH_NAMESPACE") == nullptr)
    {
        setenv ("ZENDREL_LINK_BENCH_NAMESPACE", "1", 1);
        const std::string command = "unshare -rn sh -c 'ip link set lo up && exec \"$0\" --seconds "
                                    + std::to_string (seconds) + " --rounds " + std::to_string (rounds) + "' '" + self
                                    + "'";
        const int status = std::system (command.c_str());
        if (status != 0)
            std::fprintf (stderr, "link: the run in a network namespace of its own failed (unshare refused?)\n");
        return status == 0 ? 0 : 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("setup  bpm  round  steps   p50_ms   p99_ms   max_ms  ref_p99_ms  changes  change_steps  near_changes\n");

    struct Totals
    {
        std::vector<double> sent, intended;
        int changeSteps = 0, nearChanges = 0;
        long steps = 0;
    } same, veth;
    const char* scheduling = "none";

    for (const bool overVeth : { false, true })
    {
        for (const double bpm : { 120.0, 300.0 })
        {
            for (int round = 0; round < rounds; ++round)
            {
                const auto r = runRound (bpm, seconds, overVeth);
                auto& totals = overVeth ? veth : same;
                totals.sent.insert (totals.sent.end(), r.sentErrors.begin(), r.sentErrors.end());
                totals.intended.insert (totals.intended.end(), r.intendedErrors.begin(), r.intendedErrors.end());
                totals.changeSteps = std::max (totals.changeSteps, r.changeSteps);
                totals.nearChanges += r.nearChanges;
                totals.steps += (long) r.sentErrors.size();
                scheduling = r.scheduling;
                std::printf ("%-5s %4.0f  %5d %6zu %8.4f %8.4f %8.4f %11.4f  %7d  %12d  %12d%s\n", overVeth ? "veth" : "same",
                             bpm, round + 1, r.sentErrors.size(), percentile (r.sentErrors, 0.5),
                             percentile (r.sentErrors, 0.99), percentile (r.sentErrors, 1.0),
                             percentile (r.intendedErrors, 0.99), r.changes, r.changeSteps,
                             r.nearChanges, r.joined ? "" : "  (no peer found)");
                std::fflush (stdout);
            }
        }
    }

    std::printf ("link voices=%d division=1/16 bpm=120,300 rounds=%d seconds=%.0f steps=%ld p50_ms=%.4f p99_ms=%.4f "
                 "max_ms=%.4f ref_p99_ms=%.4f change_steps=%d veth_steps=%ld veth_p99_ms=%.4f veth_max_ms=%.4f "
                 "veth_change_steps=%d near_changes=%d sched=%s\n",
                 kVoices, rounds, seconds, same.steps, percentile (same.sent, 0.5), percentile (same.sent, 0.99),
                 percentile (same.sent, 1.0), percentile (same.intended, 0.99), same.changeSteps, veth.steps,
                 percentile (veth.sent, 0.99), percentile (veth.sent, 1.0), veth.changeSteps, same.nearChanges + veth.nearChanges, scheduling);
    return 0;
}
