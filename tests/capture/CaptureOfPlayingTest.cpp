// The capture recorder on the real sending path: the engine plays through the pool into the
// recording MIDI fake on the manual clock, and the recorder must hold exactly what the fake got.
#include "capture/CaptureMidiFile.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"
#include "tests/support/ExternalMidiReaders.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Kind = CaptureRecord::Kind;

/** An engine rig whose pool and engine report to a recorder on the rig's clock. */
struct CapturingRig : EngineRig
{
    CapturingRig() { engine->setCaptureRecorder (&recorder); }
    // The recorder is a member of the derived struct and dies before the base's engine, so
    // detaching it here keeps the engine from holding a dangling pointer.
    ~CapturingRig() { engine->setCaptureRecorder (nullptr); }

    // Filters a fresh snapshot and keeps the record order. Tests call it repeatedly on one rig and
    // compare the counts, so taking a snapshot must leave the earlier records in place.
    std::vector<CaptureRecord> records (Kind kind) const
    {
        std::vector<CaptureRecord> result;
        for (const auto& r : recorder.takeSnapshot().records)
            if (r.kind == kind)
                result.push_back (r);
        return result;
    }

    // Runs on the base's clock, which is built first, so its times and those of the fake can be
    // compared digit for digit.
    CaptureRecorder recorder { clock };
};

// "12.000 dev-a 90 3c 64": time, device and bytes, from either side.
std::vector<std::string> fakeLog (const EngineRig& rig)
{
    // Only note-ons and note-offs go in, because captureLog also leaves out every record that is
    // not a note.
    std::vector<std::string> lines;
    for (const auto& s : rig.devices.getSent())
        if (s.message.isNoteOnOrOff())
            lines.push_back ((juce::String (s.timeMs, 3) + " " + s.deviceIdentifier + " "
                              + juce::String::toHexString (s.message.getRawData(), s.message.getRawDataSize()))
                                 .toStdString());
    return lines;
}

// Turns the records back into the fake's text form. Slots are looked up after the playing is over,
// so a device must still resolve to the slot it had while its notes were recorded.
std::vector<std::string> captureLog (const CapturingRig& rig)
{
    const juce::StringArray identifiers { "dev-a", "dev-b" };
    std::vector<std::string> lines;

    for (const auto& r : rig.recorder.takeSnapshot().records)
    {
        if (! r.isNote())
            continue;

        // A slot that neither identifier resolves to keeps the text "slot N", so it shows up as a
        // mismatch instead of being dropped.
        juce::String device = "slot " + juce::String (r.slot);
        for (const auto& id : identifiers)
            if (rig.pool->findSlot (id) == r.slot)
                device = id;

        // Rebuilding the bytes tests the record's fields: channel 1, note 60 and velocity 100 must
        // give 90 3c 64. A note-off is built with release velocity 0, so the one the engine sent
        // must have 0 there too.
        const auto message = r.kind == Kind::noteOn ? juce::MidiMessage::noteOn (r.channel, r.note, r.velocity)
                                                    : juce::MidiMessage::noteOff (r.channel, r.note);
        lines.push_back ((juce::String (r.timeMs, 3) + " " + device + " "
                          + juce::String::toHexString (message.getRawData(), message.getRawDataSize()))
                             .toStdString());
    }

    return lines;
}
} // namespace

