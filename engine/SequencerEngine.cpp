#include "engine/SequencerEngine.h"

#include "capture/CaptureRecorder.h"
#include "engine/ConfigurationDocument.h"

#include <juce_events/juce_events.h>

#include <algorithm>

SequencerEngine::SequencerEngine (MIDIOutputPool& p, const Clock& c, std::uint32_t seed, TimerMode mode)
    : pool (p),
      clock (c),
      timerMode (mode),
      random (seed),
      sender (p, c, voices, timing, engineLock),
      scheduler (*this, p, sender, voices, timing, random, userScales, engineLock),
      timerThread (c, *this, TimerThread::Waking::onTheDot)
{
    voiceList.appendGenerated();
    scheduler.setKeyTranspose (&keyTranspose);

    // Locking the memory takes a few milliseconds; here it delays no note. The thread then lives
    // as long as the engine, asleep while the transport is stopped, so that starting and stopping
    // (on the MIDI input thread, too) never create or join a thread.
    if (timerMode == TimerMode::realTime)
    {
        TimerThread::lockPresentMemory();
        timerThread.start();
    }
}

SequencerEngine::~SequencerEngine()
{
    stop();

    // The pool outlives the engine; the recorder the engine handed it need not.
    if (transportReport.hasObserver())
        pool.setSendObserver (nullptr);
}

//==============================================================================================
void SequencerEngine::start() { startTransport (true); }

void SequencerEngine::stop() { stopTransport (true); }

void SequencerEngine::startTransport (bool shareWithSession)
{
    const juce::ScopedLock transport (transportLock);

    bool wasPlaying = false;
    if (! playing.compare_exchange_strong (wasPlaying, true))
        return;

    {
        const OwnedCriticalSection::ScopedLockType sl (engineLock);
        const double pressed = clock.nowMs();

        // Our own clock's Start goes 1 ms before the first pulse, and an output with a negative
        // offset sends that much earlier: playing starts late enough that nothing is due before
        // the press, notes and clocks alike. Without clock output it starts at the press.
        const bool ownClock = getClockSource() == ClockSource::Internal;
        const double now = pressed + (ownClock ? clockOutputs.startDelayMs() : 0.0);

        scheduler.start (now, followerTickCount().value_or (0));

        if (ownClock)
            clockOutputs.start (now, getEffectiveTempo());
        else
            clockOutputs.followedRunStarted();

        restartTimerGrid (now);
        clockWatch.restart (now);
        handover.reset();
        nextWakeMs = pressed;
        running = true;
        // On a session's timeline the timer thread, which reads it, moves the start to its bar
        // and shares our Play with the peers from that bar.
        sessionAnchoring.setStartPending (followedSession() != nullptr, shareWithSession);

        if (transportReport.hasObserver())
            transportReport.started (getEffectiveTempo());
    }

    // Its next run waits for nothing: the grid's tick 0 is now.
    wakeTimer();
}

void SequencerEngine::stopTransport (bool shareWithSession)
{
    const juce::ScopedLock transport (transportLock);

    bool wasPlaying = true;
    if (! playing.compare_exchange_strong (wasPlaying, false))
        return;

    // A run of the timer's work in progress holds the engine lock until it is done, and one that
    // comes after finds `running` false: so nothing waits for the timer thread here. The thread
    // wakes at the time it planned, finds nothing to do and sleeps.
    {
        const OwnedCriticalSection::ScopedLockType sl (engineLock);
        running = false;
        sender.forgetPending(); // every sounding note ends just below, wherever its note-on went
        sender.releaseAllNotes();
        sender.getPrograms().sendAllDue (clock.nowMs()); // chosen while playing, with no step since
        clockOutputs.stop (clock.nowMs());
        clockWatch.stopped (clock.nowMs());
        handover.reset();
        transportReport.stopped();
    }

    // Stop and the pulses while stopped have their own times now: the thread plans anew.
    if (clockRouting.anyGetsClock())
        wakeTimer();

    if (auto* timeline = followedSession(); timeline != nullptr && shareWithSession)
        timeline->requestPlaying (false);
}

