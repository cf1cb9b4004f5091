#include "engine/SequencerEngine.h"

#include "engine/ConfigurationDocument.h"
#include "base/ExactEquality.h"
#include "engine/StepGenerator.h"
#include "engine/StepGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

SequencerEngine::SequencerEngine (MIDIOutputPool& p, const Clock& c, std::uint32_t seed, TimerMode mode)
    : pool (p), clock (c), timerMode (mode), random (seed), timerThread (c)
{
    appendGeneratedVoice();

    // Locking the memory takes a few milliseconds; here it delays no note.
    if (timerMode == TimerMode::realTime)
        TimerThread::lockPresentMemory();
}

SequencerEngine::~SequencerEngine()
{
    stop();

    // The pool outlives the engine; the recorder the engine handed it need not.
    if (captureRecorder.load() != nullptr)
        pool.setSendObserver (nullptr);
}

//==============================================================================================
void SequencerEngine::start()
{
    const juce::ScopedLock transport (transportLock);

    bool wasPlaying = false;
    if (! playing.compare_exchange_strong (wasPlaying, true))
        return;

    {
        const juce::ScopedLock sl (engineLock);
        const double now = clock.nowMs();
        restartInternalGrids (now);

        auto* clockFollower = follower.load();
        clockStartTick = (getClockSource() == ClockSource::MidiClock && clockFollower != nullptr)
                             ? clockFollower->getTickCount()
                             : 0;

        for (size_t i = 0; i < voices.size(); ++i)
        {
            auto& voice = voices[i];
            voice.currentStep = 0;
            voice.currentNote = -1;
            timing[i].ticksPerStep = ticksPerStep (voice.division);
            timing[i].nextClockTick = clockStartTick;
        }

        lastClockTick = -1;
        timerOriginMs = now;
        nextTimerTickMs = now;
        nextWakeMs = now;

        if (auto* recorder = captureRecorder.load())
        {
            capturedBpm = getEffectiveTempo();
            recorder->recordStart (capturedBpm);
        }
    }

    // Its first run waits for nothing: the grid's tick 0 is now.
    if (timerMode == TimerMode::realTime)
        timerThread.start ([this] { return runDueWork(); });
}

void SequencerEngine::stop()
{
    const juce::ScopedLock transport (transportLock);

    bool wasPlaying = true;
    if (! playing.compare_exchange_strong (wasPlaying, false))
        return;

    // Waits for a run of the timer's work in progress, which may be waiting for the engine lock:
    // so we must not hold it here.
    timerThread.stop();

    const juce::ScopedLock sl (engineLock);
    pendingEvents.clear(); // every sounding note ends just below, wherever its note-on went
    releaseAllNotes();

    if (auto* recorder = captureRecorder.load())
        recorder->recordStop();
}

//==============================================================================================
void SequencerEngine::addVoice()
{
    const juce::ScopedLock sl (engineLock);

    if ((int) voices.size() >= kMaxVoices)
        return;

    VoiceParameters voice;
    voice.regenerate (random);
    voice.midiChannel = (int) voices.size() + 1;
    voices.push_back (voice);

    const int index = (int) voices.size() - 1;
    const double now = clock.nowMs();
    const double d = stepDurationMs (index);
    const int ticks = ticksPerStep (voice.division);
    auto t = makeTiming (now, d, ticks, 0);

    if (isPlaying() && voices.size() > 1)
    {
        // Join the running grid: the first step falls on the next shared boundary.
        t.stepStartMs = transportStartMs;
        if (d > 0.0)
            t.lastStepIndex = StepGrid::slotIndex ((now - transportStartMs) / d);

        auto* clockFollower = follower.load();
        if (getClockSource() == ClockSource::MidiClock && clockFollower != nullptr)
        {
            // The first grid tick at or after the next tick to arrive.
            const int nextTick = std::max (lastClockTick.load() + 1, clockFollower->getTickCount());
            t.nextClockTick = StepGrid::nextGridTickAfter (clockStartTick, nextTick - 1, ticks);
        }
    }

    timing.push_back (t);
}

void SequencerEngine::removeVoice (int index)
{
    const juce::ScopedLock sl (engineLock);

    if (index < 0 || index >= (int) voices.size() || voices.size() < 2)
        return;

    // Its note ends where it went; queued events of this voice find no voice and are dropped.
    releaseNote (timing[(size_t) index], clock.nowMs());
    voices.erase (voices.begin() + index);
    timing.erase (timing.begin() + index);
}

int SequencerEngine::getNumVoices() const
{
    const juce::ScopedLock sl (engineLock);
    return (int) voices.size();
}

