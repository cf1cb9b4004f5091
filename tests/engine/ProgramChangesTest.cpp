// A voice's program and bank reach its synth once for each setting, before the voice's next
// note-on and never while one of its notes sounds: at a load, when its device appears, when the
// user changes them; not again at Play, at a loop, or for a second voice on the same device and
// channel. The tests read the bytes on the wire, in order.
#include "engine/ConfigurationDocument.h"
#include "tests/support/EngineRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
/** The wire as a list of lines: program and controller messages with their bytes in hex
    ("dev-a C0 05"), notes as "dev-a on 1" / "dev-a off 1" (device, channel), from `from` on. */
std::vector<std::string> wire (const EngineRig& rig, size_t from = 0)
{
    std::vector<std::string> lines;
    const auto sent = rig.devices.getSent();

    for (size_t i = from; i < sent.size(); ++i)
    {
        const auto& m = sent[i].message;
        auto line = sent[i].deviceIdentifier;

        if (m.isNoteOn())
            line << " on " << m.getChannel();
        else if (m.isNoteOff())
            line << " off " << m.getChannel();
        else
            for (int b = 0; b < m.getRawDataSize(); ++b)
                line << " " << juce::String::toHexString (m.getRawData()[b]).paddedLeft ('0', 2).toUpperCase();

        lines.push_back (line.toStdString());
    }

    return lines;
}

/** The lines of wire() that are no notes. */
std::vector<std::string> programLines (const EngineRig& rig, size_t from = 0)
{
    std::vector<std::string> lines;
    for (const auto& line : wire (rig, from))
        if (line.find (" on ") == std::string::npos && line.find (" off ") == std::string::npos)
            lines.push_back (line);
    return lines;
}

struct VoiceInFile
{
    const char* device;
    int channel;
    ProgramSetting setting;
};

/** A document of these voices, each always sounding (lock 1, every gate open), at 1/8: a step
    every 250 ms at 120 BPM, the first at the start. */
juce::var documentOf (const std::vector<VoiceInFile>& voices)
{
    EngineSetUp setUp;
    for (const auto& v : voices)
    {
        auto& voice = setUp.voices.emplace_back();
        voice.midiDeviceID = v.device;
        voice.midiChannel = v.channel;
        voice.lock = 1.0f;
        voice.program.set (v.setting);
    }
    return ConfigurationDocument::toDocument (setUp);
}

constexpr int kNone = ProgramSetting::kNone;
} // namespace

TEST (ProgramChanges, ALoadSendsEachDevicesAndChannelsSettingOnceBankFirst)
{
    struct Case
    {
        const char* what;
        std::vector<VoiceInFile> voices;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "program and both banks",
          { { "dev-a", 1, { 4, 1, 2 } } },
          { "dev-a B0 00 01", "dev-a B0 20 02", "dev-a C0 04" } },
        { "each bank only when set",
          { { "dev-a", 1, { 127, kNone, 9 } }, { "dev-b", 3, { 0, 5, kNone } } },
          { "dev-a B0 20 09", "dev-a C0 7F", "dev-b B2 00 05", "dev-b C2 00" } },
        { "a bank without a program selects nothing, a voice without a device nothing",
          { { "dev-a", 1, { kNone, 3, 3 } }, { "", 1, { 8, kNone, kNone } }, { "dev-a", 2, {} } },
          {} },
        { "two voices, one device and channel, the same setting: sent once",
          { { "dev-a", 1, { 10, 0, kNone } }, { "dev-a", 1, { 10, 0, kNone } } },
          { "dev-a B0 00 00", "dev-a C0 0A" } },
        { "different settings there: the lowest voice with a program wins",
          { { "dev-a", 1, { kNone, kNone, kNone } }, { "dev-a", 1, { 20, kNone, kNone } },
            { "dev-a", 1, { 30, 1, kNone } } },
          { "dev-a C0 14" } },
        { "the same device on another channel is another synth",
          { { "dev-a", 1, { 10, kNone, kNone } }, { "dev-a", 2, { 10, kNone, kNone } } },
          { "dev-a C0 0A", "dev-a C1 0A" } },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->setState (documentOf (c.voices));
        EXPECT_EQ (programLines (rig), c.expected) << c.what;

        // Play, loop and play again: nothing is sent again.
        const auto afterLoad = rig.devices.getSent().size();
        rig.engine->start();
        rig.playFor (5000); // 20 steps: loops of 16 wrap
        rig.engine->stop();
        rig.engine->start();
        rig.playFor (1000);
        rig.engine->stop();
        EXPECT_EQ (programLines (rig, afterLoad), std::vector<std::string> {}) << c.what;
        EXPECT_FALSE (rig.noteOns().empty()) << c.what << ": nothing played";
    }
}