//==============================================================================================
void SequencerEngine::addVoice()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    const double now = clock.nowMs();
    auto* t = voiceList.addGenerated (now, getEffectiveTempo());

    if (t == nullptr)
        return;

    if (isPlaying() && voices.size() > 1)
        scheduler.joinRunningGrids (*t, followerTickCount());

    wakeTimerToPlanAnew(); // its first step may come before the planned wake-up
}

void SequencerEngine::removeVoice (int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (midiMapHolder != nullptr && voiceList.isRemovable (index))
        midiMapHolder->voiceRemoved (index); // before the engine lock, which comes after the holder's
    const OwnedCriticalSection::ScopedLockType sl (engineLock);

    if (! voiceList.isRemovable (index))
        return;

    // Its note ends where it went; queued events of this voice find no voice and are dropped.
    sender.releaseNote (timing[(size_t) index], clock.nowMs());
    voiceList.erase (index);
    wakeTimerToPlanAnew(); // its note-off is due now, and the planned step may have been its
}

int SequencerEngine::getNumVoices() const
{
    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    return (int) voices.size();
}

VoiceParameters* SequencerEngine::getVoice (int index)
{
    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    return index >= 0 && index < (int) voices.size() ? &voices[(size_t) index] : nullptr;
}

void SequencerEngine::setClockOutput (const juce::String& identifier, const juce::String& name, bool enabled,
                                      float offsetMs)
{
    clockRouting.setClockOutput (identifier, name, enabled, offsetMs);
}

void SequencerEngine::refreshVoiceDevices()
{
    voiceList.refreshDevices();
    refreshClockOutputs();
    sendProgramsWhileStopped(); // a device that returned (reopened) gets its voices' programs again
}

void SequencerEngine::setVoiceProgram (VoiceParameters* voice, const ProgramSetting& setting)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    sender.getPrograms().choose (voice, setting);
    sendProgramsWhileStopped();
}

void SequencerEngine::resetStepPositions()
{
    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    voiceList.resetStepPositions();
}

//==============================================================================================
float SequencerEngine::getTempo() const
{
    if (auto* timeline = followedSession())
        return (float) timeline->getTempo();

    if (const auto bpm = getFollowedTempo())
        return *bpm;

    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    return tempo;
}

void SequencerEngine::setTempo (float bpm)
{
    float stored = 0.0f;
    {
        const OwnedCriticalSection::ScopedLockType sl (engineLock);
        tempo = std::clamp (bpm, kMinTempo, kMaxTempo);
        stored = tempo;
        captureTempo();
        if (running && getClockSource() == ClockSource::Internal)
            scheduler.followOwnTempo (clockOutputs.sentUpToMs (clock.nowMs())); // a new segment from what went
    }

    // Every peer's tempo; ours when the timer next looks. Asked of the session outside the lock.
    if (auto* timeline = followedSession())
        timeline->requestTempo (stored);

    // The voices' grids and the next pulse are rebuilt for the new step length at the next tick.
    wakeTimerToPlanAnew();
}

void SequencerEngine::setSyncOffsetMs (float ms)
{
    syncOffsetMs = std::clamp (ms, kMinSyncOffsetMs, kMaxSyncOffsetMs);
    wakeTimerToPlanAnew();
}

void SequencerEngine::setClockSource (ClockSource source)
{
    const bool followedOne = getClockSource() == ClockSource::MidiClock && ! clockLost.load();
    const auto left = (ClockSource) clockSource.exchange ((int) source);
    clockLost = false;

    {
        const OwnedCriticalSection::ScopedLockType sl (engineLock);
        // Leaving a session, the tempo that played stays ours.
        if (left == ClockSource::Link && source != ClockSource::Link && sessionTimeline.load() != nullptr)
            tempo = sessionAnchoring.playingTempo (kMinTempo, kMaxTempo);
        sender.discardPending();
        captureTempo();
        clockWatch.sourceChosen (source, clock.nowMs());

        // The session's tempo until the timer's first look; playing goes on from its next bar.
        if (auto* timeline = sessionTimeline.load(); timeline != nullptr && source == ClockSource::Link)
        {
            sessionAnchoring.sessionChosen (timeline->getTempo(), running);
        }

        // Following a clock, the outputs pass it on (a run of ours ends with a Stop); back on the
        // internal clock, steps and pulses go on from the beat reached, at our tempo.
        handover.sourceChosen (source, clock.nowMs(), running, followedOne);
    }

    // The internal grids' steps, or the clock-health checks, are the work from now on; on a
    // session, its first look, which joins a session that plays.
    wakeTimerToPlanAnew();
    sessionChanged();
}

