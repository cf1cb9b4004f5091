// The real-time path allocates nothing: the engine's timer thread (and the MIDI input thread that
// delivers clock ticks, Start, Stop and Continue) play 16 voices for some thousands of steps while
// every operator new on a thread other than the test's own is counted. A binary of its own, since
// it replaces the global operator new.
#include "capture/CaptureRecorder.h"
#include "engine/BindableControls.h"
#include "engine/SequencerEngine.h"
#include "midi/MidiInputPool.h"
#include "session/MidiLearn.h"
#include "sync/LinkSession.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include <sys/prctl.h>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
std::thread::id testThread; // written before any other thread starts

// Link's own threads ("Link Main", "Link Dispatcher") do its networking, which may allocate; they
// are not on the real-time path, nor is JUCE's timer thread, which posts the message thread's timer
// callbacks (the learner's service). Asked once a thread, of the kernel (no allocation).
bool isLinkThread() noexcept
{
    static thread_local int known = -1;
    if (known < 0)
    {
        char name[16] = {};
        prctl (PR_GET_NAME, name, 0, 0, 0);
        known = std::strncmp (name, "Link", 4) == 0 || std::strncmp (name, "JUCE Timer", 10) == 0 ? 1 : 0;
    }
    return known == 1;
}

void noteAllocation() noexcept
{
    if (counting.load (std::memory_order_relaxed) && std::this_thread::get_id() != testThread && ! isLinkThread())
        allocations.fetch_add (1, std::memory_order_relaxed);
}

void* allocate (std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* p = nullptr;
    if (posix_memalign (&p, std::max (sizeof (void*), (std::size_t) alignment), size == 0 ? 1 : size) == 0)
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
/** MIDI outputs that only count what they are sent: the fake itself must not allocate. */
class CountingDevices final : public MidiDevices
{
    juce::MidiDeviceInfo createVirtualOutput (const juce::String&) override { return {}; }
    juce::MidiDeviceInfo createVirtualInput (const juce::String&) override { return {}; }

public:
    std::atomic<long> noteOns { 0 }, noteOffs { 0 }, clockPulses { 0 }, controllers { 0 }, programs { 0 };

    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override
    {
        return { juce::MidiDeviceInfo ("Out A", "out-a"), juce::MidiDeviceInfo ("Out B", "out-b") };
    }
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return { juce::MidiDeviceInfo ("Keys", "in-k") }; }

    std::unique_ptr<Output> openOutput (const juce::String&) override { return std::make_unique<CountingOutput> (*this); }
    /** The open input's callback (the pool's): what a test's input thread calls. */
    std::atomic<juce::MidiInputCallback*> inputCallback { nullptr };

    std::unique_ptr<Input> openInput (const juce::String&, juce::MidiInputCallback& callback) override
    {
        inputCallback = &callback;
        return std::make_unique<PlainInput>();
    }

private:
    struct PlainInput final : Input
    {
        void start() override {}
        void stop() override {}
    };

    struct CountingOutput final : Output
    {
        explicit CountingOutput (CountingDevices& d) : devices (d) {}
        void sendMessageNow (const juce::MidiMessage& m) override
        {
            if (m.isNoteOn())
                ++devices.noteOns;
            else if (m.isNoteOff())
                ++devices.noteOffs;
            else if (m.isMidiClock())
                ++devices.clockPulses;
            else if (m.isController())
                ++devices.controllers;
            else if (m.isProgramChange())
                ++devices.programs;
        }
        CountingDevices& devices;
    };
};

/** Makes the creating thread the message thread, as the program's main thread is, for its life. */
struct MessageThread
{
    MessageThread() { juce::MessageManager::getInstance(); }
    ~MessageThread() { juce::MessageManager::deleteInstance(); }
};

void sleepMs (int ms)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
}
} // namespace

