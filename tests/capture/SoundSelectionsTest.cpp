// The capture keeps ten minutes; a voice's sound chosen before them (at a load, say) still opens
// the span, so that the file played into the synth plays with the sound that was heard.
#include "capture/CaptureRecorder.h"

#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
std::vector<std::string> describe (const std::vector<CaptureRecord>& records)
{
    std::vector<std::string> lines;
    for (const auto& r : records)
        lines.push_back (juce::String::formatted ("%.0f kind=%d slot=%d ch=%d note=%d vel=%d voice=%u/%d", r.timeMs,
                                                  (int) r.kind, r.slot, r.channel, r.note, r.velocity, r.voiceId,
                                                  r.voiceNumber)
                             .toStdString());
    return lines;
}
} // namespace

TEST (SoundSelections, TheSoundsChosenBeforeTheSpanOpenItAndThoseWithinAreNotRepeated)
{
    ManualClock clock;
    CaptureRecorder recorder { clock };
    const OutputRef slot2 { 2, 1 }, slot5 { 5, 1 };
    const SendingVoice first { 7, 1 }, second { 8, 2 }, third { 9, 3 };

    // A load: slot 2's channel 3 gets bank 1.2 and program 12, its channel 4 program 5; then
    // channel 3 program 20 without a bank (the bank of before went with program 12).
    recorder.messageSent (slot2, juce::MidiMessage::controllerEvent (3, 0, 1), first);
    recorder.messageSent (slot2, juce::MidiMessage::controllerEvent (3, 32, 2), first);
    recorder.messageSent (slot2, juce::MidiMessage::programChange (3, 12), first);
    clock.advanceMs (1000.0);
    recorder.messageSent (slot2, juce::MidiMessage::programChange (4, 5), second);
    clock.advanceMs (1000.0);
    recorder.messageSent (slot2, juce::MidiMessage::controllerEvent (3, 0, 4), first);
    recorder.messageSent (slot2, juce::MidiMessage::programChange (3, 20), first);
    // Eleven minutes later: slot 5's program, within the span, and notes. Anything else the pool
    // sends (all-notes-off, a lane's controller) selects no sound.
    clock.setMs (700000.0);
    recorder.messageSent (slot5, juce::MidiMessage::programChange (1, 64), third);
    recorder.messageSent (slot5, juce::MidiMessage::controllerEvent (1, 123, 0), {});
    recorder.messageSent (slot2, juce::MidiMessage::controllerEvent (3, 74, 9), first);
    clock.advanceMs (100.0);
    recorder.recordNoteOn (2, 1, 3, 60, 100, first);

    EXPECT_EQ (describe (recorder.takeSnapshot().records),
               (std::vector<std::string> {
                   "700000 kind=5 slot=2 ch=3 note=0 vel=4 voice=7/1", // the span opens with what was chosen before
                   "700000 kind=6 slot=2 ch=3 note=20 vel=0 voice=7/1",
                   "700000 kind=6 slot=2 ch=4 note=5 vel=0 voice=8/2",
                   "700000 kind=6 slot=5 ch=1 note=64 vel=0 voice=9/3", // then the span as it went
                   "700000 kind=5 slot=5 ch=1 note=123 vel=0 voice=0/0",
                   "700000 kind=5 slot=2 ch=3 note=74 vel=9 voice=7/1",
                   "700100 kind=0 slot=2 ch=3 note=60 vel=100 voice=7/1",
               }));
}

TEST (SoundSelections, ASoundChosenAfterTheStopDoesNotStretchTheSpan)
{
    ManualClock clock;
    CaptureRecorder recorder { clock };
    const double startMs = clock.nowMs();
    recorder.recordStart (120.0f);
    recorder.recordNoteOn (0, 1, 1, 60, 100, { 1, 1 });
    clock.advanceMs (500.0);
    recorder.recordNoteOff (0, 1, 1, 60, { 1, 1 });
    recorder.recordStop();
    clock.advanceMs (300000.0); // five minutes later a set-up loads
    recorder.messageSent ({ 0, 1 }, juce::MidiMessage::controllerEvent (1, 0, 3), { 1, 1 });
    recorder.messageSent ({ 0, 1 }, juce::MidiMessage::programChange (1, 9), { 1, 1 });

    const auto snapshot = recorder.takeSnapshot();
    EXPECT_DOUBLE_EQ (snapshot.endMs, startMs + 500.0);
    ASSERT_FALSE (snapshot.records.empty());
    EXPECT_EQ (snapshot.records.back().kind, CaptureRecord::Kind::stop);
}
