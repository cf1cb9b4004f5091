/*
 * Draws a voice's steps as bars, with its enabled CC lanes as lines in a strip below, and repaints
 * only what changed. lookNow() copies the voice's atomics into a Look, and both drawing and change
 * detection work from such copies. refresh() compares a new Look with the last one and invalidates
 * the bars, strip or label that differ; paint() takes a Look of its own and leaves lastLook alone.
 * Both get a bar's rectangle from barArea(), so the area invalidated is the area drawn. Mouse
 * moves set hoverStep, which adds an outline and a label.
 */
#include "ui/voices/MiniVoiceVisualizer.h"

#include "engine/EuclideanPattern.h"

#include "ui/widgets/FlatDrawing.h"
#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

#include <cmath>
#include <cstdlib>
#include <tuple>
#include <utility>

using KestrineDesign::Palette;

namespace
{
constexpr float kBackgroundAlpha = 0.6f;
constexpr float kRestAlpha = 0.3f;
constexpr float kBarGap = 2.0f; // on each side of a bar
constexpr float kRestMarkHeight = 4.0f; // drawn from H - 6
constexpr float kRestMarkBottomGap = 2.0f;
constexpr float kPlayheadOutline = 1.5f;
constexpr float kHoverOutline = 1.0f;
// A ratchet's ticks hang from a bar's top, one between each two repeats: 40 % of the bar, at
// least 6 px, so that a roll reads at a glance even on a low bar.
constexpr float kRatchetTickShare = 0.4f;
constexpr float kRatchetTickMinLength = 6.0f;
constexpr float kRatchetTickWidth = 2.0f;
constexpr int kMiddleCOctave = 3; // note 60 is "C3"
const juce::Colour kLabelBackground { 0xEE000000 };

int noteAt (const VoiceParameters& v, int step)
{
    // Steps beyond the stored arrays sound middle C.
    return step < (int) v.sequence.size() ? v.sequence[(size_t) step].load() : 60;
}

// A step past the end of the array counts as on, so it draws a bar at the note 60 that noteAt()
// gives it.
bool gateOn (const VoiceParameters& v, int step)
{
    return step >= (int) v.gatePattern.size() || v.gatePattern[(size_t) step].load();
}

// Distances 0, 1, 2 and 3 give 1.0, 0.8, 0.6 and 0.4. If the cap of 3 changes, fadeClass() must
// change with it, or refresh() misses bars whose fade moved.
float playheadAlpha (int distance)
{
    // The playhead is solid; its three neighbours on either side fade, the rest stay at 0.4.
    return distance == 0 ? 1.0f : 1.0f - 0.2f * (float) juce::jmin (distance, 3);
}

// `layer` painted over `backdrop`, with the renderer's own rounding.
juce::Colour paintedOver (juce::Colour backdrop, juce::Colour layer)
{
    // Rendering one real pixel gives the colour that the translucent face would have over this
    // backdrop, so the look stays the same once setBackdrop() makes the component opaque.
    juce::Image pixel (juce::Image::ARGB, 1, 1, true);
    juce::Graphics g (pixel);
    g.fillAll (backdrop);
    g.fillAll (layer);
    return pixel.getPixelAt (0, 0);
}

// A bar's fade (and outline) depends only on its distance from the playhead, up to 3.
int fadeClass (int step, int playhead) { return juce::jmin (std::abs (step - playhead), 3); }

// The note span the bars are scaled to: the lowest and highest note of the steps that sound.
std::pair<int, int> noteSpan (const std::array<int, kPatternSteps>& notes, const std::array<bool, kPatternSteps>& gates,
                              int length)
{
    // The limits start reversed so that the first sounding note sets both. With no sounding step
    // they stay 127 and 0, which does no harm: barArea() reads the span for sounding steps only.
    auto lowest = 127;
    auto highest = 0;
    for (size_t i = 0; i < (size_t) length; ++i)
    {
        if (gates[i])
        {
            lowest = juce::jmin (lowest, notes[i]);
            highest = juce::jmax (highest, notes[i]);
        }
    }
    return { lowest, highest };
}
} // namespace

MiniVoiceVisualizer::MiniVoiceVisualizer()
    : voiceColour (Palette::voiceColours[0]), background (Palette::panel.withAlpha (kBackgroundAlpha))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

MiniVoiceVisualizer::~MiniVoiceVisualizer() = default;

// The voice is not owned: it must stay alive until another one, or null, is set here, since
// painting, refresh() and mouse moves read it. Clearing lastLook keeps the next refresh() from
// comparing the new voice with the old one's bars.
void MiniVoiceVisualizer::setVoice (const VoiceParameters* voiceToShow)
{
    voice = voiceToShow;
    lastLook = {};
    repaint();
}