TEST (RealTimeAllocation, TheTimerThreadAndTheClockInputAllocateNothing)
{
    testThread = std::this_thread::get_id();
    const MessageThread messageThread;

    CountingDevices devices;
    CaptureRecorder capture; // listens all along: recording what is sent allocates nothing either
    MIDIOutputPool pool (devices);
    pool.refreshDevices();
    MIDIClockSync follower;
    ClockTracker tracker; // fed every clock message before the follower, as the session feeds it
    SequencerEngine engine (pool, SystemClock::get(), 11);
    engine.setClockFollower (&follower);
    engine.setClockTracker (&tracker);
    engine.setCaptureRecorder (&capture);
    follower.onStart = [&engine] { engine.start(); };
    follower.onStop = [&engine] { engine.stop(); };
    follower.onClockTick = [&engine] (int tick) { engine.handleClockTick (tick); };
    follower.onClockMessage = [&engine, &tracker] (const juce::MidiMessage& m)
    {
        tracker.handleMessage (m);
        engine.forwardClockMessage (m);
    };

    // Clock output on both devices, one of them late, so that the internal clock sends pulses and
    // the followed clock's are held back and passed on.
    engine.setClockOutput ("out-a", "Out A", true, 0.0f);
    engine.setClockOutput ("out-b", "Out B", true, 20.0f);

    // Everything that draws or redraws: humanize, redrawn and nudged notes over every scale (the
    // set-up's own among them), rests, and two controller lanes on every voice, one with its own lock;
    // and program changes.
    while (engine.getNumVoices() < kMaxVoices)
        engine.addVoice();
    const int ownScale = engine.getUserScales().add ("Odd", 0b010101010101);
    for (int i = 0; i < kMaxVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        if (i % 4 == 3)
            voice->userScale = ownScale;
        for (int lane = 0; lane < CcLane::kMaxLanes; ++lane)
        {
            engine.setCcLaneEnabled (voice, lane, true);
            voice->ccLanes[(size_t) lane].controller = lane == 0 ? 74 : 71;
        }
        voice->ccLanes[1].followsVoiceLock = false;
        voice->ccLanes[1].lock = 0.2f;
        voice->division = 5;
        voice->humanize = 0.5f;
        voice->lock = 0.5f;
        voice->mutation = 0.5f;
        voice->gateProbability = 0.8f;
        voice->scale = i;
        voice->sequenceLength = 4 + i % 2; // loops of at most 125 ms: each voice's history fills and wraps round
        // Swing, ratchets (their repeats queued), every direction (random draws its steps) and
        // Euclidean gates on every other voice.
        voice->rhythm.swing = 0.66f;
        voice->rhythm.ratchetProbability = 0.5f;
        voice->rhythm.ratchetCount = 2 + i % 3;
        voice->rhythm.ratchetDecay = 0.2f;
        voice->rhythm.direction = i % 4;
        voice->rhythm.gateMode = i % 2;
        voice->rhythm.euclidHits = 3;
        voice->rhythm.euclidRotation = i % 4;
        engine.setVoiceDevice (voice, i % 2 == 0 ? "out-a" : "out-b", {});
    }
    engine.setTempo (300.0f);

    // The internal clock: 640 steps a second. The message thread chooses the voices' programs and
    // banks all along, a little slower than they step (25 ms), so that most of them go; the timer
    // thread sends each between its voice's notes.
    engine.start();
    sleepMs (200); // the thread's first moments (thread-local storage and the like) are not counted
    counting = true;
    for (int round = 0; round < 75; ++round)
    {
        for (int i = 0; i < kMaxVoices; ++i)
            engine.setVoiceProgram (engine.getVoice (i), { (round + i) % 128, round % 128, i });
        sleepMs (40);
    }
    sleepMs (1500);
    // Restored loops, held as pictured for a pass while drawing as they would have evolved.
    for (int i = 0; i < kMaxVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        const auto loops = engine.getLoopHistory (voice);
        ASSERT_GE (loops.size(), 3u);
        engine.restoreLoop (voice, loops[2]);
    }
    sleepMs (1500);
    counting = false;
    const long internalNoteOns = devices.noteOns;
    const long internalPulses = devices.clockPulses;
    EXPECT_EQ (allocations.load(), 0) << "allocations on the timer thread, internal clock";
    // Every voice wrapped many times meanwhile, keeping each loop in its history.
    for (int i = 0; i < kMaxVoices; ++i)
        EXPECT_EQ (engine.getLoopHistory (engine.getVoice (i)).size(), (size_t) LoopHistory::kCapacity) << "voice " << i;
    EXPECT_GT (internalPulses, 2 * 300) << "the clock output hardly sent";
    EXPECT_GT (devices.controllers.load(), internalNoteOns / 2) << "the lanes hardly sent";
    EXPECT_GT (devices.programs.load(), kMaxVoices * 50) << "the program changes hardly went";

    // MIDI clock at 300 BPM from an input thread, with offsets that queue steps and that decide
    // them early, raw and then smoothed (the tracker's line decides them ahead, and the clock
    // passed on is made anew on it).
    std::atomic<bool> feeding { true }, paused { false };
    std::atomic<float> offset { 20.0f };
    engine.setClockSource (ClockSource::MidiClock);
    std::thread clockInput (
        [&]
        {
            while (feeding)
            {
                engine.setSyncOffsetMs (offset);
                if (! paused)
                    follower.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
                std::this_thread::sleep_for (std::chrono::microseconds (8333));
            }
        });
    sleepMs (200);
    allocations = 0;
    counting = true;
    sleepMs (1500);
    offset = -10.0f;
    sleepMs (1500);
    engine.setSmoothing (true);
    sleepMs (1500);
    offset = 20.0f;
    engine.setClockOutput ("out-b", "Out B", true, 5.0f); // the clock passed on glides to it
    sleepMs (1000);
    // The cable pulled for a moment and plugged in again: the voices and the clock outputs carry
    // the clock on, and its pulses take our count's numbers when they come back.
    paused = true;
    sleepMs (300);
    paused = false;
    sleepMs (700);
    counting = false;
    feeding = false;
    engine.setSmoothing (false);
    EXPECT_TRUE (tracker.getHealth().tracking) << "the tracker never fitted a line";
    clockInput.join();
    engine.stop();

    EXPECT_EQ (allocations.load(), 0) << "allocations on the timer and clock input threads, MIDI clock";
    EXPECT_GT (internalNoteOns, 1000) << "the internal clock hardly played";
    EXPECT_GT (devices.noteOns.load() - internalNoteOns, 1000) << "the MIDI clock hardly played";
    EXPECT_GT (devices.clockPulses.load() - internalPulses, 2 * 300) << "the followed clock was hardly passed on";
    EXPECT_GE ((long) capture.getNumRecorded(), devices.noteOns.load() + devices.noteOffs.load()) << "notes not captured";

    // MIDI Start, Stop and Continue from the input thread, between its pulses: the transport
    // changes its state and wakes the timer thread, and nothing else happens there. The pulses
    // come faster than clock output passes them on (the excess is dropped and counted), and a
    // malformed one among them is ignored.
    const juce::MidiMessage transport[] = { juce::MidiMessage::midiStart(), juce::MidiMessage::midiStop(),
                                            juce::MidiMessage::midiContinue(), juce::MidiMessage::midiStop() };
    const juce::uint8 pulseWithDataBytes[] = { 0xF8, 0x00, 0x00 };
    const juce::MidiMessage malformed (pulseWithDataBytes, (int) sizeof (pulseWithDataBytes));
    const auto droppedBeforeTransport = engine.getDroppedClockPulses();
    const long noteOnsBeforeTransport = devices.noteOns;
    engine.setSyncOffsetMs (0.0f); // each step sounds on its pulse, before the next message can stop it
    std::atomic<bool> flooding { true };
    std::thread transportInput (
        [&]
        {
            for (size_t i = 0; flooding; ++i)
            {
                follower.handleIncomingMidiMessage (nullptr, transport[i % std::size (transport)]);
                follower.handleIncomingMidiMessage (nullptr, malformed);
                for (int pulse = 0; pulse < 4; ++pulse)
                {
                    follower.handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
                    std::this_thread::sleep_for (std::chrono::microseconds (500));
                }
            }
        });
    sleepMs (200);
    allocations = 0;
    counting = true;
    sleepMs (1500);
    counting = false;
    flooding = false;
    transportInput.join();
    engine.stop();

    EXPECT_EQ (allocations.load(), 0) << "allocations on the timer and clock input threads, MIDI Start, Stop and Continue";
    EXPECT_GT (devices.noteOns.load() - noteOnsBeforeTransport, 100) << "the transport messages hardly played";
    EXPECT_GT (engine.getDroppedClockPulses(), droppedBeforeTransport) << "no pulse came too fast to pass on";
    std::printf ("allocation test: %ld note-ons, %ld note-offs\n", devices.noteOns.load(), devices.noteOffs.load());
}

