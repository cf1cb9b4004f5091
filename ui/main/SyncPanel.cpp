/*
 * Builds the sync panel from the session once, in the constructor, and from then on passes each
 * edit straight back to it. The rows are fixed at construction: first the outputs the system
 * lists, then the chosen ones that are away. A row's toggle and slider both end in rowChanged,
 * which writes the whole row to the session. The constructor's height sum and resized must agree
 * on the same sections and gaps, and paint draws only the title and the text for an empty list.
 */
#include "ui/main/SyncPanel.h"

#include "session/Session.h"
#include "sync/ClockOutputs.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
const juce::Colour kLabelColour { 0xFFAAAAAA };
constexpr float kLabelFontHeight = 13.0f;
constexpr int kNameWidth = 190, kToggleWidth = 70, kGap = 8;
} // namespace

SyncPanel::SyncPanel (Session& s) : session (s)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The listed outputs in the system's order, then those chosen for clock that are away.
    const auto listed = session.getOutputDevices();
    // The position in this list is also the index that isClockOutputConnected takes, so the loops
    // below must keep its order.
    const auto chosen = session.getClockOutputs();

    // A device without a name gets no row.
    for (const auto& device : listed)
        if (device.name.isNotEmpty())
            addRow (device.identifier, device.name, true);

    for (size_t i = 0; i < chosen.size(); ++i)
        if (! session.isClockOutputConnected ((int) i))
            addRow (chosen[i].deviceID, chosen[i].deviceName, false);

    // Each row shows what the session holds for its device.
    for (size_t i = 0; i < chosen.size(); ++i)
    {
        const bool connected = session.isClockOutputConnected ((int) i);
        for (auto& row : rows)
        {
            // The connected flag has to match as well as the identifier, so a choice whose device
            // is away fills its "(not connected)" row and no other.
            if (row->connected == connected && row->identifier == chosen[i].deviceID)
            {
                // The callbacks are already installed by addRow; without dontSendNotification,
                // filling in the rows could write values back to the session while they are still
                // being read from it.
                row->clockToggle.setToggleState (true, juce::dontSendNotification);
                row->offsetSlider.setValue (chosen[i].offsetMs, juce::dontSendNotification);
            }
        }
    }

    // Done after the fill, when each toggle has its final state: a row that sends no clock shows
    // the plain face and a disabled offset slider.
    for (auto& row : rows)
    {
        showToggle (row->clockToggle);
        row->offsetSlider.setEnabled (row->clockToggle.getToggleState());
    }

    clockWhileStopped.setClickingTogglesState (true);
    clockWhileStopped.setToggleState (session.isClockWhileStopped(), juce::dontSendNotification);
    clockWhileStopped.setTooltip ("Send clock while stopped, so that followers show the tempo before Start");
    clockWhileStopped.onClick = [this]
    {
        // The button has already flipped itself when onClick runs, so its state is the new
        // setting.
        session.setClockWhileStopped (clockWhileStopped.getToggleState());
        showToggle (clockWhileStopped);
    };
    showToggle (clockWhileStopped);
    addAndMakeVisible (clockWhileStopped);
    addAndMakeVisible (clockIn);

    // An empty list still counts as one row, the place of the "No MIDI output" text: no rows and
    // one row both give 32 pixels, three rows give 96.
    const int listHeight = juce::jmax (1, (int) rows.size()) * kRowHeight;
    addAndMakeVisible (linkSection);
    addAndMakeVisible (keysSection);
    // Setting the size calls resized, so this comes last, once the rows and sections are in place.
    // The terms follow the order in which resized takes its strips from the top.
    setSize (kWidth, kInset + kTitleHeight + listHeight + kGap + kRowHeight + kGap + ClockInSection::kHeight + kGap
                         + LinkSection::kHeight + kGap + KeysSection::kHeight + kInset);
}

SyncPanel::~SyncPanel() = default;

