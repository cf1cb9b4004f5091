// MIDI Start, Stop and Continue by the thousand on the MIDI input thread, between clock pulses,
// while the engine plays on its own timer thread. The input thread only changes the transport's
// state and wakes the timer thread: no thread is created or joined there (each message is
// followed by a look at the process's threads, from that thread), and whatever the order of
// starts, stops, pulses and waiting notes, no note is left sounding. And however many fresh
// starts they make, or however fast a Link session's tempo line runs, no voice steps faster than
// the fastest tempo allows.
#include "engine/SequencerEngine.h"
#include "engine/VoiceTables.h"
#include "sync/TempoGrid.h"
#include "tests/support/EngineRig.h"
#include "tests/support/FakeSessionTimeline.h"
#include "tests/support/NoteLedger.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace
{
// A few seconds' worth at a few thousand a second (the pace is whatever the machine gives).
constexpr int kTransportMessages = 18000;

/** The ids of the process's threads, as the system lists them now. */
std::set<long> threadIds()
{
    std::set<long> ids;

    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                ids.insert (std::strtol (entry->d_name, nullptr, 10));

        closedir (dir);
    }

    return ids;
}
} // namespace

TEST (TransportFlood, StartStopAndContinueOnTheInputThreadCreateNoThreadAndLeaveNoNote)
{
    RecordingMidiDevices devices (SystemClock::get());
    devices.addOutput ("dev-a", "Device A");
    devices.addOutput ("dev-b", "Device B");
    devices.addInput ("in-1", "Clock In");
    MIDIOutputPool pool (devices);
    pool.refreshDevices();
    MIDIClockSync follower;
    SequencerEngine engine (pool, SystemClock::get(), 5, SequencerEngine::TimerMode::realTime);
    engine.setClockFollower (&follower);

    // Wired as the screen wires them.
    follower.onStart = [&engine]
    {
        engine.start();
        engine.resetStepPositions();
    };
    follower.onStop = [&engine] { engine.stop(); };
    follower.onClockTick = [&engine] (int tick) { engine.handleClockTick (tick); };

    while (engine.getNumVoices() < 8)
        engine.addVoice();
    for (int i = 0; i < engine.getNumVoices(); ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = 5; // 1/32: a step every third pulse
        voice->gateProbability = 0.8f;
        engine.setVoiceDevice (voice, i % 2 == 0 ? "dev-a" : "dev-b", {});
    }
    engine.setClockSource (ClockSource::MidiClock);

    auto input = devices.openInput ("in-1", follower);
    ASSERT_NE (input, nullptr);
    input->start();

    double floodMs = 0.0;
    std::atomic<bool> flooded { false };
    std::set<long> created, ended;
    std::thread inputThread (
        [&]
        {
            const juce::MidiMessage transport[] = { juce::MidiMessage::midiStart(), juce::MidiMessage::midiStop(),
                                                    juce::MidiMessage::midiContinue() };
            std::mt19937 random (3);
            auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };
            const auto before = threadIds();
            const double begin = juce::Time::getMillisecondCounterHiRes();

            for (int i = 0; i < kTransportMessages; ++i)
            {
                devices.feedInput ("in-1", transport[pick (0, 2)]);

                const auto now = threadIds();
                for (const long id : now)
                    if (before.count (id) == 0)
                        created.insert (id);
                for (const long id : before)
                    if (now.count (id) == 0)
                        ended.insert (id);

                for (int pulses = pick (1, 3); pulses > 0; --pulses)
                    devices.feedInput ("in-1", juce::MidiMessage::midiClock());

                std::this_thread::sleep_for (std::chrono::microseconds (50));
            }

            floodMs = juce::Time::getMillisecondCounterHiRes() - begin;
            flooded = true;
        });

    // Meanwhile the sync offset moves now and then, as from its slider: at 0 each step sounds on
    // its pulse, at +5 ms it waits in the queue, so that stops meet waiting notes.
    for (int i = 0; ! flooded; ++i)
    {
        engine.setSyncOffsetMs (i % 2 == 0 ? 0.0f : 5.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    inputThread.join();
    input->stop();
    engine.stop();

    std::printf ("transport flood: %d transport messages in %.1f s\n", kTransportMessages, floodMs / 1000.0);
    EXPECT_TRUE (created.empty()) << created.size() << " threads created while the input thread worked";
    EXPECT_TRUE (ended.empty()) << ended.size() << " threads ended while the input thread worked";

    const NoteLedger ledger (devices.getSent());
    EXPECT_GT (ledger.getNoteOnCount(), 100) << "the engine hardly played";
    EXPECT_TRUE (ledger.getHungNotes().empty()) << ledger.getHungNotes().size() << " notes left sounding";
    EXPECT_TRUE (pool.getSoundingNotes().empty());
}

TEST (TransportFlood, StopStartPairsDoNotMakeAVoiceStepFasterThanAStepAt1000Bpm)
{
    // A Stop and a Start before every pulse, a microsecond apart, for 50 ms: each Start is a fresh
    // start of every voice, yet none steps sooner than a step of 1000 BPM after its last one,
    // on the followed clock (the sender's Stop and Start) as on the internal one (Play and Stop).
    constexpr int kPairs = 50000;
    constexpr double kPairMs = 0.001;
    constexpr int kDivision = 5; // 1/32
    const double fastestStepMs = StepGrid::stepDurationMs (kDivision, TempoGrid::kFastestBpm);

    for (const bool followed : { true, false })
    {
        EngineRig rig;
        while (rig.engine->getNumVoices() < kMaxVoices)
            rig.engine->addVoice();
        for (int i = 0; i < kMaxVoices; ++i)
        {
            rig.makeSteady (i, i % 2 == 0 ? "dev-a" : "dev-b", i + 1);
            rig.engine->getVoice (i)->division = kDivision;
        }
        if (followed)
            rig.engine->setClockSource (ClockSource::MidiClock);
        rig.devices.clearSent();

        const double begin = rig.clock.nowMs();
        for (int i = 0; i < kPairs; ++i)
        {
            rig.clock.setMs (begin + i * kPairMs);
            if (followed)
            {
                rig.feed (juce::MidiMessage::midiStop());
                rig.feed (juce::MidiMessage::midiStart());
                rig.feed (juce::MidiMessage::midiClock());
            }
            else
            {
                rig.engine->stop();
                rig.engine->start();
            }
            rig.engine->runDueWork();
        }
        rig.engine->stop();

        const auto what = followed ? "followed clock" : "internal clock";
        const double spanMs = (kPairs - 1) * kPairMs;
        std::map<int, std::vector<double>> noteOnTimes; // by channel, one voice each
        for (const auto& s : rig.noteOns())
            noteOnTimes[s.message.getChannel()].push_back (s.timeMs);

        EXPECT_EQ ((int) noteOnTimes.size(), kMaxVoices) << what << ": every voice plays";
        for (auto& [channel, times] : noteOnTimes)
        {
            EXPECT_LE ((double) times.size(), spanMs / fastestStepMs + 1.0) << what << ", channel " << channel;
            std::sort (times.begin(), times.end());
            double closestMs = std::numeric_limits<double>::infinity();
            for (size_t i = 1; i < times.size(); ++i)
                closestMs = std::min (closestMs, times[i] - times[i - 1]);
            EXPECT_GE (closestMs, fastestStepMs - 1.0e-6) << what << ", channel " << channel;
        }
    }
}

TEST (TransportFlood, AHostileLinkTempoLineDoesNotMakeAVoiceStepFasterThanAStepAt1000Bpm)
{
    // A peer announcing a beat of 60 microseconds (a million BPM), or just past the fastest tempo:
    // the voices' slots lie on the session's beats, yet none steps sooner than a step of 1000 BPM
    // after its last one.
    constexpr int kDivision = 4; // 1/16
    const double fastestStepMs = StepGrid::stepDurationMs (kDivision, TempoGrid::kFastestBpm);

    for (const double bpm : { 1.0e6, 1500.0 })
    {
        SCOPED_TRACE (testing::Message() << bpm << " BPM");
        FakeSessionTimeline session (bpm, 1000.0, 0.0);
        EngineRig rig;
        rig.engine->setSessionTimeline (&session);
        rig.engine->setClockSource (ClockSource::Link);
        while (rig.engine->getNumVoices() < 4)
            rig.engine->addVoice();
        for (int i = 0; i < 4; ++i)
        {
            rig.makeSteady (i, "dev-a", i + 1);
            rig.engine->getVoice (i)->division = kDivision;
        }
        rig.devices.clearSent();

        rig.engine->start();
        const double begin = rig.clock.nowMs();
        rig.playFor (200.0);
        const double spanMs = rig.clock.nowMs() - begin;
        rig.engine->stop();

        std::map<int, std::vector<double>> noteOnTimes;
        for (const auto& sent : rig.noteOns())
            noteOnTimes[sent.message.getChannel()].push_back (sent.timeMs);

        EXPECT_EQ ((int) noteOnTimes.size(), 4) << "every voice plays";
        for (auto& [channel, times] : noteOnTimes)
        {
            EXPECT_LE ((double) times.size(), spanMs / fastestStepMs + 1.0) << "channel " << channel;
            std::sort (times.begin(), times.end());
            for (size_t i = 1; i < times.size(); ++i)
                EXPECT_GE (times[i] - times[i - 1], fastestStepMs - 1.0e-6) << "channel " << channel << ", step " << i;
        }
    }
}
