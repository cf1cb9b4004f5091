// The screen on a Link session: the "LINK" lamp, its tooltip and the sync panel's Link section.
// The cases with a session of peers join a real one, so they run in a network namespace of their
// own (tests/sync/LinkSessionTest.cpp starts them there); the rest run here.
#include "tests/support/LinkWire.h"
#include "tests/ui/main/ScreenRig.h"
#include "tests/ui/widgets/WidgetPainting.h"
#include "ui/main/SyncPanel.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/ValueDisplay.h"

#include <ableton/Link.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using KestrineDesign::Palette;

namespace
{
constexpr int kLinkId = 2;
constexpr int kInternalId = 1;

SyncPanel& openSyncPanel (ScreenRig& rig)
{
    rig.screen->showSyncPanel();
    auto* panel = dynamic_cast<SyncPanel*> (rig.dialogs.panel.get());
    EXPECT_NE (panel, nullptr);
    return *panel;
}

/** The lamp as painted: "LINK" right of a dot that is full (`lit`) or dim. */
void expectLinkLamp (ScreenRig& rig, bool lit)
{
    auto& lamp = rig.child<SyncIndicator> ("syncIndicator");
    const auto image = WidgetPainting::paintComponent (lamp, Palette::background);
    const auto dot = lit ? Palette::accentGreen
                         : WidgetPainting::composite (Palette::background,
                                                      { Palette::accentGreen.withAlpha (SyncIndicator::kDimAlpha) });
    EXPECT_TRUE (WidgetPainting::near (image.getPixelAt (10, 10), dot, 3));
    const auto text = WidgetPainting::inkBounds (image.getClippedImage ({ 22, 0, 68, 20 }), [] (juce::Colour c)
                                                 { return WidgetPainting::near (c, Palette::accentGreen, 60); });
    EXPECT_FALSE (text.isEmpty()) << "no text";
    EXPECT_EQ (lamp.state, SyncIndicator::linked);
}

bool waitForPeers (SequencerEngine& engine, int peers, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (engine.getNumSessionPeers() != peers)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace

TEST (LinkSection, StartStopSyncToggleWritesTheEngineAndTheSetUp)
{
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();
    auto& toggle = openSyncPanel (rig).getLinkSection().getStartStopSyncToggle();
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (openSyncPanel (rig).getLinkSection().getPeersText(), SyncLampState::describeLinkPeers (-1));

    for (const bool on : { true, false })
    {
        openSyncPanel (rig).getLinkSection().getStartStopSyncToggle().triggerClick();
        rig.settle();
        EXPECT_EQ (engine.isLinkStartStopSync(), on);
        EXPECT_EQ (engine.getState()["sync"]["linkStartStopSync"], on ? juce::var (true) : juce::var());
        EXPECT_EQ (openSyncPanel (rig).getLinkSection().getStartStopSyncToggle().getToggleState(), on) << "reopened";
    }
}

//==============================================================================================
TEST (DISABLED_LinkScreen, LampAndPanelShowThePeer)
{
    ableton::Link peer (120.0);
    peer.enable (true);
    ScreenRig rig;
    auto& engine = rig.screen->getEngine();

    rig.chooseClockSource (kLinkId);
    EXPECT_EQ (engine.getClockSource(), ClockSource::Link);
    EXPECT_TRUE (rig.child ("syncOffsetSlider").isVisible()) << "the offset moves our notes against the beat";
    ASSERT_TRUE (waitForPeers (engine, 1, 10.0));

    rig.tick();
    expectLinkLamp (rig, true);
    EXPECT_EQ (rig.child<SyncIndicator> ("syncIndicator").getTooltip(), "Link: 1 peer");
    EXPECT_EQ (openSyncPanel (rig).getLinkSection().getPeersText(), "Link: 1 peer");

    // The peer's tempo moves our slider and readout.
    auto state = peer.captureAppSessionState();
    state.setTempo (140.0, peer.clock().micros());
    peer.commitAppSessionState (state);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (std::abs (engine.getTempo() - 140.0f) > 0.01f && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    rig.tick();
    EXPECT_NEAR (rig.child<juce::Slider> ("tempoSlider").getValue(), 140.0, 0.01);
    EXPECT_EQ (rig.child<KestrineDesign::ValueDisplay> ("tempoDisplay").getIntegerValue(), 140);

    // The peer leaves: alone, the lamp dims (and playing would go on at the session's tempo).
    peer.enable (false);
    ASSERT_TRUE (waitForPeers (engine, 0, 10.0));
    rig.tick();
    expectLinkLamp (rig, false);
    EXPECT_EQ (rig.child<SyncIndicator> ("syncIndicator").getTooltip(), "Link: alone");

    // Leaving Link: a blank lamp without a tooltip.
    rig.chooseClockSource (kInternalId);
    rig.tick();
    EXPECT_EQ (rig.child<SyncIndicator> ("syncIndicator").state, SyncIndicator::idle);
    EXPECT_TRUE (rig.child<SyncIndicator> ("syncIndicator").getTooltip().isEmpty());
}

TEST (DISABLED_LinkScreen, PanelCountsTheMessagesLinkIgnored)
{
    ScreenRig rig;
    rig.chooseClockSource (kLinkId);
    EXPECT_EQ (openSyncPanel (rig).getLinkSection().getPeersText(), "Link: alone");

    // Once Link is on the network (its sockets open as it announces itself), an empty datagram,
    // then a malformed one, to the discovery group.
    LinkWireSocket group (true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    bool announced = false;
    while (! announced && std::chrono::steady_clock::now() < end)
        if (auto datagram = group.receive (100))
            announced = LinkWire::decodePeerMessage (datagram->bytes).has_value();
    ASSERT_TRUE (announced);

    LinkWireSocket probe;
    for (const auto& bytes : { LinkWire::Bytes {}, LinkWire::Bytes { '_', 'a', 's', 'd', 'p', '_', 'v', 1, 1 } })
    {
        probe.sendToDiscoveryGroup (bytes);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        rig.tick();
    }
    EXPECT_EQ (openSyncPanel (rig).getLinkSection().getPeersText(), "Link: alone, 2 bad messages ignored");
}

TEST (DISABLED_LinkScreenAlone, LampIsDimWithoutANetwork)
{
    ableton::Link peer (120.0);
    peer.enable (true);
    ScreenRig rig;

    rig.chooseClockSource (kLinkId);
    std::this_thread::sleep_for (std::chrono::milliseconds (2000));
    rig.tick();
    expectLinkLamp (rig, false);
    EXPECT_EQ (rig.child<SyncIndicator> ("syncIndicator").getTooltip(), "Link: alone");
}