TEST (ProgramChanges, LoadingTheSameSetUpAgainSendsItAgain)
{
    EngineRig rig;
    const auto document = documentOf ({ { "dev-a", 1, { 4, kNone, kNone } } });
    rig.engine->setState (document);
    rig.engine->setState (document);
    EXPECT_EQ (programLines (rig), (std::vector<std::string> { "dev-a C0 04", "dev-a C0 04" }));
}

TEST (ProgramChanges, ADeviceThatAppearsOrReturnsGetsItsVoicesProgramBeforeTheirNextNote)
{
    struct Case
    {
        const char* what;
        bool playing;
        std::function<void (EngineRig&)> appear;
        std::vector<std::string> expected; // from the moment the device is listed
    };
    const Case cases[] = {
        { "appears while stopped: at once",
          false,
          [] (EngineRig& r)
          {
              r.devices.addOutput ("dev-c", "Device C");
              r.refreshDevices();
          },
          { "dev-c B0 00 02", "dev-c C0 03" } },
        { "appears while playing: at the voice's next step, before its note",
          true,
          [] (EngineRig& r)
          {
              r.devices.addOutput ("dev-c", "Device C");
              r.refreshDevices();
          },
          { "dev-c B0 00 02", "dev-c C0 03", "dev-c on 1", "dev-c off 1", "dev-c on 1" } },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->setState (documentOf ({ { "dev-c", 1, { 3, 2, kNone } } }));
        EXPECT_EQ (programLines (rig), std::vector<std::string> {}) << c.what << ": the device is not there yet";

        if (c.playing)
        {
            rig.engine->start();
            rig.playFor (300);
        }

        const auto before = rig.devices.getSent().size();
        rig.clock.advanceMs (30); // between two steps
        c.appear (rig);
        if (c.playing)
            rig.playFor (510); // two steps
        EXPECT_EQ (wire (rig, before), c.expected) << c.what;
    }
}

TEST (ProgramChanges, AReturningDeviceIsSilencedThenGetsTheProgramAgainThenTheNote)
{
    EngineRig rig;
    rig.engine->setState (documentOf ({ { "dev-a", 1, { 3, kNone, kNone } } }));
    rig.engine->start();
    rig.playFor (300);

    rig.devices.removeOutput ("dev-a");
    rig.refreshDevices();
    rig.playFor (300); // the voice plays to nothing meanwhile
    const auto before = rig.devices.getSent().size();
    rig.devices.addOutput ("dev-a", "Device A");
    rig.refreshDevices();
    rig.playFor (260);

    const auto lines = wire (rig, before);
    ASSERT_EQ (lines.size(), 16u + 2u);
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ (lines[(size_t) channel], "dev-a B" + std::string (1, "0123456789ABCDEF"[channel]) + " 7B 00");
    EXPECT_EQ (lines[16], "dev-a C0 03");
    EXPECT_EQ (lines[17], "dev-a on 1");
}

TEST (ProgramChanges, AChangeWhilePlayingGoesBetweenTheVoicesNoteOffAndItsNextNoteOn)
{
    struct Case
    {
        const char* what;
        ProgramSetting setting;
        std::vector<std::string> expected; // from the change on, for two steps
    };
    const Case cases[] = {
        { "program", { 6, kNone, kNone }, { "dev-a off 1", "dev-a C0 06", "dev-a on 1", "dev-a off 1", "dev-a on 1" } },
        { "bank only changed: bank and program again",
          { 5, 1, 0 },
          { "dev-a off 1", "dev-a B0 00 01", "dev-a B0 20 00", "dev-a C0 05", "dev-a on 1", "dev-a off 1",
            "dev-a on 1" } },
        { "the same setting chosen again: sent again", { 5, kNone, kNone },
          { "dev-a off 1", "dev-a C0 05", "dev-a on 1", "dev-a off 1", "dev-a on 1" } },
        { "no program: nothing", {}, { "dev-a off 1", "dev-a on 1", "dev-a off 1", "dev-a on 1" } },
    };

    for (const auto& c : cases)
    {
        EngineRig rig;
        rig.engine->setState (documentOf ({ { "dev-a", 1, { 5, kNone, kNone } } }));
        rig.engine->start();
        rig.playFor (330); // mid-note
        const auto before = rig.devices.getSent().size();

        rig.engine->setVoiceProgram (rig.engine->getVoice (0), c.setting);
        EXPECT_EQ (rig.devices.getSent().size(), before) << c.what << ": sent while the note sounds";

        rig.playFor (500);
        EXPECT_EQ (wire (rig, before), c.expected) << c.what;

        // Stamped with the step's own time: the note-off's and the note-on's.
        const auto sent = rig.devices.getSent();
        for (size_t i = before; i + 1 < sent.size(); ++i)
        {
            if (sent[i].message.isProgramChange())
            {
                EXPECT_DOUBLE_EQ (sent[i].message.getTimeStamp(), sent[i + 1].message.getTimeStamp()) << c.what;
            }
        }
    }
}