VoiceParameters* SequencerEngine::getVoice (int index)
{
    const juce::ScopedLock sl (engineLock);
    return index >= 0 && index < (int) voices.size() ? &voices[(size_t) index] : nullptr;
}

void SequencerEngine::setVoiceDevice (VoiceParameters* voice, const juce::String& identifier,
                                      const juce::String& name)
{
    const int slot = openRoutedDevice (DeviceRouting::decide (identifier, name, pool.getAvailableDevices()));

    const juce::ScopedLock sl (engineLock);

    if (const int i = indexOfVoice (voice); i >= 0)
    {
        voices[(size_t) i].midiDeviceID = identifier;
        voices[(size_t) i].midiDeviceName = name;
        timing[(size_t) i].outputSlot = slot;
    }
}

DeviceRouting::Decision SequencerEngine::refreshVoiceDevice (VoiceParameters* voice)
{
    juce::String identifier, name;
    {
        const juce::ScopedLock sl (engineLock);
        const int i = indexOfVoice (voice);

        if (i < 0)
            return {};

        identifier = voices[(size_t) i].midiDeviceID;
        name = voices[(size_t) i].midiDeviceName;
    }

    const auto decision = DeviceRouting::decide (identifier, name, pool.getAvailableDevices());
    const int slot = openRoutedDevice (decision);

    const juce::ScopedLock sl (engineLock);

    if (const int i = indexOfVoice (voice); i >= 0)
    {
        // Found again under its name elsewhere: it keeps the new identifier, which the next save
        // writes. A name without an identifier names no device: it goes as "No Device" does.
        if (decision.kind == DeviceRouting::Kind::moved)
            voices[(size_t) i].midiDeviceID = decision.identifier;
        else if (decision.kind == DeviceRouting::Kind::none)
            voices[(size_t) i].midiDeviceName = {};

        timing[(size_t) i].outputSlot = slot;
    }

    return decision;
}

void SequencerEngine::refreshVoiceDevices()
{
    for (int i = 0; i < getNumVoices(); ++i)
        refreshVoiceDevice (getVoice (i));
}

int SequencerEngine::openRoutedDevice (const DeviceRouting::Decision& decision)
{
    // Opening may take a while: it happens here, before the engine lock, never on a step. A voice
    // whose device is away has no output: nothing of it goes to whatever holds its identifier now.
    if (! decision.plays())
        return -1;

    pool.openDevice (decision.identifier);
    return pool.findSlot (decision.identifier);
}

int SequencerEngine::indexOfVoice (const VoiceParameters* voice) const
{
    for (size_t i = 0; i < voices.size(); ++i)
        if (&voices[i] == voice)
            return (int) i;

    return -1;
}

void SequencerEngine::resetStepPositions()
{
    const juce::ScopedLock sl (engineLock);

    for (auto& voice : voices)
        voice.currentStep = 0;
}

//==============================================================================================
float SequencerEngine::getTempo() const
{
    if (const auto bpm = getFollowedTempo())
        return *bpm;

    const juce::ScopedLock sl (engineLock);
    return tempo;
}

void SequencerEngine::setTempo (float bpm)
{
    const juce::ScopedLock sl (engineLock);
    tempo = std::clamp (bpm, kMinTempo, kMaxTempo);
    captureTempo();
}

void SequencerEngine::setSyncOffsetMs (float ms)
{
    syncOffsetMs = std::clamp (ms, kMinSyncOffsetMs, kMaxSyncOffsetMs);
}

void SequencerEngine::setClockSource (ClockSource source)
{
    clockSource = (int) source;
    clockLost = false;

    const juce::ScopedLock sl (engineLock);
    discardPendingEvents();
    captureTempo();
}

void SequencerEngine::setCaptureRecorder (CaptureRecorder* recorder)
{
    const juce::ScopedLock sl (engineLock);
    captureRecorder = recorder;
    pool.setSendObserver (recorder);
    capturedBpm = -1.0f;
    captureTempo(); // joining while playing: the records carry the tempo from here on
}

void SequencerEngine::setClockFollower (MIDIClockSync* clockFollower)
{
    follower = clockFollower;
}

int SequencerEngine::getNumPendingEvents() const
{
    const juce::ScopedLock sl (engineLock);
    return pendingEvents.size();
}

double SequencerEngine::getTransportStartMs() const
{
    const juce::ScopedLock sl (engineLock);
    return transportStartMs;
}

