#include "capture/CaptureMidiFile.h"
#include "base/ExactEquality.h"

#include "tests/support/ExternalMidiReaders.h"
#include "tests/support/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace
{
using ExternalMidiReaders::CsvFile;

constexpr double kStillSounding = std::numeric_limits<double>::infinity();

/** One note as the engine played it: who, where, and when it went on and off (ms). */
struct PlayedNote
{
    int voiceNumber; // also its id (plus 100) and, less one, its slot's index in kDevices
    int channel;
    int note;
    int velocity;
    double onMs;
    double offMs; // kStillSounding: no note-off sent before the capture
};

struct TempoChange
{
    double atMs;
    float bpm;
};

/** A performance: notes, tempo changes and the moment of the capture, all in ms after the start. */
struct Performance
{
    const char* name = "";
    float startBpm = 120.0f;
    std::vector<PlayedNote> notes;
    std::vector<TempoChange> tempoChanges;
    double stopMs = -1.0; // < 0: still playing at the capture
    double captureMs = 0.0;
};

const juce::StringArray kDevices { "Device A", juce::String::fromUTF8 ("Ger\xc3\xa4t B \xe2\x99\xab"), "Device C" };
const juce::StringArray kAsciiDevices { "Device A", "Gerat B ?", "Device C" };

int slotOf (int voiceNumber) { return (voiceNumber - 1) % kDevices.size(); }
std::uint32_t generationOf (int slot) { return 10u + (std::uint32_t) slot; }

/** A voice's legato steps: each note lasts until the next step (or the end). */
std::vector<PlayedNote> legato (int voiceNumber, const std::vector<double>& stepMs, double endMs, int firstNote,
                                int channel)
{
    std::vector<PlayedNote> notes;
    for (size_t i = 0; i < stepMs.size(); ++i)
        notes.push_back ({ voiceNumber, channel, firstNote + (int) (i % 12), 64 + (int) (i % 60), stepMs[i],
                           i + 1 < stepMs.size() ? stepMs[i + 1] : endMs });
    return notes;
}

std::vector<double> grid (double firstMs, double stepMs, double beforeMs)
{
    std::vector<double> times;
    for (double t = firstMs; t < beforeMs - 1.0e-9; t += stepMs)
        times.push_back (t);
    return times;
}

/** Plays the performance into a recorder on a manual clock: everything in time order, note-offs
    before note-ons at the same moment, as the engine sends them. */
CaptureSnapshot record (const Performance& p, ManualClock& clock, CaptureRecorder& recorder)
{
    constexpr double kStartMs = 50000.0;

    struct Event
    {
        double ms;
        int order; // at one moment: tempo, then note-offs, then note-ons, then the stop
        std::function<void()> send;
    };

    std::vector<Event> events;
    for (const auto& n : p.notes)
    {
        const SendingVoice voice { 100u + (std::uint32_t) n.voiceNumber, n.voiceNumber };
        const int slot = slotOf (n.voiceNumber);
        events.push_back ({ n.onMs, 2, [&recorder, n, voice, slot] {
                               recorder.recordNoteOn (slot, generationOf (slot), n.channel, n.note, n.velocity, voice);
                           } });
        if (! exactlyEqual (n.offMs, kStillSounding))
            events.push_back ({ n.offMs, 1, [&recorder, n, voice, slot] {
                                   recorder.recordNoteOff (slot, generationOf (slot), n.channel, n.note, voice);
                               } });
    }
    for (const auto& t : p.tempoChanges)
        events.push_back ({ t.atMs, 0, [&recorder, t] { recorder.recordTempo (t.bpm); } });
    if (p.stopMs >= 0.0)
        events.push_back ({ p.stopMs, 3, [&recorder] { recorder.recordStop(); } });

    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b)
                      { return std::tie (a.ms, a.order) < std::tie (b.ms, b.order); });

    clock.setMs (kStartMs);
    recorder.recordStart (p.startBpm);
    for (const auto& e : events)
    {
        clock.setMs (kStartMs + e.ms);
        e.send();
    }

    clock.setMs (kStartMs + p.captureMs);
    return recorder.takeSnapshot();
}

