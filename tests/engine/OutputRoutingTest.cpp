// Outputs open on the message thread: when a voice is routed, when a set-up is loaded and at the
// refreshes of the device list. A step never opens a device; a note for an output that is not
// open goes nowhere.
#include "tests/support/EngineRig.h"
#include "tests/support/NoteLedger.h"

#include <gtest/gtest.h>

namespace
{
int noteOnsTo (const EngineRig& rig, const juce::String& device)
{
    int count = 0;
    for (const auto& s : rig.noteOns())
        count += s.deviceIdentifier == device ? 1 : 0;
    return count;
}

juce::var documentWithVoiceOn (const juce::String& device)
{
    auto* voice = new juce::DynamicObject();
    voice->setProperty ("midiDeviceID", device);
    voice->setProperty ("midiDeviceName", "Device B");
    voice->setProperty ("active", true);
    voice->setProperty ("lock", 1.0);

    auto* document = new juce::DynamicObject();
    document->setProperty ("voices", juce::Array<juce::var> { juce::var (voice) });
    return juce::var (document);
}
} // namespace

TEST (OutputRouting, RoutingAndLoadingOpenTheDevicesBeforeAnyStep)
{
    struct Case
    {
        const char* what;
        std::function<void (EngineRig&)> route;
    };
    const Case cases[] = {
        { "routed", [] (EngineRig& r) { r.makeSteady (0, "dev-b"); } },
        { "loaded", [] (EngineRig& r) { r.engine->setState (documentWithVoiceOn ("dev-b")); } },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        c.route (rig);
        EXPECT_TRUE (rig.pool->isDeviceOpen ("dev-b")) << c.what;
        EXPECT_EQ (rig.devices.getOpenCount ("dev-b"), 1) << c.what;

        rig.engine->start();
        rig.playFor (600);
        EXPECT_EQ (noteOnsTo (rig, "dev-b"), 3) << c.what;
        EXPECT_EQ (rig.devices.getOpenCount ("dev-b"), 1) << c.what;
    }
}

TEST (OutputRouting, StepsNeverOpenADeviceAndTheNextRefreshDoes)
{
    // Routed to a device that is not there yet, and to one that refuses to open: silent, and no
    // step tries to open either; the refresh that finds them usable opens them, and they play.
    EngineRig rig;
    rig.engine->addVoice();
    rig.devices.setOpenFails ("dev-b", true);
    rig.makeSteady (0, "late", 1);
    rig.makeSteady (1, "dev-b", 2);
    rig.engine->start();
    rig.playFor (600);

    rig.devices.addOutput ("late", "Late");
    rig.devices.setOpenFails ("dev-b", false);
    rig.playFor (600);
    EXPECT_TRUE (rig.noteOns().empty());
    EXPECT_EQ (rig.devices.getOpenCount ("late"), 0);
    EXPECT_EQ (rig.devices.getOpenCount ("dev-b"), 0);

    rig.refreshDevices();
    rig.playFor (600);
    EXPECT_EQ (rig.devices.getOpenCount ("late"), 1);
    EXPECT_EQ (rig.devices.getOpenCount ("dev-b"), 1);
    EXPECT_GE (noteOnsTo (rig, "late"), 2);
    EXPECT_GE (noteOnsTo (rig, "dev-b"), 2);

    rig.engine->stop();
    EXPECT_TRUE (NoteLedger (rig.devices.getSent()).getHungNotes().empty());
}

TEST (OutputRouting, SetUpsNamingAbsentDevicesLeaveTheTableToDevicesThatAreThere)
{
    // Five set-ups of sixteen voices, each voice on a device this machine does not have: more
    // identifiers than the pool has slots. A device that is there still opens and plays.
    EngineRig rig;
    for (int file = 0; file < 5; ++file)
    {
        juce::Array<juce::var> voices;
        for (int v = 0; v < kMaxVoices; ++v)
        {
            auto* voice = new juce::DynamicObject();
            voice->setProperty ("midiDeviceID", "absent-" + juce::String (file) + "-" + juce::String (v));
            voice->setProperty ("midiDeviceName", "Absent");
            voice->setProperty ("active", true);
            voices.add (juce::var (voice));
        }
        auto* document = new juce::DynamicObject();
        document->setProperty ("voices", voices);
        rig.engine->setState (juce::var (document));
        rig.refreshDevices();
    }

    rig.makeSteady (0, "dev-b");
    EXPECT_TRUE (rig.pool->isDeviceOpen ("dev-b"));
    rig.engine->start();
    rig.playFor (600);
    EXPECT_EQ (noteOnsTo (rig, "dev-b"), 3);
    rig.engine->stop();
}
