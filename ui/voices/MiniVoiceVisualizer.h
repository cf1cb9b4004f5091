#pragma once

#include "engine/VoiceParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The small step display of a voice row: one bar per step of the loop, its height following the
    step's note within the loop's own note span, rests as a thin mark at the bottom, the playhead
    outlined with its neighbours fading out, brightness following the velocity. A step that the
    Euclidean gate rests is a rest like any other; a step that ratchets (always, at 100 %, or the
    last time it played) has small ticks at its bar's top, one between each two of its repeats. While a controller
    lane of the voice is on, a thin strip under the bars draws each lane's values as a line (the low
    end of its range at the strip's bottom, the high end at its top; the first lane solid, the
    second fainter). Resting the pointer
    on a step names its note and position; a click goes to onClick.

    It has no timer of its own: whoever knows that the engine plays calls refresh() (the voice
    list, every 33 ms while playing, and not while the window is minimised), which repaints only
    the bars whose look changed since the last refresh.

    Message thread only (paint, mouse, refresh). It reads the voice record without the engine
    lock, through the record's tear-free fields, and never writes it. */
class MiniVoiceVisualizer final : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** Called when the display is clicked (the row opens the voice's loop history). */
    std::function<void()> onClick;

    MiniVoiceVisualizer();
    ~MiniVoiceVisualizer() override;

    /** Shows `voiceToShow` (null shows only the background). The record must stay valid while it
        is set; the voice list renews its rows whenever it moves records. */
    void setVoice (const VoiceParameters* voiceToShow);

    /** The base colour of the bars. */
    void setVoiceColour (juce::Colour newColour);

    /** The opaque colour the display lies on (its row's face). Told it, the display lays its
        translucent background onto that colour itself and is opaque, so that repainting its bars
        paints nothing beneath them; the pixels stay the same. */
    void setBackdrop (juce::Colour opaqueColourBeneath);

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** Looks at the voice and repaints every bar whose look changed since the last refresh, where
        it was and where it is, in one repaint (the whole display when the loop's length, note span
        or velocity changed, or at the first look); nothing when nothing changed. Whether the
        window shows at all is the caller's question, asked once for all displays. */
    void refresh();

    static constexpr float kLabelFontHeight = 11.0f;
    static constexpr int kLaneStripHeight = 16; // under the bars while a lane is on
    static constexpr int kLaneStripGap = 3; // between the bars and the strip
    /** Narrower than this (in pixels) the steps of the longest pattern (32) get less than 4 px
        each and cannot be told apart: a row gives the display no room at all then. */
    static constexpr int kMinLegibleWidth = 128;

private:
    /** What the bars looked like at the last refresh: enough to tell which bars changed. */
    struct Look
    {
        bool valid = false;
        int length = 0, lowest = 0, highest = 0, velocity = 0, playhead = -1;
        juce::Rectangle<int> size;
        std::array<int, kPatternSteps> notes {};
        std::array<bool, kPatternSteps> gates {}; // sounds: its stored gate on and, when Euclidean, a hit
        std::array<int, kPatternSteps> ratchets {}; // repeats shown in the bar (0: none)
        std::array<bool, CcLane::kMaxLanes> lanesOn {};
        std::array<std::array<int, kPatternSteps>, CcLane::kMaxLanes> laneValues {};
        std::array<int, CcLane::kMaxLanes> laneLow {}, laneHigh {};

        bool hasLanes() const noexcept { return lanesOn[0] || lanesOn[1]; }
        /** The height the bars have: all of it, or what the lane strip leaves. */
        int barsHeight() const noexcept
        {
            return hasLanes() ? juce::jmax (0, size.getHeight() - kLaneStripHeight - kLaneStripGap) : size.getHeight();
        }
    };

    void paintBars (juce::Graphics& g, const Look& look);
    void paintLanes (juce::Graphics& g, const Look& look);
    void paintHoverLabel (juce::Graphics& g, const VoiceParameters& v, int length);
    Look lookNow() const;
    static bool barChanged (const Look& before, const Look& now, int step);
    /** Where a step's bar (or a rest's mark) lies, in the look's size. */
    static juce::Rectangle<float> barArea (const Look& look, int step);

    const VoiceParameters* voice = nullptr;
    int hoverStep = -1;
    Look lastLook;
    juce::Colour voiceColour;
    juce::Colour background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniVoiceVisualizer)
};