CaptureMidiFile::OutputNames names()
{
    return [] (int slot, std::uint32_t generation)
    { return generation == generationOf (slot) ? kDevices[slot] : juce::String ("wrong generation"); };
}

/** What a reader must find: per voice track, its notes in ms after the span's first record. */
struct ExpectedNote
{
    int channel, note, velocity;
    double onMs, offMs;
};

/** The span of the performance: its first record and its end, in ms after the start. */
std::pair<double, double> spanOf (const Performance& p)
{
    const double end = p.stopMs >= 0.0 ? p.stopMs : p.captureMs;
    const double earliest = end - CaptureRecorder::kSpanMs;
    double first = std::numeric_limits<double>::infinity();

    auto consider = [&] (double ms)
    {
        if (ms >= earliest)
            first = std::min (first, ms);
    };

    consider (0.0); // the start
    for (const auto& n : p.notes)
    {
        consider (n.onMs);
        if (! exactlyEqual (n.offMs, kStillSounding))
            consider (n.offMs);
    }
    for (const auto& t : p.tempoChanges)
        consider (t.atMs);
    return { first, end };
}

std::map<int, std::vector<ExpectedNote>> expectedTracks (const Performance& p)
{
    const auto [first, end] = spanOf (p);
    std::map<int, std::vector<ExpectedNote>> tracks;

    for (const auto& n : p.notes)
        if (n.onMs >= first) // a note begun before the span is not in the file
            tracks[n.voiceNumber].push_back (
                { n.channel, n.note, n.velocity, n.onMs - first, std::min (n.offMs, end) - first });

    return tracks;
}

/** The notes of one track as a reader sees them: note-ons paired with the next note-off of the
    same channel and note, times through the file's tempo map. */
std::vector<ExpectedNote> notesOf (const CsvFile& csv, int track)
{
    std::vector<ExpectedNote> notes;
    std::map<std::pair<int, int>, size_t> open;

    for (const auto& e : csv.ofTrack (track))
    {
        const std::pair<int, int> key { e.field (0) + 1, e.field (1) };

        if (e.type == "Note_on_c" && e.field (2) > 0)
        {
            EXPECT_EQ (open.count (key), 0u) << "note " << key.second << " begun twice at tick " << e.tick;
            open[key] = notes.size();
            notes.push_back ({ key.first, key.second, e.field (2), csv.msAt (e.tick), -1.0 });
        }
        else if (e.type == "Note_off_c" || e.type == "Note_on_c")
        {
            auto it = open.find (key);
            if (it == open.end())
            {
                ADD_FAILURE() << "note-off without note-on: note " << key.second << " at tick " << e.tick;
                continue;
            }
            notes[it->second].offMs = csv.msAt (e.tick);
            open.erase (it);
        }
    }

    EXPECT_TRUE (open.empty()) << "notes left sounding at the end of track " << track;
    return notes;
}

/** The expected notes as midicsv text at a fixed 120 BPM (1.92 ticks per ms), for csvmidi. */
juce::String referenceCsv (const std::map<int, std::vector<ExpectedNote>>& tracks, double lengthMs)
{
    const auto tickOf = [] (double ms) { return (juce::int64) std::llround (ms * 1.92); };
    juce::String csv;
    csv << "0, 0, Header, 1, " << (int) tracks.size() + 1 << ", 960\n"
        << "1, 0, Start_track\n1, 0, Tempo, 500000\n1, " << tickOf (lengthMs) << ", End_track\n";

    int track = 2;
    for (const auto& [voice, notes] : tracks)
    {
        std::vector<std::tuple<juce::int64, int, juce::String>> events; // tick, offs first, line
        for (const auto& n : notes)
        {
            const auto on = juce::String::formatted ("Note_on_c, %d, %d, %d", n.channel - 1, n.note, n.velocity);
            const auto off = juce::String::formatted ("Note_off_c, %d, %d, 0", n.channel - 1, n.note);
            events.emplace_back (tickOf (n.onMs), 1, on);
            events.emplace_back (tickOf (n.offMs), 0, off);
        }
        std::stable_sort (
            events.begin(), events.end(),
            [] (const auto& a, const auto& b)
            { return std::tie (std::get<0> (a), std::get<1> (a)) < std::tie (std::get<0> (b), std::get<1> (b)); });

        csv << track << ", 0, Start_track\n";
        for (const auto& [tick, order, line] : events)
            csv << track << ", " << tick << ", " << line << "\n";
        csv << track << ", " << tickOf (lengthMs) << ", End_track\n";
        ++track;
    }

    return csv << "0, 0, End_of_file\n";
}