void SequencerEngine::setCaptureRecorder (CaptureRecorder* recorder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    transportReport.setObserver (recorder);
    pool.setSendObserver (recorder);
    captureTempo(); // joining while playing: the records carry the tempo from here on
}

void SequencerEngine::setClockFollower (MIDIClockSync* clockFollower)
{
    JUCE_ASSERT_MESSAGE_THREAD
    follower = clockFollower;
}

void SequencerEngine::setClockTracker (const ClockTracker* clockTracker)
{
    JUCE_ASSERT_MESSAGE_THREAD
    tracker = clockTracker;
}

bool SequencerEngine::getSendLatenessP99Ms (double& ms) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    SendLateness copy;
    {
        const OwnedCriticalSection::ScopedLockType sl (engineLock);
        copy = sender.getLateness();
    }
    return copy.p99 (ms); // worked out without the lock
}

int SequencerEngine::getNumPendingEvents() const
{
    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    return sender.getNumPending();
}

double SequencerEngine::getTransportStartMs() const
{
    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    return scheduler.getTransportStartMs();
}

BeatLine SequencerEngine::getBeatLine() const
{
    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    return scheduler.getTimeline().current();
}

//==============================================================================================
double SequencerEngine::runDueWork()
{
    // A session's timeline is read once a run, outside the lock: its Play and Stop may start or
    // stop us, which takes the transport lock first.
    std::optional<SessionSnapshot> session;

    if (auto* timeline = followedSession())
    {
        session = timeline->capture (clock.nowMs());
        followSessionTransport (session->playing);
    }

    if (! isPlaying() && ! clockRouting.anyGetsClock())
        return WakePlan::kNever;

    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    const double now = clock.nowMs();

    if (session.has_value())
        followSession (*session, now);

    // The clock first: at one instant on one output its byte goes before the notes. Both are laid
    // on the transport's timeline, the notes up to the last tick's horizon decided already.
    handover.layOnTimeline (now, running, getClockSource(), std::min (nextTimerTickMs, now + kTimerPeriodMs));
    clockOutputs.sendDue (now, getEffectiveTempo());

    // The work of a tick, or only what is due (WakePlan::tickWorkHorizonMs). Stopped (perhaps
    // while this run waited for the lock), only clock output has times.
    if (running)
    {
        // Once the tick has come the choice needs no voice's slot: the scan is spared.
        if (const auto horizonMs = WakePlan::tickWorkHorizonMs (now, nextWork (now < nextTimerTickMs)))
        {
            // The clock-health check has its own deadline, met by the first run at or after it
            // (the run planned for it, unless a late wake-up passed it); the follower is asked
            // only then.
            auto* clockFollower = followedClock();
            const bool checkDue = clockFollower != nullptr && now >= clockWatch.nextCheckMs();
            nextTimerTickMs = *horizonMs;
            runTick (now, *horizonMs,
                     checkDue ? clockWatch.checkAt (now, clockFollower->isReceivingClock(), clockLost.load())
                              : ClockWatch::Verdict::none);
        }
        else
        {
            sender.sendDue (now);
        }
    }

    const auto plan = WakePlan::plan (nextWork());
    nextWakeMs = plan.wakeMs;
    nextWakePrecision = plan.precision;
    return nextWakeMs;
}

