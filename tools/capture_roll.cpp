// Paints a MIDI file (a capture, or any other) as a piano roll: one lane per track that holds
// notes, its name on the left, time running right in seconds through the file's tempo map.
//   zendrel_capture_roll INPUT.mid OUTPUT.png

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

using namespace KestrineDesign;

namespace
{
// The width is fixed, so a longer file gets fewer pixels per second. Names and margins leave 1600
// - 2 * 16 - 230 = 1338 px for time, which is 44.6 px per second for a file of 30 s.
constexpr int kWidth = 1600;
constexpr int kMargin = 16;
constexpr int kNameWidth = 230;
constexpr int kTitleHeight = 40;
constexpr int kMarkHeight = 18; // the strip above the lanes for tempo changes, starts and stops
constexpr int kAxisHeight = 26;
constexpr int kLaneHeight = 46;
constexpr int kLaneGap = 4;

// A note with both ends in seconds, so that painting needs no tempo map. `end` equals `start` when
// the file holds no matching note-off.
struct Note
{
    double start, end; // seconds
    int pitch, velocity;
};

/** A tempo change ("132 BPM") or a marker ("Start", "Stop") of the file. */
struct Mark
{
    double time; // seconds
    juce::String text;
    bool isTempo;
};

// One painted row: a track that holds at least one note. readLanes drops tracks without notes, so
// paintRoll can use the pitch bounds without checking.
struct Lane
{
    juce::String name;
    std::vector<Note> notes;
    // The bounds start the wrong way round, so that the first note sets both: a lone note 60 gives
    // 60 and 60.
    int lowest = 127, highest = 0;
};

// Takes the file by value because the conversion to seconds rewrites its time stamps; the caller's
// copy keeps its ticks. `lengthSeconds` is overwritten, while `marks` is appended to, in track
// order and then event order.
std::vector<Lane> readLanes (juce::MidiFile file, double& lengthSeconds, std::vector<Mark>& marks)
{
    // This must come before the tracks are copied below: the times read from here on are taken to
    // be seconds.
    file.convertTimestampTicksToSeconds();
    lengthSeconds = 0.0;
    std::vector<Lane> lanes;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        // A copy, because updateMatchedPairs changes the sequence. It links note-ons to their
        // note-offs, which the end times below rely on.
        juce::MidiMessageSequence track (*file.getTrack (t));
        track.updateMatchedPairs();
        Lane lane;
        // The fallback name uses the track's place in the file, not the lane's: when track 1 holds
        // nothing but tempo events, the first lane can be "Track 2".
        lane.name = "Track " + juce::String (t + 1);

        for (const auto* event : track)
        {
            const auto& m = event->message;
            // Events of other kinds count as well as notes, so the roll can run on past the last
            // note.
            lengthSeconds = std::max (lengthSeconds, m.getTimeStamp());

            if (m.isTrackNameEvent())
                lane.name = m.getTextFromTextMetaEvent();

            // MIDI stores the length of a quarter note rather than a rate: 0.5 s gives 60 / 0.5,
            // shown as "120.0 BPM".
            if (m.isTempoMetaEvent())
                marks.push_back (
                    { m.getTimeStamp(), juce::String (60.0 / m.getTempoSecondsPerQuarterNote(), 1) + " BPM", true });

            // Meta event type 6 is the marker in a standard MIDI file.
            if (m.isMetaEvent() && m.getMetaEventType() == 6)
                marks.push_back ({ m.getTimeStamp(), m.getTextFromTextMetaEvent(), false });

            if (! m.isNoteOn())
                continue;

            // A note-on without a note-off gets no length; paintRoll widens it to a visible
            // sliver.
            const double end =
                event->noteOffObject != nullptr ? event->noteOffObject->message.getTimeStamp() : m.getTimeStamp();
            lane.notes.push_back ({ m.getTimeStamp(), end, m.getNoteNumber(), m.getVelocity() });
            lane.lowest = std::min (lane.lowest, m.getNoteNumber());
            lane.highest = std::max (lane.highest, m.getNoteNumber());
        }

        // A track without notes makes no lane, but its marks and its length have already been
        // counted above.
        if (! lane.notes.empty())
            lanes.push_back (std::move (lane));
    }

    return lanes;
}

