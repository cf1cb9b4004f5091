#include "engine/SequencerEngine.h"

#include "engine/StepGenerator.h"
#include "engine/VarConversion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** floor (x) as a grid slot index; values beyond the 64-bit range (absurd tempos from a file)
    stay at its ends instead of overflowing. */
std::int64_t slotIndex (double x)
{
    constexpr double kLimit = 9.0e18;
    return (std::int64_t) std::floor (std::clamp (x, -kLimit, kLimit));
}

bool isUsableStepLength (double ms)
{
    return std::isfinite (ms) && ms > 0.0;
}

/** The first tick after `tick` on the grid of steps of `ticksPerStep` ticks counted from
    `origin`, or the origin itself when `tick` lies before it. */
int nextGridTickAfter (int origin, int tick, int ticksPerStep)
{
    const int g = tick - origin;
    return g < 0 ? origin : origin + g - g % ticksPerStep + ticksPerStep;
}
} // namespace

SequencerEngine::SequencerEngine (MIDIOutputPool& p, const Clock& c, std::uint32_t seed, TimerMode mode)
    : pool (p), clock (c), timerMode (mode), random (seed)
{
    appendGeneratedVoice();
}

SequencerEngine::~SequencerEngine()
{
    stop();
    stopTimer();
}

//==============================================================================================
void SequencerEngine::start()
{
    const juce::ScopedLock transport (transportLock);

    bool wasPlaying = false;
    if (! playing.compare_exchange_strong (wasPlaying, true))
        return;

    const juce::ScopedLock sl (lock);
    restartInternalGrids (clock.nowMs());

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

    if (timerMode == TimerMode::realTime)
        startTimer (kTimerPeriodMs);
}

void SequencerEngine::stop()
{
    const juce::ScopedLock transport (transportLock);

    bool wasPlaying = true;
    if (! playing.compare_exchange_strong (wasPlaying, false))
        return;

    // Waits for a callback in progress; it may be waiting for the engine lock, so we must not hold it.
    if (timerMode == TimerMode::realTime)
        stopTimer();

    const juce::ScopedLock sl (lock);
    pendingEvents.clear(); // every sounding note ends just below, wherever its note-on went
    releaseAllNotes();
}

//==============================================================================================
void SequencerEngine::addVoice()
{
    const juce::ScopedLock sl (lock);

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
            t.lastStepIndex = slotIndex ((now - transportStartMs) / d);

        auto* clockFollower = follower.load();
        if (getClockSource() == ClockSource::MidiClock && clockFollower != nullptr)
        {
            // The first grid tick at or after the next tick to arrive.
            const int nextTick = std::max (lastClockTick.load() + 1, clockFollower->getTickCount());
            t.nextClockTick = nextGridTickAfter (clockStartTick, nextTick - 1, ticks);
        }
    }

    timing.push_back (t);
}

void SequencerEngine::removeVoice (int index)
{
    const juce::ScopedLock sl (lock);

    if (index < 0 || index >= (int) voices.size() || voices.size() < 2)
        return;

    // Its note ends where it went; queued events of this voice find no voice and are dropped.
    releaseNote (timing[(size_t) index]);
    voices.erase (voices.begin() + index);
    timing.erase (timing.begin() + index);
}

int SequencerEngine::getNumVoices() const
{
    const juce::ScopedLock sl (lock);
    return (int) voices.size();
}

VoiceParameters* SequencerEngine::getVoice (int index)
{
    const juce::ScopedLock sl (lock);
    return index >= 0 && index < (int) voices.size() ? &voices[(size_t) index] : nullptr;
}

void SequencerEngine::setVoiceDevice (VoiceParameters* voice, const juce::String& identifier,
                                      const juce::String& name)
{
    const juce::ScopedLock sl (lock);

    for (auto& v : voices)
    {
        if (&v == voice)
        {
            v.midiDeviceID = identifier;
            v.midiDeviceName = name;
        }
    }
}

void SequencerEngine::resetStepPositions()
{
    const juce::ScopedLock sl (lock);

    for (auto& voice : voices)
        voice.currentStep = 0;
}