WakePlan::NextWork SequencerEngine::nextWork (bool withSlots) const
{
    WakePlan::NextWork work;
    work.running = running;
    work.nextClockOutputMs = clockOutputs.nextDueMs();

    if (! running)
        return work;

    work.nextTickMs = nextTimerTickMs;
    work.timerOriginMs = timerOriginMs;
    work.timerPeriodMs = kTimerPeriodMs;
    work.onMidiClock = getClockSource() == ClockSource::MidiClock && ! handover.isCarrying();
    if (followedClock() != nullptr)
        work.nextClockCheckMs = std::min (clockWatch.nextCheckMs(), handover.missingAtMs());
    if (withSlots)
        work.internalSlotMs = scheduler.nextInternalSlotMs (&work.slotShared);
    work.nextNoteMs = sender.nextDueMs();
    return work;
}

void SequencerEngine::runTimerTickNowForTests()
{
    jassert (timerMode == TimerMode::manual);

    if (! isPlaying())
        return;

    const OwnedCriticalSection::ScopedLockType sl (engineLock);

    if (! running)
        return;

    const double now = clock.nowMs();
    clockOutputs.followTimeline (scheduler.getTimeline().current(), now);
    clockOutputs.sendDue (now, getEffectiveTempo());

    // A plain 1 ms timer counts its ticks to the clock-health check, however little time passed.
    auto* clockFollower = followedClock();
    runTick (now, now + kTimerPeriodMs,
             clockFollower != nullptr
                 ? clockWatch.checkAtCountedTick (clockFollower->isReceivingClock(), clockLost.load())
                 : ClockWatch::Verdict::none);
}

void SequencerEngine::runTick (double now, double horizonMs, ClockWatch::Verdict clockHealth)
{
    if (clockHealth == ClockWatch::Verdict::lostNow)
    {
        // Our own clock from now, on the timeline from the beat reached, at the tempo followed.
        clockLost = true;
        clockSource = (int) ClockSource::Internal;
        tempo = std::clamp (handover.fallBack (now, tempo), kMinTempo, kMaxTempo);
        captureTempo();
    }

    sender.sendDue (now);

    if (getClockSource() != ClockSource::MidiClock || handover.isCarrying())
        scheduler.scheduleInternalSteps (now, horizonMs);
}

void SequencerEngine::handleClockTick (int tick)
{
    // While the clock counts as lost only the followed input still delivers (choosing a source
    // clears the flag), so a tick then is that clock returning.
    if (! isPlaying() || (getClockSource() != ClockSource::MidiClock && ! clockLost.load()))
        return;

    const OwnedCriticalSection::ScopedLockType sl (engineLock);

    if (! running)
        return; // the transport stopped (or has not finished starting) while we waited for the lock

    const bool back = clockWatch.tickArrived (clock.nowMs(), clockLost.load()) == ClockWatch::Verdict::backNow;
    if (back || handover.isCarrying())
    {
        // Followed again from this tick, from the beat reached (ClockHandover).
        clockLost = false;
        clockSource = (int) ClockSource::MidiClock;
        handover.relock (tick, clock.nowMs());
        captureTempo();
    }

    handover.pulseArrived (clock.nowMs());
    scheduler.handleClockTick (tick, clock.nowMs(), syncOffsetMs.load(), smoothing.load() ? tracker.load() : nullptr);

    // A queued step due before the timer thread's planned wake-up must not wait for it; nor must
    // the clock-health check of a clock that just returned (the plan made while it was lost had
    // none).
    if (sender.nextDueMs() < nextWakeMs || clockWatch.nextCheckMs() < nextWakeMs)
        wakeTimer();
}

void SequencerEngine::forwardClockMessage (const juce::MidiMessage& message)
{
    // While the clock counts as lost, what the followed input sends is that clock returning.
    const bool lost = clockLost.load();
    if ((getClockSource() != ClockSource::MidiClock && ! lost) || ! clockRouting.anyGetsClock())
        return;

    const OwnedCriticalSection::ScopedLockType sl (engineLock);
    auto* clockFollower = follower.load(); // its count is the tick the next pulse carries
    // Smoothed, the pulses passed on are made anew on the tracker's line (fed this one first).
    handover.passOn (message, clock.nowMs(), lost, clockFollower != nullptr ? clockFollower->getTickCount() : -1,
                     FollowedClockRegenerator::lineOf (smoothing.load() ? tracker.load() : nullptr));

    // One held back by a positive offset must not wait for the thread's planned wake-up.
    if (clockOutputs.nextDueMs() < nextWakeMs)
        wakeTimer();
}