// The colour is no part of a Look, so refresh() would not notice the change; the repaint has to be
// asked for here.
void MiniVoiceVisualizer::setVoiceColour (juce::Colour newColour)
{
    voiceColour = newColour;
    repaint();
}

// An opaque component must cover all its pixels, as JUCE then does not paint the parent behind it.
// Blending the face into the backdrop beforehand makes that true, which is why the colour passed
// in must be opaque.
void MiniVoiceVisualizer::setBackdrop (juce::Colour opaqueColourBeneath)
{
    jassert (opaqueColourBeneath.isOpaque());
    background = paintedOver (opaqueColourBeneath, Palette::panel.withAlpha (kBackgroundAlpha));
    setOpaque (true);
    repaint();
}

void MiniVoiceVisualizer::refresh()
{
    if (voice == nullptr)
        return;

    const auto now = lookNow();
    // Stored before any of the returns below, so that the next call compares with this state
    // whichever way this one ends.
    const auto before = std::exchange (lastLook, now);

    // These touch every bar: length and size set the widths, the note span the heights, velocity
    // the brightness, and the lanes that are on the room left for bars. The playhead is left out,
    // as it alters only bars near it.
    if (! before.valid || before.length != now.length || before.lowest != now.lowest || before.highest != now.highest
        || before.velocity != now.velocity || before.size != now.size || before.lanesOn != now.lanesOn)
    {
        repaint();
        return;
    }

    if (now.hasLanes()
        && (before.laneValues != now.laneValues || before.laneLow != now.laneLow || before.laneHigh != now.laneHigh))
        repaint (0, now.barsHeight(), getWidth(), getHeight() - now.barsHeight());

    // The bars whose look changed, where they were and where they are now, in one repaint: the
    // background above and below them stays.
    juce::Rectangle<float> changed;
    // With the playhead going from step 4 to 5, steps 2 to 7 change their fade; step 1 stays in
    // class 3 and is left out. The old area is included so that a bar that shrank is erased.
    for (int i = 0; i < now.length; ++i)
        if (barChanged (before, now, i))
            changed = changed.getUnion (barArea (before, i)).getUnion (barArea (now, i));

    if (! changed.isEmpty())
        repaint (changed.getSmallestIntegerContainer().expanded (1)); // and the edges' smoothing

    // The label names the hovered step's note.
    if (hoverStep >= 0 && hoverStep < now.length
        && (before.notes[(size_t) hoverStep] != now.notes[(size_t) hoverStep]
            || before.gates[(size_t) hoverStep] != now.gates[(size_t) hoverStep]))
        repaint (0, 0, getWidth(), 26);
}

// Needs a voice; refresh() and paint() check for null first.
MiniVoiceVisualizer::Look MiniVoiceVisualizer::lookNow() const
{
    Look look;
    look.valid = true;
    // Clamped because the length bounds every index into the Look's arrays below.
    look.length = juce::jlimit (0, kPatternSteps, voice->sequenceLength.load());
    look.velocity = voice->velocity.load();
    look.playhead = voice->currentStep.load();
    look.size = getLocalBounds();

    // The rhythm as heard: Euclidean rests rest, and ratchets show where they will (100 %) or
    // did (the step's last time) repeat.
    const auto& rhythm = voice->rhythm;
    // Bit i tells whether step i may sound. Without a Euclidean rhythm all bits are set, so the
    // gate alone decides.
    const auto hits = rhythm.isEuclidean() ? EuclideanPattern::stepHits (rhythm.euclidHits, juce::jmax (1, look.length),
                                                                         rhythm.euclidRotation)
                                           : ~std::uint32_t (0);
    const auto ratchetChance = rhythm.ratchetProbability.load();
    // At a chance of 1 every sounding step shows its ticks; between 0 and 1 only the steps marked
    // in ratchetedSteps do; at 0 the test in the loop leaves none.
    const auto ratcheted = ratchetChance >= 1.0f ? ~std::uint32_t (0) : rhythm.ratchetedSteps.load();
    const int repeats =
        juce::jlimit (VoiceRhythm::kMinRatchetCount, VoiceRhythm::kMaxRatchetCount, rhythm.ratchetCount.load());

    for (int i = 0; i < look.length; ++i)
    {
        look.notes[(size_t) i] = noteAt (*voice, i);
        look.gates[(size_t) i] = gateOn (*voice, i) && ((hits >> i) & 1u) != 0;
        look.ratchets[(size_t) i] =
            look.gates[(size_t) i] && ratchetChance > 0.0f && ((ratcheted >> i) & 1u) != 0 ? repeats : 0;
    }
    // Has to follow the loop, as it reads the notes and gates filled there.
    std::tie (look.lowest, look.highest) = noteSpan (look.notes, look.gates, look.length);

    for (size_t lane = 0; lane < voice->ccLanes.size(); ++lane)
    {
        const auto& l = voice->ccLanes[lane];
        look.lanesOn[lane] = l.enabled.load();
        look.laneLow[lane] = l.low();
        look.laneHigh[lane] = l.high();
        // Values are read only for lanes that are on, and held within the lane's range so that the
        // line stays inside its strip.
        if (look.lanesOn[lane])
            for (int i = 0; i < look.length; ++i)
                look.laneValues[lane][(size_t) i] = juce::jlimit (l.low(), l.high(), l.values[(size_t) i].load());
    }
    return look;
}