//==============================================================================================
double SequencerEngine::runDueWork()
{
    if (! isPlaying())
        return std::numeric_limits<double>::infinity();

    const juce::ScopedLock sl (engineLock);
    const double now = clock.nowMs();

    if (now >= nextTimerTickMs)
    {
        nextTimerTickMs = StepGrid::nextTimerTickMs (timerOriginMs, kTimerPeriodMs, now);
        timerWork (now, nextTimerTickMs);
    }
    else if (! pendingEvents.isEmpty() && pendingEvents.nextDueMs() <= now + kImmediateSendMs)
    {
        // Woken for a note, within the period that ends at the next tick: the work of that tick,
        // which sends what is due, is done now, so the thread need not wake again for it. (Its
        // steps still go into the queue with their own times; only the moment of looking moves.)
        const double followingTick = StepGrid::nextTimerTickMs (timerOriginMs, kTimerPeriodMs, nextTimerTickMs);
        timerWork (now, followingTick);
        nextTimerTickMs = followingTick;
    }
    else
    {
        sendDueEvents (now);
    }

    nextWakeMs = std::min (nextTimerTickMs, pendingEvents.nextDueMs());
    return nextWakeMs;
}

void SequencerEngine::hiResTimerCallback()
{
    if (! isPlaying())
        return;

    const juce::ScopedLock sl (engineLock);
    const double now = clock.nowMs();
    timerWork (now, now + kTimerPeriodMs);
}

void SequencerEngine::timerWork (double now, double horizonMs)
{
    checkClockHealth (now);
    sendDueEvents (now);

    if (getClockSource() == ClockSource::Internal)
        scheduleInternalSteps (now, horizonMs);
}

void SequencerEngine::checkClockHealth (double now)
{
    auto* clockFollower = follower.load();

    if (getClockSource() != ClockSource::MidiClock || clockFollower == nullptr
        || ++clockCheckCounter < kClockCheckInterval)
        return;

    clockCheckCounter = 0;

    if (! clockFollower->isReceivingClock() && ! clockLost.load())
    {
        clockLost = true;
        clockSource = (int) ClockSource::Internal;
        discardPendingEvents();
        releaseAllNotes();
        restartInternalGrids (now);
        captureTempo();
    }
}

void SequencerEngine::scheduleInternalSteps (double now, double horizonMs)
{
    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        auto& t = timing[i];

        if (! voice.active)
            continue;

        const double d = stepDurationMs ((int) i);
        if (! StepGrid::isUsableStepLength (d))
            continue;

        if (! exactlyEqual (t.stepDurationMs, d))
        {
            // Tempo or division changed (or a loaded voice): rebuild the grid from the transport
            // start; the slot that holds "now" counts as played.
            t.stepStartMs = transportStartMs;
            t.lastStepIndex = StepGrid::slotIndex ((now - transportStartMs) / d);
            t.humanizeOffsetMs = 0.0;
            t.stepDurationMs = d;
        }

        // Every step that falls before the next tick is queued now with its own time.
        const double origin = t.stepStartMs + t.humanizeOffsetMs;
        const auto k = StepGrid::lastSlotBefore (origin, d, horizonMs);

        if (k > t.lastStepIndex)
        {
            advanceVoice (voice);
            scheduleStep ((int) i, StepGrid::slotTimeMs (origin, d, k), now);
            t.lastStepIndex = k;
            t.humanizeOffsetMs = humanizeTimingOffsetMs (voice, random);
        }
    }
}

void SequencerEngine::sendDueEvents (double now)
{
    pendingEvents.takeDue (now + kImmediateSendMs, [this] (const NoteEvent& event) { dispatchNoteEvent (event); });
}

