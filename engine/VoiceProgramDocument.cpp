/*
 * Carries a voice's program and bank between its configuration object and a ProgramSetting, and
 * reports what a load had to change. Writing and reading go through one table of members, so both
 * use the same names. For a whole set-up, describe reads each voice, counts refused and limited
 * values and collects voices that disagree on a shared device and channel; getText puts that
 * report into words.
 */
#include "engine/VoiceProgramDocument.h"

#include "base/ExactEquality.h"
#include "engine/VoiceParameters.h"

#include <algorithm>
#include <cmath>

namespace
{
// Pairs a member's name in the object with its field, so that a further value needs only a row in
// the table below.
struct Member
{
    const char* name;
    int ProgramSetting::*field;
};

constexpr Member kMembers[] = { { "program", &ProgramSetting::program },
                                { "bankMsb", &ProgramSetting::bankMsb },
                                { "bankLsb", &ProgramSetting::bankLsb } };

/** A member's value: a whole number limited to 0..127, or none when it is no whole number. */
int readValue (const juce::var& value, ProgramLoadReport* report)
{
    // Text and booleans are no numbers here: "5" is refused, while 5.0 is taken as 5 and 5.5 is
    // refused. The finite test is needed because infinity equals its own floor.
    const bool isNumber = value.isInt() || value.isInt64() || value.isDouble();
    const double n = isNumber ? (double) value : 0.0;

    if (! isNumber || ! std::isfinite (n) || ! exactlyEqual (std::floor (n), n))
    {
        if (report != nullptr)
            ++report->refused;
        return ProgramSetting::kNone;
    }

    // Out of range is limited, not refused: 200 becomes 127, and -1 becomes 0 rather than none.
    // Only an absent or refused member gives none.
    if (n < 0.0 || n > ProgramSetting::kMaxValue)
    {
        if (report != nullptr)
            ++report->limited;
        return n < 0.0 ? 0 : ProgramSetting::kMaxValue;
    }

    return (int) n;
}

// Turns indexes into numbers from 1: 0, 2 and 4 give "Voices 1, 3 and 5". The plural is fixed, so
// it expects at least two.
juce::String voiceNumbers (const std::vector<int>& indexes)
{
    juce::String text = "Voices ";
    for (size_t i = 0; i < indexes.size(); ++i)
    {
        if (i > 0)
            text << (i + 1 == indexes.size() ? " and " : ", ");
        text << (indexes[i] + 1);
    }
    return text;
}
} // namespace

void VoiceProgramDocument::write (const ProgramSetting& setting, juce::var& voiceObject)
{
    auto* object = voiceObject.getDynamicObject();

    if (object == nullptr)
        return;

    // None is written as no member at all, which read turns back into none. A bank without a
    // program is still saved.
    for (const auto& member : kMembers)
        if (const int value = setting.*member.field; value >= 0)
            object->setProperty (member.name, value);
}

ProgramSetting VoiceProgramDocument::read (const juce::var& voiceObject, ProgramLoadReport* report)
{
    ProgramSetting setting;
    auto* object = voiceObject.getDynamicObject();

    if (object == nullptr)
        return setting;

    for (const auto& member : kMembers)
        if (object->hasProperty (member.name))
            setting.*member.field = readValue (object->getProperty (member.name), report);

    return setting;
}

ProgramLoadReport VoiceProgramDocument::describe (const juce::Array<juce::var>& voices)
{
    ProgramLoadReport report;

    struct Reading
    {
        juce::String device;
        int channel;
        ProgramSetting setting;
    };
    std::vector<Reading> readings;

    for (int i = 0; i < std::min (voices.size(), kMaxVoices); ++i)
    {
        // The device and channel as the voice itself reads them.
        VoiceParameters voice;
        voice.fromVar (voices.getReference (i));
        readings.push_back ({ voice.midiDeviceID, voice.midiChannel, read (voices.getReference (i), &report) });
    }

    // Marks voices already compared with a lower one on their device and channel, so that each
    // such group is looked at once, from its lowest voice.
    std::vector<bool> told (readings.size(), false);

    for (size_t first = 0; first < readings.size(); ++first)
    {
        const auto& a = readings[first];
        if (told[first] || a.device.isEmpty() || ! a.setting.hasProgram())
            continue;

        // The lowest voice with a program on a device and channel is the one sent there.
        std::vector<int> sharing { (int) first };
        for (size_t other = first + 1; other < readings.size(); ++other)
        {
            const auto& b = readings[other];
            if (b.device == a.device && b.channel == a.channel && b.setting.hasProgram())
            {
                // Marked even when the settings agree. If voices 1 and 2 ask for program 5 and
                // voice 3 for 9, the conflict lists 1 and 3, and voice 2 starts no second one.
                told[other] = true;
                if (b.setting != a.setting)
                    sharing.push_back ((int) other);
            }
        }

        if (sharing.size() > 1)
            report.conflicts.push_back (sharing);
    }

    return report;
}

juce::String ProgramLoadReport::getText() const
{
    // Each sentence begins with its own line break, so the text can follow another message; it
    // stays empty when there is nothing to tell.
    juce::String text;

    if (refused > 0)
        text << "\n" << refused << (refused == 1 ? " program or bank value was" : " program and bank values were")
             << " refused: each is a whole number of 0 to 127.";

    if (limited > 0)
        text << "\n" << limited << (limited == 1 ? " program or bank value was" : " program and bank values were")
             << " limited to 0 to 127.";

    for (const auto& sharing : conflicts)
        text << "\n" << voiceNumbers (sharing) << " share a device and channel with different programs: voice "
             << (sharing.front() + 1) << "'s is sent.";

    return text;
}