void SequencerEngine::wakeTimer()
{
    if (timerMode == TimerMode::realTime)
        timerThread.wake();
}

void SequencerEngine::wakeTimerToPlanAnew()
{
    // Stopped with no clock output the thread has no work and stays asleep.
    if (isPlaying() || clockRouting.anyGetsClock())
        wakeTimer();
}

//==============================================================================================
MIDIClockSync* SequencerEngine::followedClock() const noexcept
{
    return getClockSource() == ClockSource::MidiClock ? follower.load() : nullptr;
}

SessionTimeline* SequencerEngine::followedSession() const noexcept
{
    auto* timeline = sessionTimeline.load();
    return timeline != nullptr && getClockSource() == ClockSource::Link ? timeline : nullptr;
}

std::optional<int> SequencerEngine::followerTickCount() const
{
    if (auto* clockFollower = followedClock())
        return clockFollower->getTickCount();

    return std::nullopt;
}

std::optional<float> SequencerEngine::getFollowedTempo() const
{
    if (auto* clockFollower = followedClock(); clockFollower != nullptr && clockFollower->isReceivingClock())
        return (float) clockFollower->getBpm();

    return std::nullopt;
}

float SequencerEngine::getEffectiveTempo() const
{
    // The tempo captured with the timeline the grids were laid on, so that the scheduler keeps them.
    if (followedSession() != nullptr)
        return (float) sessionAnchoring.getBeats().bpm;

    return getFollowedTempo().value_or (tempo);
}

void SequencerEngine::clockStepDecided()
{
    captureTempo(); // the followed tempo: at most once per step
}

void SequencerEngine::restartTimerGrid (double originMs)
{
    timerOriginMs = originMs;
    nextTimerTickMs = originMs;
}

void SequencerEngine::captureTempo()
{
    if (transportReport.hasObserver() && isPlaying())
        transportReport.tempoIs (getEffectiveTempo());
}

//==============================================================================================
juce::var SequencerEngine::getState() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    EngineSetUp setUp;
    {
        const OwnedCriticalSection::ScopedLockType sl (engineLock);
        setUp.tempo = followedSession() != nullptr ? sessionAnchoring.playingTempo (kMinTempo, kMaxTempo) : tempo;
        setUp.syncOffsetMs = syncOffsetMs.load();
        setUp.voices = voices;
        // In the document a voice names its scale by its place among the scales listed.
        setUp.scales = userScales.getScales();
        for (auto& voice : setUp.voices)
            voice.userScale = userScales.placeOf (voice.userScale);
        setUp.clockWhileStopped = clockOutputs.isWhileStopped();
    }
    setUp.smoothing = smoothing.load();
    setUp.clockOutputs = clockRouting.getClockOutputs();
    setUp.linkStartStopSync = sessionAnchoring.isStartStopSync();
    setUp.midiMap = midiMapHolder != nullptr ? midiMapHolder->getBindings() : std::vector<MidiBinding> {};
    setUp.keys = keyTranspose.getSettings();

    return ConfigurationDocument::toDocument (setUp);
}