void SequencerEngine::handleClockTick (int tick)
{
    if (! isPlaying() || getClockSource() != ClockSource::MidiClock)
        return;

    const juce::ScopedLock sl (engineLock);

    if (tick <= lastClockTick.load())
    {
        // The sender started counting again (MIDI Start while we were already playing): every
        // voice restarts on this tick, instead of waiting until the new count reaches the old one.
        clockStartTick = tick;
        for (auto& t : timing)
        {
            t.nextClockTick = tick;
            t.ticksPerStep = 0;
        }
    }

    const double now = clock.nowMs();
    const double offset = syncOffsetMs.load();
    const float effectiveTempo = getEffectiveTempo();
    const double tickMs = StepGrid::tickDurationMs (effectiveTempo);

    // A negative offset is realised by deciding a step a few ticks early and sending it after
    // the rest of the offset.
    int extra = 0;
    double delay = offset;

    if (offset < 0.0 && tickMs > 0.0)
    {
        extra = (int) std::min (std::ceil (-offset / tickMs), (double) kMaxTicksOfLookAhead);
        delay = std::max (0.0, extra * tickMs + offset);
    }

    const int e = tick + extra;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        auto& t = timing[i];

        if (! voice.active)
            continue;

        const int ticks = ticksPerStep (voice.division);

        if (t.ticksPerStep != ticks && t.ticksPerStep != 0)
        {
            // The division changed while following: the next multiple of the new step on the grid
            // counted from the start tick (a multiple equal to "now" is passed over).
            t.nextClockTick = StepGrid::nextGridTickAfter (clockStartTick, e, ticks);
        }

        t.ticksPerStep = ticks;

        if (e >= t.nextClockTick)
        {
            // The next step is the next multiple of the step on the grid counted from the start
            // tick. (Counting from e instead would shift the whole grid by the look-ahead of the
            // first step after a start, turning a negative offset into a late one.)
            t.nextClockTick =
                e >= clockStartTick ? StepGrid::nextGridTickAfter (clockStartTick, e, ticks) : e + ticks;
            t.stepStartMs = now;
            t.lastStepIndex = 0;
            t.stepDurationMs = StepGrid::stepDurationMs (voice.division, effectiveTempo);
            t.humanizeOffsetMs = 0.0;
            captureTempo(); // the followed tempo: at most once per step
            advanceVoice (voice);
            scheduleStep ((int) i, now + delay, now);
        }
    }

    lastClockTick = tick;

    // A queued step due before the timer thread's planned wake-up must not wait for it.
    if (timerMode == TimerMode::realTime && pendingEvents.nextDueMs() < nextWakeMs)
        timerThread.wake();
}

//==============================================================================================
std::optional<float> SequencerEngine::getFollowedTempo() const
{
    auto* clockFollower = follower.load();

    if (getClockSource() == ClockSource::MidiClock && clockFollower != nullptr && clockFollower->isReceivingClock())
        return (float) clockFollower->getBpm();

    return std::nullopt;
}

float SequencerEngine::getEffectiveTempo() const
{
    return getFollowedTempo().value_or (tempo);
}

double SequencerEngine::stepDurationMs (int index) const
{
    return StepGrid::stepDurationMs (voices[(size_t) index].division, getEffectiveTempo());
}

void SequencerEngine::advanceVoice (VoiceParameters& voice)
{
    const int pos = (voice.currentStep + 1) % std::max (1, voice.sequenceLength.load());
    voice.evolveStep (pos, random);
    voice.currentStep = pos;
}

VoiceTiming SequencerEngine::makeTiming (double startMs, double durationMs, int ticks, int nextTick)
{
    VoiceTiming t;
    t.stepStartMs = startMs;
    t.stepDurationMs = durationMs;
    t.ticksPerStep = ticks;
    t.nextClockTick = nextTick;
    t.voiceId = nextVoiceId++;
    return t;
}

bool SequencerEngine::anyVoiceSoloed() const
{
    return std::any_of (voices.begin(), voices.end(), [] (const VoiceParameters& v) { return v.isSolo.load(); });
}

NoteEvent SequencerEngine::buildNoteEvent (int index)
{
    auto& voice = voices[(size_t) index];
    const auto& t = timing[(size_t) index];

    NoteEvent event;
    event.output = pool.getOutput (t.outputSlot);
    event.channel = voice.midiChannel;
    event.previousNote = voice.currentNote;
    event.voiceId = t.voiceId;

    const int step = voice.currentStep;
    const bool gateOpen = step >= 0 && step < (int) voice.gatePattern.size() && voice.gatePattern[(size_t) step];
    const bool silent = voice.isMuted || (anyVoiceSoloed() && ! voice.isSolo) || ! gateOpen
                        || voice.midiDeviceID.isEmpty() || step >= (int) voice.sequence.size();

    if (silent)
    {
        voice.currentNote = -1;
        return event;
    }

    event.note = voice.sequence[(size_t) step];
    event.velocity = humanizedVelocity (voice, random);
    voice.currentNote = event.note;
    return event;
}

void SequencerEngine::dispatchNoteEvent (const NoteEvent& event)
{
    auto* t = findTiming (event.voiceId);

    if (t == nullptr)
        return; // the voice was removed; its note ended then

    // Legato: the voice's note ends where its note-on went, then the new note starts. An output
    // that is not open (or was reopened since the event was built) takes nothing.
    releaseNote (*t, event.time);

    if (event.note >= 0
        && pool.sendNoteOn (event.output, event.channel, event.note, event.velocity, event.time, sendingVoice (*t)))
    {
        t->soundingNote = event.note;
        t->soundingOutput = event.output;
        t->soundingChannel = event.channel;
    }
}

