/*
 * Works the CC lane panel of one voice row through its own widgets and checks what arrives in the
 * voice's lanes. The fixture opens the panel by clicking the row's CC button, and the host keeps
 * the shown panel for the tests to fetch. Widgets are set with synchronous notifications, so the
 * lane and the button's text can be checked on the very next line.
 */
#include "tests/support/EngineRig.h"
#include "tests/support/EngineVoiceHost.h"
#include "tests/ui/voices/VoiceRowParts.h"
#include "ui/voices/CcLanePanel.h"

#include <gtest/gtest.h>

using Part = VoiceRowParts::Child;

/** A row of voice 0 with its lane panel opened through the CC button. */
class CcLanePanelTest : public ::testing::Test
{
protected:
    CcLanePanelTest()
    {
        row.setBounds (0, 0, 1648, 150);
        // triggerClick() only posts the click as a message; without the dispatch loop below, it
        // would not be delivered and no panel would be open yet.
        VoiceRowParts (row).get<juce::Button> (Part::cc).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    VoiceParameters& voice() { return *rig.engine->getVoice (0); }
    CcLanePanel& panel()
    {
        auto* p = dynamic_cast<CcLanePanel*> (host.shownPanel.get());
        if (p == nullptr)
            throw std::runtime_error ("no lane panel is shown");
        return *p;
    }
    juce::String buttonText() { return VoiceRowParts (row).get<juce::Button> (Part::cc).getButtonText(); }

    // Order matters: the host is built on the rig, and the row on both; destruction runs the other
    // way round.
    EngineRig rig;
    EngineVoiceHost host { *rig.engine, *rig.pool };
    VoiceRowComponent row { 0, voice(), host };
};

TEST_F (CcLanePanelTest, TurningALaneOnDrawsItsValuesFromItsRangeAndTheButtonSaysSo)
{
    EXPECT_EQ (buttonText(), "CC");
    // The range is narrowed before the lane goes on, since the values drawn at that moment must
    // lie within 40 ... 60.
    panel().getMinSlider (1).setValue (40, juce::sendNotificationSync);
    panel().getMaxSlider (1).setValue (60, juce::sendNotificationSync);
    panel().getOnButton (1).setToggleState (true, juce::sendNotificationSync);

    const auto& lane = voice().ccLanes[1];
    EXPECT_TRUE (lane.enabled.load());
    EXPECT_FALSE (voice().ccLanes[0].enabled.load());
    for (const auto& v : lane.values)
    {
        EXPECT_GE (v.load(), 40);
        EXPECT_LE (v.load(), 60);
    }
    EXPECT_EQ (buttonText(), "CC " + juce::String (CcLane::kDefaultController));

    panel().getOnButton (1).setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (lane.enabled.load());
    EXPECT_EQ (buttonText(), "CC");
}

TEST_F (CcLanePanelTest, TheControllerStepsOverBankSelectAndTheParameterNumbers)
{
    panel().getOnButton (0).setToggleState (true, juce::sendNotificationSync);
    auto& slider = panel().getControllerSlider (0);

    struct Step { int from, to, lands; };
    // Landing on a skipped number carries on in the direction of travel, so each gap is tried from
    // below and above: 97 to 98 lands on 102, and 102 to 101 on 97. The last two pairs are the
    // ends of the range, where nothing is skipped.
    for (const auto& s : { Step { 31, 32, 33 }, Step { 33, 32, 31 }, Step { 5, 6, 7 }, Step { 37, 38, 39 },
                           Step { 97, 98, 102 }, Step { 102, 101, 97 }, Step { 2, 1, 1 }, Step { 118, 119, 119 } })
    {
        slider.setValue (s.from, juce::sendNotificationSync);
        slider.setValue (s.to, juce::sendNotificationSync);
        EXPECT_EQ (voice().ccLanes[0].controller.load(), s.lands) << s.from << " -> " << s.to;
        EXPECT_EQ ((int) slider.getValue(), s.lands);
    }
}

TEST_F (CcLanePanelTest, ALaneMayTakeALockOfItsOwn)
{
    auto& lane = voice().ccLanes[0];
    panel().getOnButton (0).setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (lane.followsVoiceLock.load());
    EXPECT_FALSE (panel().getLockSlider (0).isEnabled());

    panel().getOwnLockButton (0).setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (lane.followsVoiceLock.load());
    EXPECT_TRUE (panel().getLockSlider (0).isEnabled());
    panel().getLockSlider (0).setValue (0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (lane.lock.load(), 0.8f);
    // The argument stands for the voice's lock: a lane with its own lock ignores the 0.1 and gives
    // 0.8.
    EXPECT_FLOAT_EQ (lane.effectiveLock (0.1f), 0.8f);
}