//==============================================================================================
float SequencerEngine::getTempo() const
{
    if (const auto bpm = getFollowedTempo())
        return *bpm;

    const juce::ScopedLock sl (lock);
    return tempo;
}

void SequencerEngine::setTempo (float bpm)
{
    const juce::ScopedLock sl (lock);
    tempo = std::clamp (bpm, kMinTempo, kMaxTempo);
}

void SequencerEngine::setSyncOffsetMs (float ms)
{
    syncOffsetMs = std::clamp (ms, kMinSyncOffsetMs, kMaxSyncOffsetMs);
}

void SequencerEngine::setClockSource (ClockSource source)
{
    clockSource = (int) source;
    clockLost = false;

    const juce::ScopedLock sl (lock);
    discardPendingEvents();
}

void SequencerEngine::setClockFollower (MIDIClockSync* clockFollower)
{
    follower = clockFollower;
}

int SequencerEngine::getNumPendingEvents() const
{
    const juce::ScopedLock sl (lock);
    return (int) pendingEvents.size();
}

double SequencerEngine::getTransportStartMs() const
{
    const juce::ScopedLock sl (lock);
    return transportStartMs;
}

//==============================================================================================
void SequencerEngine::hiResTimerCallback()
{
    if (! isPlaying())
        return;

    const juce::ScopedLock sl (lock);
    const double now = clock.nowMs();
    auto* clockFollower = follower.load();

    if (getClockSource() == ClockSource::MidiClock && clockFollower != nullptr
        && ++clockCheckCounter >= kClockCheckInterval)
    {
        clockCheckCounter = 0;

        if (! clockFollower->isReceivingClock() && ! clockLost.load())
        {
            clockLost = true;
            clockSource = (int) ClockSource::Internal;
            releaseAllNotes();
            restartInternalGrids (now);
        }
    }

    while (! pendingEvents.empty() && now >= pendingEvents.front().time)
    {
        dispatchNoteEvent (pendingEvents.front());
        pendingEvents.pop_front();
    }

    if (getClockSource() != ClockSource::Internal)
        return;

    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        auto& t = timing[i];

        if (! voice.active)
            continue;

        const double d = stepDurationMs ((int) i);
        if (! isUsableStepLength (d))
            continue;

        if (t.stepDurationMs != d)
        {
            // Tempo or division changed (or a loaded voice): rebuild the grid from the transport
            // start; the slot that holds "now" counts as played.
            t.stepStartMs = transportStartMs;
            t.lastStepIndex = slotIndex ((now - transportStartMs) / d);
            t.humanizeOffsetMs = 0.0;
            t.stepDurationMs = d;
        }

        const auto k = slotIndex ((now - t.stepStartMs - t.humanizeOffsetMs) / d);

        if (k > t.lastStepIndex)
        {
            advanceVoice (voice);
            dispatchNoteEvent (buildNoteEvent ((int) i));
            t.lastStepIndex = k;
            t.humanizeOffsetMs = humanizeTimingOffsetMs (voice, random);
        }
    }
}

void SequencerEngine::handleClockTick (int tick)
{
    if (! isPlaying() || getClockSource() != ClockSource::MidiClock)
        return;

    const juce::ScopedLock sl (lock);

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
    const double tickMs = 60000.0 / ((double) effectiveTempo * kTicksPerBeat);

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
            t.nextClockTick = nextGridTickAfter (clockStartTick, e, ticks);
        }

        t.ticksPerStep = ticks;

        if (e >= t.nextClockTick)
        {
            // The next step is the next multiple of the step on the grid counted from the start
            // tick. (Counting from e instead would shift the whole grid by the look-ahead of the
            // first step after a start, turning a negative offset into a late one.)
            t.nextClockTick = e >= clockStartTick ? nextGridTickAfter (clockStartTick, e, ticks) : e + ticks;
            t.stepStartMs = now;
            t.lastStepIndex = 0;
            t.stepDurationMs = stepLengthBeats (voice.division) * 60000.0 / effectiveTempo;
            t.humanizeOffsetMs = 0.0;
            advanceVoice (voice);
            scheduleStep ((int) i, now + delay, now);
        }
    }

    lastClockTick = tick;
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
    return (double) stepLengthBeats (voices[(size_t) index].division) * 60000.0 / (double) getEffectiveTempo();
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

    NoteEvent event;
    event.deviceIdentifier = voice.midiDeviceID;
    event.channel = voice.midiChannel;
    event.previousNote = voice.currentNote;
    event.voiceId = timing[(size_t) index].voiceId;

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

    const bool hasDevice = event.deviceIdentifier.isNotEmpty();

    if (hasDevice && ! pool.isDeviceOpen (event.deviceIdentifier))
        pool.openDevice (event.deviceIdentifier);

    // Legato: the voice's note ends where its note-on went, then the new note starts.
    releaseNote (*t);

    if (hasDevice && event.note >= 0)
    {
        pool.sendNoteOn (event.deviceIdentifier, event.channel, event.note, event.velocity);
        t->soundingNote = event.note;
        t->soundingDevice = event.deviceIdentifier;
        t->soundingChannel = event.channel;
    }
}