// Covers only what can change for a single bar. A new span, velocity, length or size alters all of
// them, and refresh() has repainted everything by then.
bool MiniVoiceVisualizer::barChanged (const Look& before, const Look& now, int step)
{
    const auto i = (size_t) step;
    if (before.gates[i] != now.gates[i] || before.ratchets[i] != now.ratchets[i])
        return true;
    // A rest's mark looks the same whatever its note and wherever the playhead is.
    return now.gates[i]
           && (before.notes[i] != now.notes[i] || fadeClass (step, before.playhead) != fadeClass (step, now.playhead));
}

// Needs a length of at least 1, as the width is divided by it. A bar takes 10 % to 90 % of the
// height: at 100 px with notes 48 to 72, note 60 gets 12 / 24 * 80 + 10 = 50 px.
juce::Rectangle<float> MiniVoiceVisualizer::barArea (const Look& look, int step)
{
    const auto height = (float) look.barsHeight();
    const auto stepWidth = (float) look.size.getWidth() / (float) look.length;
    const auto x = (float) step * stepWidth;
    const auto barWidth = stepWidth - 2.0f * kBarGap;

    if (! look.gates[(size_t) step])
        return { x + kBarGap, height - kRestMarkHeight - kRestMarkBottomGap, barWidth, kRestMarkHeight };

    // At least 1, so that steps all on one note do not divide by zero.
    const auto span = (float) (look.highest - look.lowest > 1 ? look.highest - look.lowest : 1);
    const auto barHeight = (float) (look.notes[(size_t) step] - look.lowest) / span * height * 0.8f + height * 0.1f;
    return { x + kBarGap, height - barHeight, barWidth, barHeight };
}

void MiniVoiceVisualizer::mouseMove (const juce::MouseEvent& e)
{
    if (voice == nullptr)
        return;

    const auto length = voice->sequenceLength.load();
    if (length < 1 || getWidth() < 1)
        return;

    const auto stepWidth = (float) getWidth() / (float) length;
    // At 160 px and 16 steps a step is 10 px wide, so x = 37 is step 3, counted from 0.
    const auto step = (int) ((float) e.x / stepWidth);

    // Moves within the same step repaint nothing. A new step repaints all, since both the outline
    // and the label move.
    if (step >= 0 && step < length && step != hoverStep)
    {
        hoverStep = step;
        repaint();
    }
}

void MiniVoiceVisualizer::mouseExit (const juce::MouseEvent&)
{
    if (hoverStep != -1)
    {
        hoverStep = -1;
        repaint();
    }
}

void MiniVoiceVisualizer::mouseUp (const juce::MouseEvent& e)
{
    // A drag that ends here is no click, and onClick may be unset.
    if (e.mouseWasClicked() && onClick)
        onClick();
}

void MiniVoiceVisualizer::paint (juce::Graphics& g)
{
    g.fillAll (background);

    if (voice == nullptr)
        return;

    // One look at the voice for the whole frame, so that bars and label agree even if it changes.
    const auto look = lookNow();
    // Also keeps barArea() and paintLanes() from dividing by a length of 0.
    if (look.length <= 0 || getWidth() <= 0 || getHeight() <= 0)
        return;

    paintBars (g, look);
    paintLanes (g, look);

    // The voice may have become shorter since the mouse last moved, so the hovered step is checked
    // again. The label comes last to lie over the bars.
    if (hoverStep >= 0 && hoverStep < look.length)
        paintHoverLabel (g, *voice, look.length);
}