TEST (ProgramChanges, AChangeWhileStoppedGoesAtOnce)
{
    EngineRig rig;
    rig.makeSteady (0, "dev-b", 4);
    rig.engine->setVoiceProgram (rig.engine->getVoice (0), { 200, -7, 64 }); // limited
    EXPECT_EQ (programLines (rig), (std::vector<std::string> { "dev-b B3 20 40", "dev-b C3 7F" }));
    EXPECT_EQ (rig.engine->getVoice (0)->program.get(), (ProgramSetting { 127, kNone, 64 }));

    // A voice given a device later takes its program there at once.
    rig.engine->addVoice();
    rig.engine->setVoiceProgram (rig.engine->getVoice (1), { 1, kNone, kNone });
    const auto before = rig.devices.getSent().size();
    rig.engine->setVoiceDevice (rig.engine->getVoice (1), "dev-a", "Device A");
    EXPECT_EQ (programLines (rig, before), (std::vector<std::string> { "dev-a C1 01" }));
}

TEST (ProgramChanges, VoicesSharingADeviceAndChannelWhilePlaying)
{
    // Voice 1 and 2 on dev-a channel 1, voice 3 on channel 2; all step together.
    EngineRig rig;
    rig.engine->setState (documentOf ({ { "dev-a", 1, { 7, kNone, kNone } },
                                        { "dev-a", 1, { 7, kNone, kNone } },
                                        { "dev-a", 2, { 7, kNone, kNone } } }));
    EXPECT_EQ (programLines (rig), (std::vector<std::string> { "dev-a C0 07", "dev-a C1 07" }));
    rig.engine->start();
    rig.playFor (330);

    struct Step
    {
        const char* what;
        int voice;
        ProgramSetting setting;
        std::vector<std::string> expected; // the non-note lines in the next two steps
    };
    const Step steps[] = {
        { "the second voice's own change: the first still wins", 1, { 9, kNone, kNone }, {} },
        { "the first voice's change goes at its step", 0, { 8, kNone, kNone }, { "dev-a C0 08" } },
        { "the first lets go: the second is listened to", 0, {}, { "dev-a C0 09" } },
        { "the third on its own channel", 2, { 9, kNone, kNone }, { "dev-a C1 09" } },
    };

    for (const auto& s : steps)
    {
        const auto before = rig.devices.getSent().size();
        rig.engine->setVoiceProgram (rig.engine->getVoice (s.voice), s.setting);
        rig.playFor (500);
        EXPECT_EQ (programLines (rig, before), s.expected) << s.what;
    }

    // Every program change went while its voice had no note sounding: after the voice's note-off
    // (the first on its channel at that step) and before its note-on.
    const auto lines = wire (rig);
    for (size_t i = 2; i < lines.size(); ++i)
    {
        if (lines[i].find (" C0 ") != std::string::npos)
        {
            EXPECT_EQ (lines[i - 1], "dev-a off 1") << "line " << i;
        }
    }
}

TEST (ProgramChanges, ChosenWhilePlayingAndStoppedBeforeTheStepGoesAtTheStop)
{
    EngineRig rig;
    rig.makeSteady (0, "dev-a", 1);
    rig.engine->start();
    rig.playFor (330);
    rig.engine->setVoiceProgram (rig.engine->getVoice (0), { 2, kNone, kNone });
    const auto before = rig.devices.getSent().size();
    rig.engine->stop();
    EXPECT_EQ (wire (rig, before), (std::vector<std::string> { "dev-a off 1", "dev-a C0 02" }));
}