void SyncPanel::addRow (const juce::String& identifier, const juce::String& name, bool connected)
{
    // Each row lives on the heap, so its address stays the same when the vector grows or the
    // unique_ptr is moved in. The callbacks below depend on that, as they hold a plain pointer to
    // the row.
    auto row = std::make_unique<Row>();
    row->identifier = identifier;
    row->name = name;
    row->connected = connected;

    row->label.setText (connected ? name : name + " (not connected)", juce::dontSendNotification);
    row->label.setColour (juce::Label::textColourId, connected ? Palette::textPrimary : Palette::accentRed);
    row->label.setFont (KestrineDesign::makeFont (kLabelFontHeight));
    row->label.setMinimumHorizontalScale (0.8f);
    // The label may squeeze or cut a long name; the tooltip has it in full, with the "(not
    // connected)" mark.
    row->label.setTooltip (row->label.getText());
    addAndMakeVisible (row->label);

    auto* rowPointer = row.get();
    row->clockToggle.setClickingTogglesState (true);
    row->clockToggle.setTooltip ("Send MIDI clock, Start and Stop to " + name);
    row->clockToggle.onClick = [this, rowPointer] { rowChanged (*rowPointer); };
    addAndMakeVisible (row->clockToggle);

    auto& slider = row->offsetSlider;
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setRange (ClockOutputs::kMinOffsetMs, ClockOutputs::kMaxOffsetMs, 0.5);
    slider.setValue (0.0, juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, 0.0);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
    slider.setTextValueSuffix (" ms");
    slider.setColour (juce::Slider::thumbColourId, Palette::accentGreen);
    slider.setColour (juce::Slider::trackColourId, Palette::panel);
    slider.setTooltip ("Send offset: moves this output's clock against the notes, to make up for the device's "
                       "own latency (double-click: 0 ms)");
    slider.onValueChange = [this, rowPointer] { rowChanged (*rowPointer); };
    addAndMakeVisible (slider);

    rows.push_back (std::move (row));
}

// Runs for a click on the toggle and for a move of the slider. The offset is passed along even
// when the clock is being switched off, and the slider keeps its value while disabled.
void SyncPanel::rowChanged (Row& row)
{
    const bool on = row.clockToggle.getToggleState();
    session.setClockOutput (row.identifier, row.name, on, (float) row.offsetSlider.getValue());
    row.offsetSlider.setEnabled (on);
    showToggle (row.clockToggle);
}

void SyncPanel::showToggle (juce::Button& toggle)
{
    // On: the accent, as the play button is while it plays; off: the plain face.
    toggle.setColour (juce::TextButton::buttonColourId,
                      toggle.getToggleState() ? Palette::accentGreen.withAlpha (0.6f) : Palette::panel);
}

void SyncPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setColour (kLabelColour);
    g.setFont (KestrineDesign::makeFont (kLabelFontHeight, true));
    g.drawText ("MIDI clock out", kInset, kInset, getWidth() - 2 * kInset, kTitleHeight,
                juce::Justification::centredLeft);

    // The text sits where the first row would be, in the strip that resized leaves free for it.
    if (rows.empty())
    {
        g.setFont (KestrineDesign::makeFont (kLabelFontHeight));
        g.drawText ("No MIDI output", kInset, kInset + kTitleHeight, getWidth() - 2 * kInset, kRowHeight,
                    juce::Justification::centredLeft);
    }
}

void SyncPanel::resized()
{
    // The inset comes off both sides, leaving 436 of the 460 pixels. After the name (190), the
    // toggle (70) and two gaps of 8, the slider gets the remaining 160.
    auto area = getLocalBounds().reduced (kInset);
    area.removeFromTop (kTitleHeight);

    for (auto& row : rows)
    {
        auto line = area.removeFromTop (kRowHeight).reduced (0, 3);
        row->label.setBounds (line.removeFromLeft (kNameWidth));
        line.removeFromLeft (kGap);
        row->clockToggle.setBounds (line.removeFromLeft (kToggleWidth));
        line.removeFromLeft (kGap);
        row->offsetSlider.setBounds (line);
    }

    // Keeps the sections below the "No MIDI output" text and matches the one row counted in the
    // constructor's height.
    if (rows.empty())
        area.removeFromTop (kRowHeight);

    area.removeFromTop (kGap);
    clockWhileStopped.setBounds (area.removeFromTop (kRowHeight).reduced (0, 3).removeFromLeft (160));
    area.removeFromTop (kGap);
    clockIn.setBounds (area.removeFromTop (ClockInSection::kHeight));
    area.removeFromTop (kGap);
    linkSection.setBounds (area.removeFromTop (LinkSection::kHeight));
    area.removeFromTop (kGap);
    keysSection.setBounds (area.removeFromTop (KeysSection::kHeight));
}