void MiniVoiceVisualizer::paintBars (juce::Graphics& g, const Look& look)
{
    const auto brightness = 0.5f + 0.5f * (float) look.velocity / 127.0f;

    for (int i = 0; i < look.length; ++i)
    {
        const auto bar = barArea (look, i);

        // A rest gets neither fade nor outline, even under the playhead; barChanged() relies on
        // that.
        if (! look.gates[(size_t) i])
        {
            g.setColour (Palette::outline.withAlpha (kRestAlpha));
            g.fillRect (bar);
            continue;
        }

        {
            // A ratchet's repeats split the step: a tick between each two, cut from the bar's top.
            juce::Graphics::ScopedSaveState unclipped (g);
            if (const int repeats = look.ratchets[(size_t) i]; repeats > 1)
            {
                // A 50 px bar gets ticks of 20 px, a 10 px bar the minimum of 6 px, and a 4 px bar
                // is cut through whole.
                const auto length = juce::jmin (
                    bar.getHeight(), juce::jmax (kRatchetTickMinLength, bar.getHeight() * kRatchetTickShare));
                for (int r = 1; r < repeats; ++r)
                {
                    const auto x = bar.getX() + bar.getWidth() * (float) r / (float) repeats - kRatchetTickWidth / 2.0f;
                    // Excluding the tick from the clip lets the background show through the bar.
                    // The saved state ends with this block, so the outline below is drawn
                    // unbroken.
                    g.excludeClipRegion (
                        juce::Rectangle<float> (x, bar.getY(), kRatchetTickWidth, length).toNearestInt());
                }
            }

            g.setColour (
                voiceColour.withAlpha (playheadAlpha (std::abs (i - look.playhead))).withBrightness (brightness));
            g.fillRect (bar);
        }

        // The playhead's outline wins when the mouse is on the same step.
        if (i == look.playhead)
        {
            g.setColour (Palette::textPrimary.withAlpha (0.8f));
            g.drawRect (bar, kPlayheadOutline);
        }
        else if (i == hoverStep)
        {
            g.setColour (Palette::textPrimary.withAlpha (0.4f));
            g.drawRect (bar, kHoverOutline);
        }
    }
}

void MiniVoiceVisualizer::paintLanes (juce::Graphics& g, const Look& look)
{
    if (! look.hasLanes())
        return;

    const auto top = (float) (look.barsHeight() + kLaneStripGap);
    const auto height = (float) kLaneStripHeight - 2.0f;
    const auto stepWidth = (float) look.size.getWidth() / (float) look.length;

    g.setColour (Palette::outline.withAlpha (kRestAlpha));
    // Lies where a lane at its lowest value runs.
    g.drawHorizontalLine ((int) (top + height + 1.0f), 0.0f, (float) look.size.getWidth());

    for (size_t lane = 0; lane < look.lanesOn.size(); ++lane)
    {
        if (! look.lanesOn[lane])
            continue;

        juce::Path line;
        for (int i = 0; i < look.length; ++i)
        {
            const auto span = (float) juce::jmax (1, look.laneHigh[lane] - look.laneLow[lane]);
            // In a lane from 20 to 100, value 40 gives 20 / 80 = 0.25. A lane whose low equals its
            // high runs flat along the base.
            const auto level = (float) (look.laneValues[lane][(size_t) i] - look.laneLow[lane]) / span;
            const auto y = top + 1.0f + height * (1.0f - level);
            const auto x0 = (float) i * stepWidth + kBarGap, x1 = (float) (i + 1) * stepWidth - kBarGap;
            if (i == 0)
                line.startNewSubPath (x0, y);
            else
                line.lineTo (x0, y);
            // Each step is a level stretch; the lineTo (x0, y) of the next one joins them with a
            // slope across the gap.
            line.lineTo (x1, y);
        }

        g.setColour (voiceColour.withAlpha (lane == 0 ? 1.0f : 0.55f));
        g.strokePath (line, juce::PathStrokeType (1.5f));
    }
}

void MiniVoiceVisualizer::paintHoverLabel (juce::Graphics& g, const VoiceParameters& v, int length)
{
    // Note 60 on step index 4 of 16 reads "C3 (5/16)".
    auto text = juce::MidiMessage::getMidiNoteName (noteAt (v, hoverStep), true, true, kMiddleCOctave) + " ("
                + juce::String (hoverStep + 1) + "/" + juce::String (length) + ")";

    // The gate is asked first: a step switched off reads [OFF] even where the rhythm would rest it
    // too.
    if (! gateOn (v, hoverStep))
        text << " [OFF]";
    else if (! v.rhythm.letsStepSound (hoverStep, length))
        text << " [rest]";

    const auto font = KestrineDesign::makeFont (kLabelFontHeight);
    const auto textWidth = (int) std::ceil (KestrineDesign::getTextWidth (font, text));
    // Ends at y = 22, inside the top 26 px that refresh() repaints when the hovered note changes.
    const juce::Rectangle<int> box { 4, 4, textWidth + 16, 18 };

    g.setColour (kLabelBackground);
    g.fillRoundedRectangle (box.toFloat(), KestrineDesign::FlatDrawing::kCornerSize);
    KestrineDesign::FlatDrawing::drawCentredText (g, text, box, font, Palette::textPrimary);
}
