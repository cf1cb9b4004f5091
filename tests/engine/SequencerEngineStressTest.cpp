// The engine on its real 1 ms timer, with a MIDI clock thread and the editor (on the message
// thread, the test's own) working on it at the same time. Run under ThreadSanitizer this proves
// the locking; in every build it must end without deadlock and without a note left sounding. A
// capture recorder listens throughout, and the editor reads copies of it and writes them as files.
#include "capture/CaptureMidiFile.h"
#include "engine/SequencerEngine.h"
#include "tests/support/NoteLedger.h"
#include "tests/support/RecordingMidiDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
double stressSeconds()
{
    // Long under ThreadSanitizer (scripts/test.sh --sanitize=thread sets ZENDREL_TSAN); short otherwise.
    return std::getenv ("ZENDREL_TSAN") != nullptr ? 20.0 : 2.0;
}
} // namespace

TEST (SequencerEngineStress, RealTimerClockThreadAndEditorTogether)
{
    RecordingMidiDevices devices (SystemClock::get());
    devices.addOutput ("dev-a", "Device A");
    devices.addOutput ("dev-b", "Device B");
    CaptureRecorder capture;
    MIDIOutputPool pool (devices);
    pool.refreshDevices();
    MIDIClockSync follower;
    SequencerEngine engine (pool, SystemClock::get(), 7);
    engine.setClockFollower (&follower);
    engine.setCaptureRecorder (&capture);
    follower.onStart = [&engine]
    {
        engine.start();
        engine.resetStepPositions();
    };
    follower.onStop = [&engine] { engine.stop(); };
    follower.onClockTick = [&engine] (int tick) { engine.handleClockTick (tick); };

    for (int i = 1; i < kMaxVoices; ++i)
        engine.addVoice();
    for (int i = 0; i < kMaxVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = 5;
        engine.setVoiceDevice (voice, i % 2 == 0 ? "dev-a" : "dev-b", {});
    }
    engine.setTempo (300.0f);
    engine.start();

    std::atomic<bool> running { true };
    const auto end = juce::Time::getMillisecondCounterHiRes() + stressSeconds() * 1000.0;

    std::thread clockThread ([&]
    {
        std::mt19937 random (1);
        while (running)
        {
            const int roll = std::uniform_int_distribution<int> (0, 199) (random);
            if (roll == 0)
                follower.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiStart());
            else if (roll == 1)
                follower.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiStop());
            else if (roll == 2)
                follower.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiContinue());
            else
                follower.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());

            std::this_thread::sleep_for (std::chrono::microseconds (8333)); // 300 BPM
        }
    });

    // The editor, on the message thread as the screen is.
    {
        std::mt19937 random (2);
        auto pick = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

        while (juce::Time::getMillisecondCounterHiRes() < end)
        {
            auto* voice = engine.getVoice (pick (0, engine.getNumVoices() - 1));

            switch (pick (0, 17))
            {
                case 0: voice->division = pick (3, 5); break;
                case 1: voice->sequenceLength = pick (4, 32); break;
                case 2: voice->midiChannel = pick (1, 16); break;
                case 3: engine.setVoiceDevice (voice, pick (0, 3) == 0 ? "" : "dev-a", {}); break;
                case 4: voice->isMuted = pick (0, 3) == 0; voice->isSolo = pick (0, 99) == 0; break;
                case 5: voice->lock = (float) pick (0, 10) / 10.0f; voice->mutation = (float) pick (0, 10) / 10.0f; break;
                case 6: voice->gateProbability = (float) pick (0, 10) / 10.0f; voice->humanize = (float) pick (0, 10) / 10.0f; break;
                case 7: voice->scale = pick (0, 15); voice->rootNote = pick (0, 11); voice->velocity = pick (1, 127); break;
                case 8: voice->octaveMin = pick (0, 8); voice->octaveMax = pick (0, 8); break;
                case 9:
                    engine.addVoice();
                    engine.setVoiceDevice (engine.getVoice (engine.getNumVoices() - 1), "dev-b", "Device B");
                    break;
                case 10: engine.removeVoice (pick (0, engine.getNumVoices() - 1)); break;
                case 11: engine.setClockSource (pick (0, 1) == 0 ? ClockSource::Internal : ClockSource::MidiClock); break;
                case 12: if (pick (0, 9) == 0) engine.setState (engine.getState()); break;
                case 13:
                    // A tempo change restarts every grid, so (as from a slider) it comes now and then.
                    if (pick (0, 19) == 0)
                        engine.setTempo ((float) pick (60, 300));
                    engine.setSyncOffsetMs ((float) pick (-50, 50));
                    break;
                case 14: if (pick (0, 9) == 0) engine.stop(); engine.start(); break;
                case 15: if (pick (0, 19) == 0) (void) CaptureMidiFile::toBytes (CaptureMidiFile::build (capture.takeSnapshot(), {})); break;
                case 16:
                {
                    // A loop comes back from the history, read as the menu reads it; the newest is
                    // also looked at without the lock, as a picture of the record could be.
                    const auto history = engine.getLoopHistory (voice);
                    if (! history.empty())
                        engine.restoreLoop (voice, history[(size_t) pick (0, (int) history.size() - 1)]);
                    (void) voice->history.loopsAgo (1);
                    break;
                }
                default: (void) engine.getTempo(); (void) engine.isClockLost(); (void) pool.getAvailableDevices(); break;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    running = false;
    clockThread.join();
    engine.stop();

    const NoteLedger ledger (devices.getSent());
    EXPECT_GT (ledger.getNoteOnCount(), 100) << "the engine hardly played";
    std::printf ("stress: %d note-ons, %d note-offs\n", ledger.getNoteOnCount(), ledger.getNoteOffCount());
    EXPECT_TRUE (ledger.getHungNotes().empty()) << ledger.getHungNotes().size() << " notes left sounding";
    EXPECT_TRUE (pool.getSoundingNotes().empty());

    // The capture heard every note the devices got, in the same order.
    const auto bytesOf = [] (const juce::MidiMessage& m) { return juce::String::toHexString (m.getRawData(), 3).toStdString(); };
    std::vector<std::string> sent, captured;
    for (const auto& m : devices.getSent())
        if (m.message.isNoteOnOrOff())
            sent.push_back (bytesOf (m.message));
    for (const auto& r : capture.takeSnapshot().records)
        if (r.isNote())
            captured.push_back (bytesOf (r.kind == CaptureRecord::Kind::noteOn ? juce::MidiMessage::noteOn (r.channel, r.note, r.velocity)
                                                                               : juce::MidiMessage::noteOff (r.channel, r.note)));
    EXPECT_TRUE (sent == captured) << sent.size() << " notes sent, " << captured.size() << " captured";
}