// Spells black keys as sharps and numbers octaves so that middle C, note 60, is "C4".
juce::String pitchName (int pitch) { return juce::MidiMessage::getMidiNoteName (pitch, true, true, 4); }

// Stacks the title, the mark strip, the lanes and the time axis from top to bottom. The height
// follows the number of lanes: four lanes need 58 + 4 * 50 + 26 + 16 = 300 px.
juce::Image paintRoll (const juce::String& title, const std::vector<Lane>& lanes, const std::vector<Mark>& marks,
                       double lengthSeconds)
{
    const int rollTop = kTitleHeight + kMarkHeight;
    // Without lanes, one lane's height is kept, so that the grid and the marks still have room.
    const int rollHeight = std::max (1, (int) lanes.size()) * (kLaneHeight + kLaneGap);
    const int height = rollTop + rollHeight + kAxisHeight + kMargin;
    const float left = (float) (kMargin + kNameWidth);
    const float right = (float) (kWidth - kMargin);
    // At least one second, so that an empty file does not divide by zero in xOf and in the scale
    // below.
    const double seconds = std::max (lengthSeconds, 1.0);
    // Maps 0 s to the left edge of the lanes and `seconds` to the right: 15 s of 30 lands at 246 +
    // 0.5 * 1338 = 915.
    const auto xOf = [&] (double s) { return left + (float) (s / seconds) * (right - left); };

    juce::Image image (juce::Image::RGB, kWidth, height, true);
    juce::Graphics g (image);
    g.fillAll (Palette::background);

    g.setColour (Palette::textPrimary);
    g.setFont (makeFont (18.0f, true));
    g.drawText (title, kMargin, 8, kWidth - 2 * kMargin, 24, juce::Justification::centredLeft);

    // Time: a labelled line at a round step at least 70 px apart, faint lines at a fifth of it.
    const int axisTop = rollTop + rollHeight;
    const double pixelsPerSecond = (right - left) / seconds;
    double labelStep = 1.0;
    for (double step : { 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
    {
        labelStep = step;
        if (step * pixelsPerSecond >= 70.0)
            break;
    }

    g.setFont (makeFont (12.0f));
    const double minorStep = labelStep / 5.0;
    // Multiplying a whole k, rather than adding up steps, keeps rounding errors from growing and
    // lets k % 5 find the labelled lines exactly.
    for (int k = 0; k * minorStep <= seconds + 0.001; ++k) // a span a hair short of 30 s still gets "30 s"
    {
        const double s = k * minorStep;
        const bool major = k % 5 == 0;
        g.setColour (Palette::outline.withAlpha (major ? 0.9f : 0.35f));
        g.drawVerticalLine ((int) xOf (s), (float) rollTop, (float) axisTop);

        if (major)
        {
            // Labelled lines fall on whole seconds, since the label steps are whole; rounding
            // removes the error of the division by five. 120 becomes "2 min", while 90 stays "90
            // s".
            const auto whole = (int) std::lround (s);
            const auto label =
                whole >= 60 && whole % 60 == 0 ? juce::String (whole / 60) + " min" : juce::String (whole) + " s";
            g.setColour (Palette::textSecondary);
            // The label's box is 60 px wide and centred on its line. At the right edge, 1584 - 30
            // = 1554 is pulled back to 1536, so the box ends at 1596, inside the image.
            const int x = std::min ((int) xOf (s) - 30, kWidth - 64); // the last label stays whole
            g.drawText (label, x, axisTop + 4, 60, 16, juce::Justification::centred);
        }
    }

    // Tempo changes in green, starts and stops in grey, each with a line down through the lanes.
    // Labels of marks at one moment (the start and its tempo) follow each other instead of overlapping.
    const auto markFont = makeFont (11.0f, true);
    g.setFont (markFont);
    int labelsEnd = 0;
    for (const auto& mark : marks)
    {
        const auto colour = mark.isTempo ? Palette::accentGreen : Palette::textSecondary;
        const int x = (int) xOf (mark.time);
        const int width = (int) std::ceil (getTextWidth (markFont, mark.text)) + 2;
        // A label starts 3 px after its line, or 8 px after the previous label if that is further
        // right. Two marks at 0 s, the first 40 px wide, start at 249 and 297. The right margin
        // has the last word over this spacing.
        const int labelX = std::min (std::max (x + 3, labelsEnd + 8), kWidth - kMargin - width);
        g.setColour (colour.withAlpha (0.6f));
        g.drawVerticalLine (x, (float) (rollTop - 4), (float) axisTop);
        g.setColour (colour);
        g.drawText (mark.text, labelX, kTitleHeight, width, kMarkHeight - 4, juce::Justification::centredLeft);
        labelsEnd = labelX + width;
    }

    for (size_t i = 0; i < lanes.size(); ++i)
    {
        const auto& lane = lanes[i];
        const auto colour = Palette::getVoiceColour ((int) i);
        const int top = rollTop + (int) i * (kLaneHeight + kLaneGap);
        const juce::Rectangle<float> area (left, (float) top, right - left, (float) kLaneHeight);

        g.setColour (Palette::panel.withAlpha (0.6f));
        g.fillRect (area);

        g.setColour (colour);
        g.fillRect ((float) kMargin, (float) top, 4.0f, (float) kLaneHeight);
        g.setColour (Palette::textPrimary);
        g.setFont (makeFont (13.0f, true));
        g.drawFittedText (lane.name, kMargin + 10, top + 4, kNameWidth - 16, 18, juce::Justification::centredLeft, 1);
        g.setColour (Palette::textSecondary);
        g.setFont (makeFont (11.0f));
        g.drawText (pitchName (lane.lowest) + " - " + pitchName (lane.highest) + ", "
                        + juce::String ((int) lane.notes.size()) + " notes",
                    kMargin + 10, top + 24, kNameWidth - 16, 16, juce::Justification::centredLeft);

        // Pitch runs up the lane over the voice's own range; brighter is louder.
        const int range = std::max (1, lane.highest - lane.lowest + 1);
        // The lane's inner 42 px are shared among its pitches: an octave of 12 gives rows of 3.5
        // px. The floor of 1 px affects just the bar's height; `y` below uses the exact share, so
        // that wide ranges still fit the lane.
        const float rowHeight = std::max (1.0f, (float) (kLaneHeight - 4) / (float) range);

        for (const auto& n : lane.notes)
        {
            const float y =
                (float) top + 2.0f + (float) (lane.highest - n.pitch) * ((float) (kLaneHeight - 4) / (float) range);
            const float x = xOf (n.start);
            // The half pixel taken off separates repeated notes that touch; the minimum keeps very
            // short notes visible.
            const float w = std::max (1.5f, xOf (n.end) - x - 0.5f);
            // The opacity starts at 0.45, so that quiet notes stay readable: velocity 64 gives
            // about 0.73 and 127 gives 1.
            g.setColour (colour.withAlpha (0.45f + 0.55f * (float) n.velocity / 127.0f));
            g.fillRect (x, y, w, std::max (2.0f, rowHeight - 0.5f));
        }
    }

    return image;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: zendrel_capture_roll INPUT.mid OUTPUT.png\n";
        return 2;
    }

    // Declared before the fonts and images are used, and so destroyed after them: JUCE has to be
    // running for as long as they exist.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    const juce::File input (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    juce::FileInputStream in (input);
    juce::MidiFile file;

    // The order matters: the file is parsed only if the stream has opened.
    if (in.failedToOpen() || ! file.readFrom (in))
    {
        std::cerr << "zendrel_capture_roll: cannot read a MIDI file from " << input.getFullPathName() << "\n";
        return 1;
    }

    double lengthSeconds = 0.0;
    std::vector<Mark> marks;
    const auto lanes = readLanes (file, lengthSeconds, marks);
    const auto title = input.getFileName() + ": " + juce::String ((int) lanes.size()) + " voices, "
                       + juce::String (lengthSeconds, 1) + " s";
    const auto image = paintRoll (title, lanes, marks, lengthSeconds);

    output.getParentDirectory().createDirectory();
    // FileOutputStream appends to a file that exists, so the old one has to go first. This waits
    // until the painting is done, so an unreadable input leaves an earlier picture in place.
    output.deleteFile();
    juce::FileOutputStream out (output);
    juce::PNGImageFormat png;

    if (out.failedToOpen() || ! png.writeImageToStream (image, out))
    {
        std::cerr << "zendrel_capture_roll: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << "\n";
    return 0;
}