void SequencerEngine::scheduleStep (int index, double sendTime, double now)
{
    auto event = buildNoteEvent (index);
    event.time = sendTime;

    if (sendTime <= now + kImmediateSendMs)
        dispatchNoteEvent (event);
    else
        pendingEvents.push_back (event);
}

void SequencerEngine::releaseNote (VoiceTiming& t)
{
    if (t.soundingNote < 0)
        return;

    if (t.soundingDevice.isNotEmpty())
        pool.sendNoteOff (t.soundingDevice, t.soundingChannel, t.soundingNote);

    t.soundingNote = -1;
}

void SequencerEngine::releaseAllNotes()
{
    for (size_t i = 0; i < voices.size(); ++i)
    {
        releaseNote (timing[i]);
        voices[i].currentNote = -1;
    }
}

void SequencerEngine::discardPendingEvents()
{
    // A dropped event's note-on never sounds, but the note it would have ended still ends.
    for (const auto& event : pendingEvents)
    {
        if (auto* t = findTiming (event.voiceId))
        {
            releaseNote (*t);
            voices[(size_t) (t - timing.data())].currentNote = -1;
        }
    }

    pendingEvents.clear();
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

//==============================================================================================
juce::var SequencerEngine::getState() const
{
    const juce::ScopedLock sl (lock);

    auto* global = new juce::DynamicObject();
    global->setProperty ("tempo", (double) tempo);
    global->setProperty ("syncOffsetMs", (double) syncOffsetMs.load());

    juce::Array<juce::var> voiceArray;
    for (const auto& voice : voices)
        voiceArray.add (voice.toVar());

    auto* document = new juce::DynamicObject();
    document->setProperty ("version", "1.1");
    document->setProperty ("globalParameters", juce::var (global));
    document->setProperty ("voices", voiceArray);
    return juce::var (document);
}

void SequencerEngine::setState (const juce::var& document)
{
    const juce::ScopedLock sl (lock);
    auto* object = document.getDynamicObject();

    if (object == nullptr)
        return;

    if (auto* global = object->getProperty ("globalParameters").getDynamicObject())
    {
        if (global->hasProperty ("tempo"))
            tempo = toSinglePrecision (global->getProperty ("tempo"));

        if (global->hasProperty ("syncOffsetMs"))
            syncOffsetMs = toLimitedReal (global->getProperty ("syncOffsetMs"), kMinSyncOffsetMs, kMaxSyncOffsetMs);
    }

    if (! object->hasProperty ("voices"))
        return;

    const auto* voiceArray = object->getProperty ("voices").getArray();

    if (voiceArray == nullptr)
        return;

    // Normally the transport is stopped first; if not, the replaced voices still fall silent (and
    // their queued events find no voice).
    releaseAllNotes();
    voices.clear();
    timing.clear();

    for (const auto& element : *voiceArray)
    {
        if ((int) voices.size() >= kMaxVoices)
            break;

        VoiceParameters voice;
        voice.fromVar (element);
        voices.push_back (voice);
        timing.push_back (makeTiming (0.0, 0.0, 0, 0));
    }

    if (voices.empty())
        appendGeneratedVoice();
}