/** Writes the capture, checks it with midicsv against the performance, and plays it with FluidSynth. */
void checkWithReaders (const Performance& p, const CaptureSnapshot& snapshot)
{
    juce::TemporaryFile mid (".mid"), wav (".wav");
    const auto outcome = CaptureMidiFile::save (snapshot, names(), mid.getFile());
    const auto expected = expectedTracks (p);
    const auto [first, end] = spanOf (p);

    if (! snapshot.hasNotes())
    {
        // Nothing to save, but the writer still makes a valid file of the bare tempo track.
        EXPECT_EQ (outcome.kind, CaptureOutcome::Kind::nothing);
        const auto bytes = CaptureMidiFile::toBytes (CaptureMidiFile::build (snapshot, names()));
        ASSERT_TRUE (mid.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
    }
    else
    {
        ASSERT_EQ (outcome.kind, CaptureOutcome::Kind::saved) << outcome.getText();
    }

    const auto csv = ExternalMidiReaders::readWithMidicsv (mid.getFile());
    ASSERT_TRUE (csv.parsed) << csv.output;
    EXPECT_EQ (csv.format, 1);
    EXPECT_EQ (csv.division, 960);
    ASSERT_EQ (csv.numTracks, 1 + (int) expected.size());

    // Track 1: a tempo at tick 0, 4/4, and each change where it happened.
    std::vector<std::pair<double, int>> tempos;
    bool fourFour = false;
    for (const auto& e : csv.ofTrack (1))
    {
        if (e.type == "Tempo")
            tempos.push_back ({ csv.msAt (e.tick), e.field (0) });
        fourFour = fourFour || (e.type == "Time_signature" && e.tick == 0 && e.field (0) == 4 && e.field (1) == 2);
        EXPECT_FALSE (e.type.startsWith ("Note")) << "notes in the tempo track";
    }
    EXPECT_TRUE (fourFour);

    std::vector<std::pair<double, int>> expectedTempos { { 0.0, (int) std::lround (60.0e6 / p.startBpm) } };
    for (const auto& t : p.tempoChanges)
        expectedTempos.push_back ({ t.atMs - first, (int) std::lround (60.0e6 / t.bpm) });

    ASSERT_EQ (tempos.size(), expectedTempos.size());
    for (size_t i = 0; i < tempos.size(); ++i)
    {
        EXPECT_EQ (tempos[i].second, expectedTempos[i].second);
        EXPECT_NEAR (tempos[i].first, expectedTempos[i].first, 60000.0 / (p.startBpm * 960.0) + 1e-6);
    }

    // One track per voice, in voice order, named in plain ASCII, each note within a tick.
    int track = 2;
    for (const auto& [voiceNumber, notes] : expected)
    {
        SCOPED_TRACE ("voice " + std::to_string (voiceNumber));
        EXPECT_EQ (csv.trackName (track),
                   "Voice " + juce::String (voiceNumber) + " - " + kAsciiDevices[slotOf (voiceNumber)]);

        const auto found = notesOf (csv, track);
        ASSERT_EQ (found.size(), notes.size());

        for (size_t i = 0; i < notes.size(); ++i)
        {
            // One tick at the slowest tempo of the performance bounds every error.
            double slowest = p.startBpm;
            for (const auto& t : p.tempoChanges)
                slowest = std::min (slowest, (double) t.bpm);
            const double tickMs = 60000.0 / (slowest * 960.0);

            EXPECT_EQ (found[i].channel, notes[i].channel);
            EXPECT_EQ (found[i].note, notes[i].note);
            EXPECT_EQ (found[i].velocity, notes[i].velocity);
            EXPECT_NEAR (found[i].onMs, notes[i].onMs, tickMs) << "note " << i;
            EXPECT_NEAR (found[i].offMs, notes[i].offMs, tickMs) << "note " << i;
        }
        ++track;
    }

    if (! snapshot.hasNotes())
        return;

    // An independent synthesizer plays it as it plays the same notes written by an independent
    // writer: as loud, as long (its own release tail included), with the sound at the same times.
    juce::TemporaryFile referenceMid (".mid"), referenceWav (".wav");
    ASSERT_TRUE (ExternalMidiReaders::writeWithCsvmidi (referenceCsv (expected, end - first), referenceMid.getFile()));

    const auto rendering = ExternalMidiReaders::renderWithFluidsynth (mid.getFile(), wav.getFile());
    const auto reference = ExternalMidiReaders::renderWithFluidsynth (referenceMid.getFile(), referenceWav.getFile());
    ASSERT_TRUE (rendering.rendered) << rendering.output;
    ASSERT_TRUE (reference.rendered) << reference.output;
    EXPECT_GT (rendering.peak, 100) << "silent"; // silence renders as 0, give or take the dither
    EXPECT_GT (rendering.peak, reference.peak / 2);
    EXPECT_NEAR (rendering.seconds, reference.seconds, 0.5);
    EXPECT_GT (rendering.similarityTo (reference), 0.95);
}

Performance named (const char* name, double stopMs, double captureMs)
{
    Performance p;
    p.name = name;
    p.stopMs = stopMs;
    p.captureMs = captureMs;
    return p;
}

Performance oneVoiceSixteenths()
{
    auto p = named ("one voice, 120 BPM, 1/16, no humanize", 8000.0, 20000.0);
    p.notes = legato (1, grid (0.0, 125.0, 8000.0), 8000.0, 60, 1);
    return p;
}

Performance sixteenVoicesHumanized()
{
    auto p = named ("16 voices with humanize", 10000.0, 10000.0);
    std::mt19937 random (7);
    std::normal_distribution<double> offset (0.0, 10.0);

    for (int v = 1; v <= 16; ++v)
    {
        const double step = 60000.0 / 120.0 / (v % 2 == 0 ? 4.0 : 2.0); // 1/16 and 1/8
        std::vector<double> times;
        for (double t = 0.0; t < 10000.0 - step; t += step)
            times.push_back (std::max (0.0, t + std::clamp (offset (random), -40.0, 40.0)));
        const auto voice = legato (v, times, 10000.0, 36 + 3 * v, v);
        p.notes.insert (p.notes.end(), voice.begin(), voice.end());
    }

    return p;
}

Performance tempoChangeInTheMiddle()
{
    // 120 BPM 1/8 until the slider moves to 90 at 2.1 s; the grid is rebuilt from the start, the
    // slot holding 2.1 s counts as played, so the next steps fall at 7, 8, ... x 333.3 ms.
    auto p = named ("a tempo change in the middle", 5000.0, 5000.0);
    auto times = grid (0.0, 250.0, 2100.0);
    for (int k = 7; k < 15; ++k)
        times.push_back (k * 60000.0 / 90.0 / 2.0);
    p.notes = legato (1, times, 5000.0, 48, 3);
    p.tempoChanges = { { 2100.0, 90.0f } };
    return p;
}

Performance cutAtBothEnds()
{
    // Voice 1 holds a note from the start for 61 s, then plays on; voice 2 plays eighths from 30 s.
    // The capture, 11 minutes in and still playing, keeps the last 10: voice 1's first note began
    // before the span (its note-off is dropped too), its last one still sounds (it ends at the end).
    auto p = named ("a span that cuts a sounding note at each end", -1.0, 660000.0);
    p.notes = legato (1, { 0.0, 61000.0, 300000.0, 655000.0 }, kStillSounding, 60, 1);
    const auto voice2 = legato (2, grid (30000.0, 250.0, 660000.0), 660000.0, 72, 2);
    p.notes.insert (p.notes.end(), voice2.begin(), voice2.end());
    return p;
}

Performance emptySpan()
{
    auto p = named ("an empty span", 3000.0, 3000.0);
    return p;
}
} // namespace