void SequencerEngine::scheduleStep (int index, double sendTime, double now)
{
    auto event = buildNoteEvent (index);
    event.time = sendTime;

    // A voice's events leave in the order they were made, so one that is due goes at once only
    // when nothing of its voice is still waiting.
    if (sendTime <= now + kImmediateSendMs && ! pendingEvents.holdsVoice (event.voiceId))
    {
        dispatchNoteEvent (event);
        return;
    }

    if (pendingEvents.isFull())
        dispatchNoteEvent (pendingEvents.popOldest()); // early rather than out of order

    pendingEvents.push (event);
}

void SequencerEngine::releaseNote (VoiceTiming& t, double timeMs)
{
    if (t.soundingNote < 0)
        return;

    pool.sendNoteOff (t.soundingOutput, t.soundingChannel, t.soundingNote, timeMs, sendingVoice (t));
    t.soundingNote = -1;
}

SendingVoice SequencerEngine::sendingVoice (const VoiceTiming& t) const noexcept
{
    return { t.voiceId, (int) (&t - timing.data()) + 1 };
}

void SequencerEngine::releaseAllNotes()
{
    const double now = clock.nowMs();

    for (size_t i = 0; i < voices.size(); ++i)
    {
        releaseNote (timing[i], now);
        voices[i].currentNote = -1;
    }
}

void SequencerEngine::discardPendingEvents()
{
    // A dropped event's note-on never sounds, but the note it would have ended still ends.
    const double now = clock.nowMs();

    pendingEvents.drain (
        [this, now] (const NoteEvent& event)
        {
            if (auto* t = findTiming (event.voiceId))
            {
                releaseNote (*t, now);
                voices[(size_t) (t - timing.data())].currentNote = -1;
            }
        });
}

void SequencerEngine::restartInternalGrids (double now)
{
    transportStartMs = now;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& t = timing[i];
        t.stepStartMs = now;
        t.lastStepIndex = -1;
        t.stepDurationMs = stepDurationMs ((int) i);
        t.humanizeOffsetMs = 0.0;
    }
}

void SequencerEngine::appendGeneratedVoice()
{
    VoiceParameters voice;
    voice.regenerate (random);
    voices.push_back (voice);
    timing.push_back (makeTiming (0.0, 0.0, 0, 0));
}

VoiceTiming* SequencerEngine::findTiming (std::uint32_t voiceId)
{
    for (auto& t : timing)
        if (t.voiceId == voiceId)
            return &t;

    return nullptr;
}

void SequencerEngine::captureTempo()
{
    auto* recorder = captureRecorder.load();

    if (recorder == nullptr || ! isPlaying())
        return;

    const float bpm = getEffectiveTempo();

    if (capturedBpm >= 0.0f && std::abs (bpm - capturedBpm) < kCaptureTempoStepBpm)
        return;

    capturedBpm = bpm;
    recorder->recordTempo (bpm);
}

//==============================================================================================
juce::var SequencerEngine::getState() const
{
    EngineSetUp setUp;
    {
        const juce::ScopedLock sl (engineLock);
        setUp.tempo = tempo;
        setUp.syncOffsetMs = syncOffsetMs.load();
        setUp.voices = voices;
    }

    return ConfigurationDocument::toDocument (setUp);
}

void SequencerEngine::setState (const juce::var& document)
{
    auto changes = ConfigurationDocument::fromDocument (document, kMinSyncOffsetMs, kMaxSyncOffsetMs);

    if (! changes.has_value())
        return;

    // The loaded voices' devices open here, before the engine lock, so that no step waits for them.
    std::vector<int> slots;
    if (changes->voices.has_value())
    {
        const auto listed = pool.getAvailableDevices();
        for (const auto& voice : *changes->voices)
            slots.push_back (openRoutedDevice (DeviceRouting::decide (voice.midiDeviceID, voice.midiDeviceName, listed)));
    }

    const juce::ScopedLock sl (engineLock);

    if (changes->tempo.has_value())
    {
        tempo = *changes->tempo;
        captureTempo();
    }

    if (changes->syncOffsetMs.has_value())
        syncOffsetMs = *changes->syncOffsetMs;

    if (! changes->voices.has_value())
        return;

    // Normally the transport is stopped first; if not, the replaced voices still fall silent (and
    // their queued events find no voice).
    releaseAllNotes();
    voices = std::move (*changes->voices);
    timing.clear();

    for (int slot : slots)
    {
        timing.push_back (makeTiming (0.0, 0.0, 0, 0));
        timing.back().outputSlot = slot;
    }

    if (voices.empty())
        appendGeneratedVoice();
}