// Whatever the engine does, the capture holds the fake's log: the same messages, at the same
// times, in the same order, and each note names the voice that sent it with its number then.
TEST (CaptureOfPlaying, HoldsWhatTheDevicesGot)
{
    struct Case
    {
        const char* what;
        std::function<void (CapturingRig&)> play;
    };

    const Case cases[] = {
        { "one steady voice",
          [] (CapturingRig& r)
          {
              r.makeSteady (0);
              r.engine->start();
              r.playFor (3000);
          } },
        { "four humanized voices on two devices, one re-routed and one removed while playing",
          [] (CapturingRig& r)
          {
              // Starts at 1 because the rig already has voice 0. The next loop puts voices 0 and 2
              // on dev-a, 1 and 3 on dev-b, with channels 1 to 4.
              for (int i = 1; i < 4; ++i)
                  r.engine->addVoice();
              for (int i = 0; i < 4; ++i)
              {
                  r.makeSteady (i, i % 2 == 0 ? "dev-a" : "dev-b", i + 1);
                  r.engine->getVoice (i)->humanize = 0.7f;
                  r.engine->getVoice (i)->division = 3 + i % 3;
              }
              r.engine->start();
              r.playFor (1500);
              r.engine->setVoiceDevice (r.engine->getVoice (3), "dev-a", "Device A");
              r.playFor (1500);
              // Index 3 has already moved to dev-a, so this removes the last voice on dev-b.
              // captureLog must still find dev-b's slot afterwards to label the earlier notes.
              r.engine->removeVoice (1);
              r.playFor (1500);
          } },
        { "MIDI clock with a sync offset: queued notes",
          [] (CapturingRig& r)
          {
              r.makeSteady (0);
              r.engine->setClockSource (ClockSource::MidiClock);
              r.engine->setSyncOffsetMs (-12.0f);
              r.feed (juce::MidiMessage::midiStart());
              // MIDI clock runs at 24 ticks a quarter, so 200 ticks are a little over 8 quarters.
              for (int i = 0; i < 200; ++i)
              {
                  r.feed (juce::MidiMessage::midiClock());
                  r.playFor (EngineRig::kTickMs120);
              }
          } },
        { "stop and start again",
          [] (CapturingRig& r)
          {
              r.makeSteady (0);
              r.engine->start();
              r.playFor (1100);
              r.engine->stop();
              r.playFor (500);
              r.engine->start();
              r.playFor (1100);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturingRig rig;
        c.play (rig);

        const auto expected = fakeLog (rig);
        // Two empty logs would compare equal, so this makes sure that the case really played
        // something.
        EXPECT_GT (expected.size(), 10u);
        EXPECT_EQ (captureLog (rig), expected);
    }
}

TEST (CaptureOfPlaying, NotesNameTheirVoiceAndItsNumberAtTheTime)
{
    CapturingRig rig;
    rig.engine->addVoice();
    rig.engine->addVoice();
    // Each voice gets a channel of its own because indexes and numbers shift when a voice is
    // removed; the channel is what identifies a voice across the removal.
    rig.makeSteady (0, "dev-a", 1);
    rig.makeSteady (1, "dev-a", 2);
    rig.makeSteady (2, "dev-b", 3);
    rig.engine->start();
    rig.playFor (1000);

    // The first voice goes: the third becomes voice 2, with the same id as before.
    rig.engine->removeVoice (0);
    rig.playFor (1000);
    rig.engine->stop();

    std::map<int, std::set<std::pair<std::uint32_t, int>>> byChannel; // channel -> (id, number) seen
    const double removedAt = 1000.0 + 1000.0; // the rig's clock starts at 1000
    std::map<int, std::set<int>> numbersAfter;

    for (const auto& r : rig.records (Kind::noteOn))
    {
        byChannel[r.channel].insert ({ r.voiceId, r.voiceNumber });
        // Strictly later: a step due at exactly 2000 ms belongs to the playing before the removal
        // and would carry the old number.
        if (r.timeMs > removedAt)
            numbersAfter[r.channel].insert (r.voiceNumber);
    }

    ASSERT_EQ (byChannel.size(), 3u);
    std::set<std::uint32_t> ids;
    for (const auto& [channel, seen] : byChannel)
    {
        std::set<std::uint32_t> idsOfChannel;
        for (const auto& [id, number] : seen)
            idsOfChannel.insert (id);
        EXPECT_EQ (idsOfChannel.size(), 1u) << "channel " << channel << " changed its voice id";
        // A channel is in the map only because a pair was inserted, so the set has a first element
        // even when the check above has failed.
        ids.insert (*idsOfChannel.begin());
    }
    EXPECT_EQ (ids.size(), 3u) << "voices share an id";

    // The numbers close up by one: channel 2's voice goes from 2 to 1, channel 3's from 3 to 2.
    // Channel 1 must have no note-on after the removal, and count asks that without adding an
    // entry.
    EXPECT_EQ (numbersAfter[2], std::set<int> { 1 });
    EXPECT_EQ (numbersAfter[3], std::set<int> { 2 });
    EXPECT_EQ (numbersAfter.count (1), 0u);
}

// Stopping ends every sounding note, and the capture has those note-offs before the stop.
TEST (CaptureOfPlaying, StopsNoteOffsAppearBeforeTheStop)
{
    CapturingRig rig;
    rig.engine->addVoice();
    rig.makeSteady (0, "dev-a", 1);
    rig.makeSteady (1, "dev-b", 2);
    rig.engine->start();
    rig.playFor (700);
    // Gives the stop a moment of its own, a quarter millisecond after the playing, so a note-off
    // with the stop's time cannot be one that a step sent.
    rig.clock.advanceMs (0.25);
    rig.engine->stop();

    const auto records = rig.recorder.takeSnapshot().records;
    // Has to be an ASSERT: the indexes below count back from the end and would wrap around with
    // fewer than three records.
    ASSERT_GE (records.size(), 3u);
    EXPECT_EQ (records.back().kind, Kind::stop);

    const auto& off1 = records[records.size() - 3];
    const auto& off2 = records[records.size() - 2];
    EXPECT_EQ (off1.kind, Kind::noteOff);
    EXPECT_EQ (off2.kind, Kind::noteOff);
    // The voices may be silenced in either order, so the channels are compared as a set.
    EXPECT_EQ (std::set<int> ({ off1.channel, off2.channel }), (std::set<int> { 1, 2 }));
    EXPECT_EQ (off1.timeMs, records.back().timeMs);
    EXPECT_EQ (records.front().kind, Kind::start);
}

// Each change of the effective tempo lands once; repeats and moves under 0.01 BPM do not.
TEST (CaptureOfPlaying, TempoChangesLandOnce)
{
    struct Case
    {
        const char* what;
        std::function<void (CapturingRig&)> change;
        std::vector<float> tempos; // the tempo records
        std::vector<float> starts; // the tempos the starts carry
    };

    // Writes the new tempo into the engine's own state and loads that as file text, so the value
    // takes the real loading path. A juce::var shares its object, so setting the property through
    // the pointer changes state itself.
    const auto loadTempo = [] (CapturingRig& r, double bpm)
    {
        auto state = r.engine->getState();
        state["globalParameters"].getDynamicObject()->setProperty ("tempo", bpm);
        const auto text = juce::JSON::toString (state, true);
        // A failed ASSERT returns from this lambda only; the case then carries on to its own
        // comparisons.
        ASSERT_EQ (ConfigurationFile::loadData (*r.engine, text.toRawUTF8(), text.getNumBytesAsUTF8()).kind,
                   ConfigurationOutcome::Kind::loaded);
    };

    const Case cases[] = {
        { "the slider", [] (CapturingRig& r) { r.engine->setTempo (90.0f); }, { 90.0f }, { 120.0f } },
        { "the slider twice to the same value",
          [] (CapturingRig& r)
          {
              r.engine->setTempo (90.0f);
              r.playFor (300);
              r.engine->setTempo (90.0f);
          },
          { 90.0f },
          { 120.0f } },
        { "a move under 0.01 BPM", [] (CapturingRig& r) { r.engine->setTempo (120.005f); }, {}, { 120.0f } },
        { "a loaded file's tempo (the load restarts the transport)",
          [&] (CapturingRig& r) { loadTempo (r, 133.0); },
          {},
          { 120.0f, 133.0f } },
        { "a file's tempo beyond 1000 BPM is recorded as the 1000 it plays at",
          [&] (CapturingRig& r) { loadTempo (r, 1.0e18); },
          {},
          { 120.0f, 1000.0f } },
        { "a file's tempo that plays nothing is recorded as 0",
          [&] (CapturingRig& r) { loadTempo (r, 0.5); },
          {},
          { 120.0f, 0.0f } },
        { "a change while stopped waits for the start",
          [] (CapturingRig& r)
          {
              r.engine->stop();
              r.engine->setTempo (70.0f);
              // Neither value gets a tempo record, and the first one leaves no trace: the second
              // start carries just the last, 71.
              r.engine->setTempo (71.0f);
              r.engine->start();
          },
          {},
          { 120.0f, 71.0f } },
    };

    const auto bpms = [] (const std::vector<CaptureRecord>& records)
    {
        std::vector<float> result;
        for (const auto& r : records)
            result.push_back (r.bpm);
        return result;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturingRig rig;
        rig.makeSteady (0);
        rig.engine->start();
        // Every case first plays at 120 BPM, which is why each list of starts opens with 120. The
        // playing after the change gives a surplus record time to appear.
        rig.playFor (500);
        c.change (rig);
        rig.playFor (500);

        EXPECT_EQ (bpms (rig.records (Kind::tempo)), c.tempos);
        EXPECT_EQ (bpms (rig.records (Kind::start)), c.starts);
    }

    // The followed clock's estimate: recorded as it settles, at most once per step, and not at
    // all once it holds still.
    CapturingRig rig;
    rig.makeSteady (0);
    rig.engine->getVoice (0)->division = 5; // 1/32: a step every 3 ticks
    rig.engine->setClockSource (ClockSource::MidiClock);
    rig.feed (juce::MidiMessage::midiStart());
    // 100 BPM at 24 ticks a quarter makes 25 ms a tick. The first loop feeds 16 quarters, 384
    // ticks or 9.6 s, for the estimate to settle.
    const double tickMs = 60000.0 / (100.0 * 24.0);

    for (int i = 0; i < 24 * 16; ++i)
    {
        rig.feed (juce::MidiMessage::midiClock());
        rig.playFor (tickMs);
    }

    const auto settled = rig.records (Kind::tempo);
    const auto steps = rig.records (Kind::noteOn).size();
    ASSERT_FALSE (settled.empty());
    EXPECT_LE (settled.size(), steps);
    EXPECT_NEAR (settled.back().bpm, 100.0f, 0.05f);

    // Another 8 quarters at the same 25 ms. settled is a copy from before this loop, so equal
    // sizes mean that no tempo record was added.
    for (int i = 0; i < 24 * 8; ++i)
    {
        rig.feed (juce::MidiMessage::midiClock());
        rig.playFor (tickMs);
    }
    EXPECT_EQ (rig.records (Kind::tempo).size(), settled.size()) << "a steady clock gave new tempo records";
}

// From the engine to a file that midicsv reads: the notes on their tracks where they were sent.
TEST (CaptureOfPlaying, FileFromAMinuteOfPlayReadsBackAsPlayed)
{
    CapturingRig rig;
    rig.engine->addVoice();
    rig.makeSteady (0, "dev-a", 1);
    rig.makeSteady (1, "dev-b", 2);
    rig.engine->getVoice (1)->humanize = 0.5f;
    rig.engine->start();
    rig.playFor (30000);
    rig.engine->setTempo (97.0f);
    rig.playFor (30000);

    const auto snapshot = rig.recorder.takeSnapshot();
    juce::TemporaryFile mid (".mid");
    // The generation is ignored because the devices stay in their slots for the whole test.
    const auto names = [&rig] (int slot, std::uint32_t) { return rig.pool->getOutputName (slot); };
    ASSERT_EQ (CaptureMidiFile::save (snapshot, names, mid.getFile()).kind, CaptureOutcome::Kind::saved);

    const auto csv = ExternalMidiReaders::readWithMidicsv (mid.getFile());
    ASSERT_TRUE (csv.parsed) << csv.output;
    ASSERT_EQ (csv.numTracks, 3);
    EXPECT_EQ (csv.trackName (2), "Voice 1 - Device A");
    EXPECT_EQ (csv.trackName (3), "Voice 2 - Device B");

    // The file counts time from the snapshot's first record, so the sent times are shifted by it
    // before they are compared.
    const double origin = snapshot.records.front().timeMs;
    // One tick at the slower tempo, about 0.64 ms, bounds the rounding in both halves; at 120 BPM
    // a tick is only 0.52 ms.
    const double tickMs = 60000.0 / (97.0 * 960.0);

    for (int channel = 1; channel <= 2; ++channel)
    {
        std::vector<double> sent, read;
        for (const auto& s : rig.noteOns (channel))
            sent.push_back (s.timeMs - origin);
        // Track 1 holds the tempo, so channel 1's voice is in track 2 and channel 2's in track 3.
        for (const auto& e : csv.ofTrack (channel + 1))
            if (e.type == "Note_on_c")
                read.push_back (csv.msAt (e.tick));

        ASSERT_EQ (read.size(), sent.size()) << "channel " << channel;
        for (size_t i = 0; i < sent.size(); ++i)
            EXPECT_NEAR (read[i], sent[i], tickMs) << "channel " << channel << " note " << i;
    }
}

// A voice's bank and program are in its track, before the note-on they came before; those sent at
// a load, long before Play, open the track at the file's start instead of leaving a silence.
TEST (CaptureOfPlaying, ProgramChangesAreInTheVoicesTrackAndALoadsOpenIt)
{
    CapturingRig rig;
    rig.makeSteady (0, "dev-a", 3);
    rig.engine->setVoiceProgram (rig.engine->getVoice (0), { 12, 1, 2 }); // stopped: sent at once
    rig.clock.advanceMs (60000.0);
    rig.engine->start();
    rig.playFor (1100.0); // steps at 0, 250 … 1000 ms
    // With kNone for both bank values only the program change goes out, so the expected events
    // show a lone c2 28 for it. It is set at 1100 ms but waits for the next step, at 1250 ms.
    rig.engine->setVoiceProgram (rig.engine->getVoice (0), { 40, ProgramSetting::kNone, ProgramSetting::kNone });
    rig.playFor (1000.0);
    rig.engine->stop();

    const auto programs = rig.records (Kind::program);
    ASSERT_EQ (programs.size(), 2u);
    EXPECT_EQ (programs[0].note, 12);
    EXPECT_EQ (programs[1].note, 40);
    EXPECT_EQ (programs[1].channel, 3);
    EXPECT_EQ (programs[1].voiceNumber, 1);

    const auto file = CaptureMidiFile::build (rig.recorder.takeSnapshot(), {});
    ASSERT_EQ (file.getNumTracks(), 2); // the tempo track and the voice's
    const auto& track = *file.getTrack (1);
    std::vector<std::string> events; // "tick bytes" of everything but notes and meta events
    // Starts at -1 so that a second program change that never turns up cannot pass for one with no
    // notes before it.
    int noteOnsBefore = 0, noteOnsBeforeSecond = -1;
    for (int e = 0; e < track.getNumEvents(); ++e)
    {
        const auto& m = track.getEventPointer (e)->message;
        noteOnsBefore += m.isNoteOn() ? 1 : 0;
        if (m.isMetaEvent() || m.isNoteOnOrOff())
            continue;
        events.push_back ((juce::String ((int) m.getTimeStamp()) + " "
                           + juce::String::toHexString (m.getRawData(), m.getRawDataSize()))
                              .toStdString());
        if (m.isProgramChange() && m.getProgramChangeNumber() == 40)
        {
            noteOnsBeforeSecond = noteOnsBefore;
            ASSERT_LT (e + 1, track.getNumEvents());
            EXPECT_TRUE (track.getEventPointer (e + 1)->message.isNoteOn()) << "the note it came before";
        }
    }

    // 120 BPM, 960 ticks a quarter: the step at 1250 ms lies at tick 2400.
    EXPECT_EQ (events, (std::vector<std::string> { "0 b2 00 01", "0 b2 20 02", "0 c2 0c", "2400 c2 28" }));
    // The five are the steps at 0, 250, 500, 750 and 1000 ms, all sent before the change.
    EXPECT_EQ (noteOnsBeforeSecond, 5);
    // The limit is 2.5 s at two quarters a second, 4800 ticks. The 2.1 s played come to 4032,
    // while the idle minute alone would add 115200.
    EXPECT_LT (file.getLastTimestamp(), 960.0 * 2 * 2.5) << "the minute before Play is in the file";
}