TEST (CaptureMidiFile, ReadersFindWhatWasPlayedWhereItWasPlayed)
{
    for (const auto& p :
         { oneVoiceSixteenths(), sixteenVoicesHumanized(), tempoChangeInTheMiddle(), cutAtBothEnds(), emptySpan() })
    {
        SCOPED_TRACE (p.name);
        ManualClock clock;
        CaptureRecorder recorder (clock);
        checkWithReaders (p, record (p, clock, recorder));
    }
}

// Without humanize at 120 BPM a sixteenth is exactly 240 ticks: the file sits on its own grid.
TEST (CaptureMidiFile, SteadySixteenthsAreExactly240TicksApart)
{
    ManualClock clock;
    CaptureRecorder recorder (clock);
    const auto p = oneVoiceSixteenths();
    juce::TemporaryFile mid (".mid");
    ASSERT_EQ (CaptureMidiFile::save (record (p, clock, recorder), names(), mid.getFile()).kind,
               CaptureOutcome::Kind::saved);

    const auto csv = ExternalMidiReaders::readWithMidicsv (mid.getFile());
    ASSERT_TRUE (csv.parsed) << csv.output;

    std::vector<juce::int64> onTicks;
    for (const auto& e : csv.ofTrack (2))
        if (e.type == "Note_on_c")
            onTicks.push_back (e.tick);

    ASSERT_EQ (onTicks.size(), 64u);
    for (size_t i = 0; i < onTicks.size(); ++i)
        EXPECT_EQ (onTicks[i], 240 * (juce::int64) i);
}

