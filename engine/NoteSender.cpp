#include "engine/NoteSender.h"

NoteSender::NoteSender (MIDIOutputPool& p, const Clock& c, std::vector<VoiceParameters>& v, std::vector<VoiceTiming>& t,
                        const OwnedCriticalSection& lock)
    : pool (p), clock (c), engineLock (lock), voices (v), timing (t), programs (p, v, t, lock)
{
}

void NoteSender::submit (const NoteEvent& event, double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    // A voice's events leave in the order they were made, so one that is due goes at once only
    // when nothing of its voice is still waiting.
    if (event.time <= now + kImmediateSendMs && ! pending.holdsVoice (event.voiceId))
    {
        dispatch (event);
        return;
    }

    if (pending.isFull())
        dispatch (pending.popOldest()); // early rather than out of order

    pending.push (event);
}

void NoteSender::sendDue (double now)
{
    ZENDREL_ASSERT_HELD (engineLock);
    pending.takeDue (now + kImmediateSendMs, [this] (const NoteEvent& event) { dispatch (event); });
}

void NoteSender::discardPending()
{
    ZENDREL_ASSERT_HELD (engineLock);
    const double now = clock.nowMs();

    pending.drain (
        [this, now] (const NoteEvent& event)
        {
            if (auto* t = findTiming (event.voiceId))
            {
                releaseNote (*t, now);
                voices[(size_t) (t - timing.data())].currentNote = -1;
            }
        });
}

void NoteSender::releaseNote (VoiceTiming& t, double timeMs)
{
    ZENDREL_ASSERT_HELD (engineLock);
    if (t.soundingNote < 0)
        return;

    pool.sendNoteOff (t.soundingOutput, t.soundingChannel, t.soundingNote, timeMs, sendingVoice (t));
    t.soundingNote = -1;
}

void NoteSender::releaseAllNotes()
{
    ZENDREL_ASSERT_HELD (engineLock);
    const double now = clock.nowMs();

    for (size_t i = 0; i < voices.size(); ++i)
    {
        releaseNote (timing[i], now);
        voices[i].currentNote = -1;
    }
}

void NoteSender::dispatch (const NoteEvent& event)
{
    auto* t = findTiming (event.voiceId);

    if (t == nullptr)
        return; // the voice was removed; its note ended then

    // Legato: the voice's note ends where its note-on went, then the new note starts. An output
    // that is not open (or was reopened since the event was built) takes nothing.
    releaseNote (*t, event.time);
    programs.sendBeforeStep ((int) (t - timing.data()), event.output, event.channel, event.time);

    if (event.note >= 0)
        sendControllers (event, *t);

    if (event.note >= 0
        && pool.sendNoteOn (event.output, event.channel, event.note, event.velocity, event.time, sendingVoice (*t)))
    {
        t->soundingNote = event.note;
        t->soundingOutput = event.output;
        t->soundingChannel = event.channel;
        const double sentMs = clock.nowMs();
        lateness.record (sentMs - event.time);
        latenessTrace.record (sentMs, sentMs - event.time);
    }
}

void NoteSender::sendControllers (const NoteEvent& event, VoiceTiming& t)
{
    for (size_t lane = 0; lane < event.ccController.size(); ++lane)
    {
        const int controller = event.ccController[lane], value = event.ccValue[lane];
        auto& sent = t.sentControllers[lane];

        if (controller < 0)
            continue;

        if (sent.controller == controller && sent.value == value && sent.channel == event.channel
            && sent.output.slot == event.output.slot && sent.output.generation == event.output.generation)
            continue; // the synth has it already

        if (pool.sendController (event.output, event.channel, controller, value, event.time, sendingVoice (t)))
            sent = { event.output, event.channel, controller, value };
    }
}

VoiceTiming* NoteSender::findTiming (std::uint32_t voiceId)
{
    for (auto& t : timing)
        if (t.voiceId == voiceId)
            return &t;

    return nullptr;
}

SendingVoice NoteSender::sendingVoice (const VoiceTiming& t) const noexcept
{
    return { t.voiceId, (int) (&t - timing.data()) + 1 };
}