TEST (RealTimeAllocation, TheTimerThreadAllocatesNothingOnALinkSession)
{
    testThread = std::this_thread::get_id();
    allocations = 0;
    const MessageThread messageThread;

    CountingDevices devices;
    MIDIOutputPool pool (devices);
    pool.refreshDevices();
    LinkSession link (SystemClock::get());
    SequencerEngine engine (pool, SystemClock::get(), 12);
    engine.setSessionTimeline (&link);
    link.setOnChange ([&engine] { engine.sessionChanged(); });
    engine.setClockOutput ("out-a", "Out A", true, 0.0f);

    while (engine.getNumVoices() < kMaxVoices)
        engine.addVoice();
    for (int i = 0; i < kMaxVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = 5;
        voice->humanize = 0.5f;
        voice->gateProbability = 0.8f;
        engine.setVoiceDevice (voice, i % 2 == 0 ? "out-a" : "out-b", {});
    }

    // The session's timeline read at every run, its clocks paired, its tempo changed from here and
    // our Play and Stop shared.
    engine.setLinkStartStopSync (true);
    link.setEnabled (true);
    engine.setClockSource (ClockSource::Link);
    engine.setTempo (300.0f);
    engine.start();
    sleepMs (1000); // a bar's wait at most (0.8 s at 300 BPM), and the thread's first moments
    counting = true;
    sleepMs (1500);
    engine.setTempo (280.0f);
    engine.setSyncOffsetMs (-20.0f);
    sleepMs (1500);
    counting = false;
    engine.stop();

    EXPECT_EQ (allocations.load(), 0) << "allocations on the timer thread, Link session";
    // About 2 500 note-ons on a quiet machine; a loaded one loses late slots (as it should), and
    // what this proves is that the Link path ran hundreds of times without allocating.
    EXPECT_GT (devices.noteOns.load(), 300) << "the Link session hardly played";
    link.setOnChange ({});
}