TEST (CaptureMidiFile, NamesArePlainAscii)
{
    struct Case
    {
        const char* utf8;
        const char* ascii;
    };

    for (const auto& c : { Case { "Device A", "Device A" }, Case { "Ger\xc3\xa4t", "Gerat" },
                           Case { "\xc3\x86sir Stra\xc3\x9f"
                                  "e",
                                  "AEsir Strasse" },
                           Case { "\xe2\x99\xab Synth", "? Synth" }, Case { "Tab\there\x7f", "Tabhere" },
                           Case { "caf\xc3\xa9\xc2\xa0"
                                  "bar",
                                  "cafe bar" } })
    {
        EXPECT_EQ (CaptureMidiFile::toPlainAscii (juce::String::fromUTF8 (c.utf8)), juce::String (c.ascii)) << c.utf8;
    }
}

TEST (CaptureMidiFile, DefaultFileNameCarriesTheLocalTime)
{
    const juce::Time local (2026, 11, 31, 9, 5, 7, 0, true); // months count from 0
    EXPECT_EQ (CaptureMidiFile::defaultFileName (local), "zendrel-capture-20261231-090507.mid");
}

TEST (CaptureMidiFile, SavesUnderTheChosenNameWithMidAddedWhenItHasNone)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    struct Case
    {
        const char* chosen;
        const char* saved;
    };

    for (const auto& c : { Case { "take", "take.mid" }, Case { "take.mid", "take.mid" },
                           Case { "take.MIDI", "take.MIDI" }, Case { "take.1", "take.1.mid" } })
        EXPECT_EQ (CaptureMidiFile::withMidExtension (folder.getChildFile (c.chosen)), folder.getChildFile (c.saved))
            << c.chosen;

    EXPECT_EQ (CaptureMidiFile::withMidExtension ({}), juce::File());
}
