#include "ui/voices/VoiceListComponent.h"

#include "ui/widgets/Palette.h"

#include <cmath>

using KestrineDesign::Palette;

namespace
{
constexpr float kHoverCircleAlpha = 0.3f;
constexpr float kPlusSizeOfButton = 0.4f; // half the length of each bar of the plus
constexpr float kPlusBarThickness = 2.0f;
constexpr float kPressDarkening = 0.3f;
constexpr float kHoverBrightening = 0.2f;
const juce::Colour kPadlockGrey { 0xFF888888 };
constexpr float kPadlockAlpha = 0.5f;
constexpr float kPadlockHoverAlpha = 0.9f;
constexpr float kShackleThickness = 1.5f;
} // namespace

VoiceListComponent::AddButton::AddButton() : juce::Button (juce::String()) {}

void VoiceListComponent::AddButton::setListFull (bool full)
{
    if (full == listFull)
        return;

    listFull = full;
    // A padlock alone does not say why the button does nothing.
    setTooltip (full ? juce::String (kMaxVoices) + " voices is the most; remove one to add another" : juce::String());
    repaint();
}

void VoiceListComponent::AddButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto cx = w * 0.5f;
    const auto cy = h * 0.5f;
    const auto hoverCircle = Palette::panel.withAlpha (kHoverCircleAlpha);

    if (! listFull)
    {
        if (highlighted || down)
        {
            g.setColour (hoverCircle);
            g.fillEllipse (0.0f, 0.0f, w, h);
        }

        const auto s = kPlusSizeOfButton * juce::jmin (w, h);
        g.setColour (down          ? Palette::textPrimary.darker (kPressDarkening)
                     : highlighted ? Palette::textPrimary.brighter (kHoverBrightening)
                                   : Palette::textSecondary);
        g.fillRect (cx - s, cy - kPlusBarThickness / 2.0f, 2.0f * s, kPlusBarThickness);
        g.fillRect (cx - kPlusBarThickness / 2.0f, cy - s, kPlusBarThickness, 2.0f * s);
        return;
    }

    // Full: a padlock; pressing it has no look of its own, since it does nothing.
    if (highlighted)
    {
        g.setColour (hoverCircle);
        g.fillEllipse (0.0f, 0.0f, w, h);
    }

    g.setColour (kPadlockGrey.withAlpha (highlighted ? kPadlockHoverAlpha : kPadlockAlpha));
    g.fillRoundedRectangle (cx - 5.5f, cy - 1.0f, 11.0f, 9.0f, 2.0f);

    juce::Path shackle;
    shackle.addCentredArc (cx, cy - 1.0f, 3.5f, 6.0f, 0.0f, juce::MathConstants<float>::pi,
                           juce::MathConstants<float>::twoPi, true);
    g.strokePath (shackle,
                  juce::PathStrokeType (kShackleThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================================
VoiceListComponent::VoiceListComponent (VoiceEditorHost& h) : host (h), viewport (juce::String())
{
    // It fills itself: the screen is never painted under it, so a step display's repaint paints
    // one layer less.
    setOpaque (true);
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    // A component looks its colours up in itself and then in the look-and-feel, not in its parent:
    // the scroll bars get them too, or the viewport's would never be seen.
    for (auto* c : std::initializer_list<juce::Component*> { &viewport, &viewport.getVerticalScrollBar(),
                                                             &viewport.getHorizontalScrollBar() })
    {
        c->setColour (juce::ScrollBar::backgroundColourId, Palette::background);
        c->setColour (juce::ScrollBar::thumbColourId, Palette::getOutline());
    }
    addAndMakeVisible (viewport);

    addButton.onClick = [this] { addVoice(); };
    addAndMakeVisible (addButton);

    rebuildRows();
}

VoiceListComponent::~VoiceListComponent()
{
    rows.clear();
    viewport.setViewedComponent (nullptr, false);
}

void VoiceListComponent::rebuildRows()
{
    rows.clear(); // a destroyed row leaves the content

    const auto count = host.getNumVoices();
    for (int i = 0; i < count; ++i)
    {
        auto* voice = host.getVoice (i);
        if (voice == nullptr)
            continue;

        auto row = std::make_unique<VoiceRowComponent> (i, *voice, host);
        row->onRemove = [this] (int index) { removeVoice (index); };
        row->onScalesEdited = [this] { refreshScaleMenus(); };
        content.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }

    addButton.setListFull (host.getNumVoices() >= kMaxVoices);

    layoutRows();
}

void VoiceListComponent::refreshScaleMenus()
{
    for (auto& row : rows)
        row->refreshScaleMenu();
}

void VoiceListComponent::layoutRows()
{
    const auto viewportWidth = viewport.getWidth();
    auto y = kRowInset;

    for (auto& row : rows)
    {
        row->setBounds (kRowInset, y, juce::jmax (0, viewportWidth - kRowWidthLess), kRowHeight);
        y += kRowPitch;
    }

    content.setSize (juce::jmax (0, viewportWidth - kContentWidthLess), y + kRowInset);
}

void VoiceListComponent::addVoice()
{
    if (host.getNumVoices() >= kMaxVoices)
        return;

    host.addVoice();
    rebuildRows();
}

void VoiceListComponent::removeVoice (int index)
{
    // Called from the row's own remove button: the rebuild destroys that row. The host keeps the
    // last voice; the rows are rebuilt all the same.
    host.removeVoice (index);
    rebuildRows();
}

void VoiceListComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto strip = juce::jmin (h, kAddStripHeight);

    addButton.setBounds (w / 2 - kAddButtonSize / 2, h - strip + strip / 2 - kAddButtonSize / 2, kAddButtonSize,
                         kAddButtonSize);
    viewport.setBounds (0, 0, w, h - strip);
    layoutRows();
}

void VoiceListComponent::paint (juce::Graphics& g) { g.fillAll (Palette::background); }

void VoiceListComponent::setPlaying (bool isPlaying)
{
    if (isPlaying == stepClock.isRunning())
        return;

    if (isPlaying)
        stepClock.start();
    else
    {
        stepClock.stop();
        refreshStepDisplays(); // the steps the last moments played
    }
}

void VoiceListComponent::refreshStepDisplays()
{
    // Nothing repaints while the window is minimised or hidden; the next refresh after it returns
    // compares with what the displays showed last. Asked once here for all displays: each question
    // is a round trip to the window system. Without a window (painted into images) all refresh.
    if (getPeer() != nullptr && ! isShowing())
        return;

    for (auto& row : rows)
        row->refreshStepDisplay();
}
