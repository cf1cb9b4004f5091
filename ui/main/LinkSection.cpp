/*
 * Shows the number of Link peers as text and lets a toggle write start/stop sync to the session.
 * The timer, showIgnored() and a click on the toggle all end in showState(), which builds the text
 * and colours the toggle. paint() draws only the text stored there.
 */
#include "ui/main/LinkSection.h"

#include "session/Session.h"

#include "ui/widgets/Fonts.h"
#include "ui/widgets/Palette.h"

using KestrineDesign::Palette;

namespace
{
const juce::Colour kLabelColour { 0xFFAAAAAA };
constexpr float kLabelFontHeight = 13.0f;
constexpr int kTitleHeight = 24, kLineHeight = 26, kToggleWidth = 140;
constexpr int kRefreshMs = 1000;
} // namespace

LinkSection::LinkSection (Session& s) : session (s)
{
    JUCE_ASSERT_MESSAGE_THREAD

    startStopSync.setClickingTogglesState (true);
    // The session's setting is read only here, without notification so that onClick does not write
    // it straight back; later the button's own state is used.
    startStopSync.setToggleState (session.isLinkStartStopSync(), juce::dontSendNotification);
    startStopSync.setTooltip ("Share Play and Stop with the Link peers that share theirs: a peer's Play starts "
                              "Zendrel on the next bar");
    startStopSync.onClick = [this]
    {
        session.setLinkStartStopSync (startStopSync.getToggleState());
        showState();
    };
    addAndMakeVisible (startStopSync);

    showState();
    startTimer (kRefreshMs);
}

LinkSection::~LinkSection() = default;

void LinkSection::timerCallback() { showState(); }

void LinkSection::showIgnored (int ignored)
{
    ignoredMessages = ignored;
    showState();
}

void LinkSection::showState()
{
    const int peers = session.getNumLinkPeers();
    auto text = SyncLampState::describeLinkPeers (peers);
    // A negative peer count leaves the ignored messages out. With peers at 0 or more, a count of 1
    // adds ", 1 bad message ignored" and 3 adds the plural.
    if (peers >= 0 && ignoredMessages > 0)
        text << ", " << ignoredMessages << (ignoredMessages == 1 ? " bad message ignored" : " bad messages ignored");
    startStopSync.setColour (juce::TextButton::buttonColourId,
                             startStopSync.getToggleState() ? Palette::accentGreen.withAlpha (0.6f) : Palette::panel);

    // The timer comes here every second, so an unchanged text skips the repaint.
    if (text != peersText)
    {
        peersText = text;
        repaint();
    }
}

void LinkSection::paint (juce::Graphics& g)
{
    g.setColour (kLabelColour);
    g.setFont (KestrineDesign::makeFont (kLabelFontHeight, true));
    g.drawText ("Ableton Link", 0, 0, getWidth(), kTitleHeight, juce::Justification::centredLeft);

    g.setColour (Palette::textPrimary);
    g.setFont (KestrineDesign::makeFont (kLabelFontHeight));
    g.drawText (peersText, 0, kTitleHeight, getWidth(), kLineHeight, juce::Justification::centredLeft);
}

void LinkSection::resized() { startStopSync.setBounds (0, kTitleHeight + kLineHeight + 3, kToggleWidth, kLineHeight); }