TEST (RealTimeAllocation, LearnedControlsMovedFromAnInputThreadAllocateNothing)
{
    testThread = std::this_thread::get_id();
    allocations = 0;
    const MessageThread messageThread;

    CountingDevices devices;
    MIDIOutputPool pool (devices);
    pool.refreshDevices();
    SequencerEngine engine (pool, SystemClock::get(), 13);
    MidiLearn learner (engine);
    while (engine.getNumVoices() < kMaxVoices)
        engine.addVoice();
    for (int i = 0; i < kMaxVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = 5;
        engine.setVoiceDevice (voice, i % 2 == 0 ? "out-a" : "out-b", {});
    }

    // Every control of every voice on a controller of its own (the low ones in 14-bit pairs), half
    // of them picking up; every toggle on a note too.
    std::vector<MidiBinding> bindings;
    for (int voice = 0; voice < kMaxVoices; ++voice)
        for (int c = 0; c < BindableControls::size() && (int) bindings.size() < MidiBinding::kMaxBindings; ++c)
        {
            const auto& control = BindableControls::get (c);
            if (! control.perVoice && voice > 0)
                continue;
            MidiBinding b;
            b.control = c;
            b.voice = control.perVoice ? voice : -1;
            b.inputId = "in-1";
            b.channel = 1 + voice;
            b.number = c;
            b.mode = c % 2 == 0 ? MidiBinding::Mode::pickup : MidiBinding::Mode::jump;
            bindings.push_back (b);
            if (control.kind == BindableControls::Kind::toggle)
            {
                b.source = MidiBinding::Source::note;
                b.number = 60 + c;
                bindings.push_back (b);
            }
        }
    learner.loadBindings (bindings);
    learner.setInputSlots ({ { "in-1", "Knobs" } });

    engine.start();
    std::atomic<bool> feeding { true };
    std::thread input (
        [&]
        {
            for (int i = 0; feeding; ++i)
            {
                const int value = (i * 7) % 128;
                for (int channel = 1; channel <= kMaxVoices; ++channel)
                {
                    learner.handleInputMessage (0, juce::MidiMessage::controllerEvent (channel, i % 20, value), 0.0);
                    learner.handleInputMessage (0, juce::MidiMessage::controllerEvent (channel, 32 + i % 20, value),
                                                0.0);
                    learner.handleInputMessage (0, juce::MidiMessage::noteOn (channel, 60 + i % 20, (juce::uint8) 100),
                                                0.0);
                }
                std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
        });
    sleepMs (200);
    const auto changesBefore = learner.getValueChanges();
    counting = true;
    sleepMs (1500);
    counting = false;
    feeding = false;
    input.join();
    engine.stop();

    EXPECT_EQ (allocations.load(), 0) << "allocations on the timer and input threads, learned controls";
    EXPECT_GT (learner.getValueChanges() - changesBefore, 1000u) << "the learned controls hardly moved";
    EXPECT_GT (devices.noteOns.load(), 10) << "the voices did not play (mute, solo and the tempo are swept too)";
}

TEST (RealTimeAllocation, TheInputPoolAndTheKeyboardAllocateNothing)
{
    testThread = std::this_thread::get_id();
    const MessageThread messageThread;

    // One input, shared by the clock follower and the transpose keyboard, as the session shares it.
    CountingDevices devices;
    MIDIOutputPool pool (devices);
    pool.refreshDevices();
    MIDIClockSync follower;
    SequencerEngine engine (pool, SystemClock::get(), 5);
    engine.setClockFollower (&follower);
    follower.onClockTick = [&engine] (int tick) { engine.handleClockTick (tick); };
    MidiInputPool inputs (devices, SystemClock::get());
    inputs.refreshDevices();
    inputs.addListener (&follower);
    inputs.addListener (&engine.getKeyTranspose());
    const int slot = inputs.acquire ("in-k", "Keys");
    ASSERT_TRUE (inputs.isOpen (slot));
    follower.setFollowedSlot (slot);
    engine.getKeyTranspose().setInputSlot (slot);

    while (engine.getNumVoices() < kMaxVoices)
        engine.addVoice();
    for (int i = 0; i < kMaxVoices; ++i)
    {
        auto* voice = engine.getVoice (i);
        voice->division = 5;
        voice->mutation = 0.5f;
        voice->scale = i;
        engine.setVoiceDevice (voice, i % 2 == 0 ? "out-a" : "out-b", {});
    }
    engine.setTempo (300.0f);

    // Keys pressed and released, in scale and latched by turns, while the followed clock plays
    // the voices: every note moved at its output.
    engine.setClockSource (ClockSource::MidiClock);
    engine.start();
    std::atomic<bool> playing { true };
    std::thread inputThread (
        [&]
        {
            auto* callback = devices.inputCallback.load();
            for (int i = 0; playing; ++i)
            {
                const int key = 48 + (i * 7) % 25;
                callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, key, (juce::uint8) 90));
                for (int pulse = 0; pulse < 6; ++pulse)
                {
                    callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::midiClock());
                    std::this_thread::sleep_for (std::chrono::microseconds (8333));
                }
                callback->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOff (1, key));
            }
        });
    sleepMs (200);
    allocations = 0;
    counting = true;
    for (int round = 0; round < 4; ++round)
    {
        auto keys = engine.getKeyTranspose().getSettings();
        keys.inScale = round % 2 == 1;
        keys.latch = round >= 2;
        engine.getKeyTranspose().setSettings (keys);
        sleepMs (700);
    }
    counting = false;
    playing = false;
    inputThread.join();
    engine.stop();

    EXPECT_EQ (allocations.load(), 0) << "allocations on the input thread and the timer thread, keys transposing";
    EXPECT_GT (devices.noteOns.load(), 500) << "the followed clock hardly played";
    follower.setFollowedSlot (-1);
    inputs.release (slot);
}