void SequencerEngine::setState (const juce::var& document)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto changes = ConfigurationDocument::fromDocument (document, kMinSyncOffsetMs, kMaxSyncOffsetMs);

    if (! changes.has_value())
        return;

    smoothing = changes->sync.smoothing;
    keyTranspose.setSettings (changes->keys); // a document without keys has them off
    setLinkStartStopSync (changes->sync.linkStartStopSync);
    // A document without clock settings has no clock output, as before there was any.
    clockRouting.load (changes->sync.clockOutputs, changes->sync.clockWhileStopped);
    if (midiMapHolder != nullptr)
        midiMapHolder->loadBindings (changes->midiMap);

    // The loaded voices' devices open here, before the engine lock, so that no step waits for them.
    const auto slots = changes->voices.has_value() ? voiceList.openDevices (*changes->voices) : std::vector<int> {};

    const OwnedCriticalSection::ScopedLockType sl (engineLock);

    // The file's scales replace the set-up's (loaded voices name theirs by place among the file's,
    // which are now slots 0, 1, …); a voice kept from before whose scale is gone plays Chromatic.
    userScales.replace (changes->scales);
    voiceList.fallBackFromLostScales (userScales);

    if (changes->tempo.has_value())
    {
        tempo = *changes->tempo;
        captureTempo();
    }

    if (changes->syncOffsetMs.has_value())
        syncOffsetMs = *changes->syncOffsetMs;

    if (! changes->voices.has_value())
    {
        wakeTimerToPlanAnew(); // the tempo may have changed
        return;
    }

    // Normally the transport is stopped first; if not, the replaced voices still fall silent (and
    // their queued events find no voice).
    sender.releaseAllNotes();
    voiceList.replace (std::move (*changes->voices), slots);
    sender.getPrograms().forgetAll(); // a loaded set-up sets every synth's sound, also one it had
    sendProgramsWhileStopped();
    wakeTimerToPlanAnew();
}

//==============================================================================================
void SequencerEngine::setSessionTimeline (SessionTimeline* timeline)
{
    JUCE_ASSERT_MESSAGE_THREAD
    sessionTimeline = timeline;

    if (timeline != nullptr)
        timeline->setStartStopSync (sessionAnchoring.isStartStopSync());
}

void SequencerEngine::sessionChanged()
{
    // Stopped, the thread sleeps; with start/stop sync a peer's start is work too.
    if (getClockSource() == ClockSource::Link)
        wakeTimer();
}

void SequencerEngine::setLinkStartStopSync (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    sessionAnchoring.setStartStopSync (on);

    if (auto* timeline = sessionTimeline.load())
        timeline->setStartStopSync (on);

    sessionChanged(); // a session that plays is joined at the next look
}

int SequencerEngine::getNumSessionPeers() const
{
    auto* timeline = followedSession();
    return timeline != nullptr ? timeline->getNumPeers() : -1;
}

void SequencerEngine::followSessionTransport (bool sessionPlaying)
{
    // A peer's Play or Stop (our own come back as no change of ours): not shared again.
    const auto peerPlays = sessionAnchoring.sessionTransportToFollow (sessionPlaying);

    if (peerPlays == true && ! isPlaying())
        startTransport (false);
    else if (peerPlays == false && isPlaying())
        stopTransport (false);
}

void SequencerEngine::followSession (const SessionSnapshot& session, double now)
{
    sessionAnchoring.capture (session.beats);
    captureTempo();

    if (! running)
        return;

    if (sessionAnchoring.isStartPending())
    {
        // Step 0 on the session's next bar (moved by the sync offset), pulse 0 on the bar's beat.
        sender.discardPending();
        sender.releaseAllNotes();
        const double barMs = sessionAnchoring.startOnBar (now, syncOffsetMs.load(), clockOutputs.startDelayMs());
        scheduler.start (barMs, 0);
        clockOutputs.stop (now); // a run under way (the switch to the session) stops until the bar
        clockOutputs.start (sessionAnchoring.getStartMs(), getEffectiveTempo());
        restartTimerGrid (barMs);

        if (auto* timeline = followedSession(); timeline != nullptr && sessionAnchoring.takeStartToShare())
            timeline->sharePlayingFrom (sessionAnchoring.getStartMs()); // lock-free, as capture
    }

    scheduler.followLine (sessionAnchoring.line()); // steps and 24 pulses a session beat on it
    if (now < timerOriginMs) // the bar playing starts on moves with the session's tempo
        restartTimerGrid (sessionAnchoring.getStartMs() + syncOffsetMs.load());
}
