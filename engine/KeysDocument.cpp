/*
 * Turns the transpose keyboard's settings, and each voice's switch for following keys, into
 * juce::var values and back. Writing leaves out what is at its default, so reading starts from
 * defaults and overrides just the members it finds. The readers share one way of reporting: they
 * add to the caller's refused counter and never reset it, so one counter set to zero beforehand
 * can run through the settings and every voice before describeRefused words the total.
 */
#include "engine/KeysDocument.h"

#include "base/ExactEquality.h"

#include <cmath>

namespace
{
constexpr const char* kChromatic = "chromatic";
constexpr const char* kInScale = "inScale";

void count (int* refused)
{
    if (refused != nullptr)
        ++*refused;
}

/** A whole number within lo..hi from a number member; anything else keeps `fallback`. */
int readNumber (const juce::var& value, int lo, int hi, int fallback, int* refused)
{
    // Strict on type: a boolean or a string such as "5" is refused here, although juce::var would
    // convert either to a number.
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
    {
        count (refused);
        return fallback;
    }

    const double number = (double) value;

    // The finite test is needed because NaN passes both range comparisons. The range is checked
    // before the cast below, since casting a double that int cannot hold is undefined.
    if (! std::isfinite (number) || number < lo || number > hi || ! exactlyEqual (number, std::floor (number)))
    {
        count (refused);
        // Rounded down, then limited: for a centre note 60.7 gives 60, 300 gives 127 and -0.5
        // gives 0, each counted once. NaN and infinity have no nearest value and give the
        // fallback.
        return std::isfinite (number) ? (int) juce::jlimit ((double) lo, (double) hi, std::floor (number)) : fallback;
    }

    return (int) number;
}
} // namespace

juce::var KeysDocument::toVar (const KeysSettings& settings)
{
    const KeysSettings defaults;

    if (settings == defaults)
        return {};

    auto* object = new juce::DynamicObject();

    if (settings.inputId.isNotEmpty())
        object->setProperty ("inputId", settings.inputId);
    if (settings.inputName.isNotEmpty())
        object->setProperty ("inputName", settings.inputName);
    if (settings.channel != defaults.channel)
        object->setProperty ("channel", settings.channel);
    if (settings.centreNote != defaults.centreNote)
        object->setProperty ("centreNote", settings.centreNote);
    if (settings.inScale)
        object->setProperty ("mode", kInScale);
    if (settings.latch)
        object->setProperty ("latch", true);

    return juce::var (object);
}

KeysSettings KeysDocument::fromVar (const juce::var& keys, int* refused)
{
    KeysSettings settings;

    if (keys.isVoid() || keys.isUndefined())
        return settings;

    const auto* object = keys.getDynamicObject();

    if (object == nullptr)
    {
        count (refused);
        return settings;
    }

    const auto& id = object->getProperty ("inputId");
    const auto& name = object->getProperty ("inputName");

    if ((object->hasProperty ("inputId") && ! id.isString()) || (object->hasProperty ("inputName") && ! name.isString()))
        count (refused); // no half-named input: it stays "Off"
    else
    {
        // A missing member reads as a void var, whose string is empty, so an input given by just
        // one of the two still loads.
        settings.inputId = id.toString();
        settings.inputName = name.toString();
    }

    if (object->hasProperty ("channel"))
        settings.channel = readNumber (object->getProperty ("channel"), KeysSettings::kOmni, 16, settings.channel, refused);

    if (object->hasProperty ("centreNote"))
        settings.centreNote = readNumber (object->getProperty ("centreNote"), 0, 127, settings.centreNote, refused);

    if (object->hasProperty ("mode"))
    {
        const auto& mode = object->getProperty ("mode");

        // The match is case-sensitive. "chromatic" needs no assignment because it is the default;
        // an unknown mode also stays there, but is counted.
        if (mode.isString() && mode.toString() == kInScale)
            settings.inScale = true;
        else if (! (mode.isString() && mode.toString() == kChromatic))
            count (refused);
    }

    if (object->hasProperty ("latch"))
    {
        const auto& latch = object->getProperty ("latch");

        if (latch.isBool())
            settings.latch = (bool) latch;
        else
            count (refused);
    }

    return settings;
}

void KeysDocument::writeVoice (const VoiceParameters& voice, juce::var& voiceObject)
{
    if (auto* object = voiceObject.getDynamicObject(); object != nullptr && ! voice.followsKeys.load())
        object->setProperty ("followsKeys", false);
}

void KeysDocument::readVoice (VoiceParameters& voice, const juce::var& voiceObject, int* refused)
{
    const auto* object = voiceObject.getDynamicObject();

    // The voice keeps the value it came with, so a voice being reused must have the switch on
    // before this call for absent to mean on.
    if (object == nullptr || ! object->hasProperty ("followsKeys"))
        return;

    const auto& value = object->getProperty ("followsKeys");

    if (value.isBool())
        voice.followsKeys = (bool) value;
    else
        count (refused);
}

juce::String KeysDocument::describeRefused (int refused)
{
    if (refused <= 0)
        return {};

    return juce::String ("\n") + juce::String (refused) + (refused == 1 ? " keys setting was" : " keys settings were")
           + " refused or limited: the keys' channel is Omni or 1 to 16, the centre note 0 to 127, the mode"
             " \"Chromatic\" or \"In scale\", \"Latch\" and \"follows keys\" on or off.";
}
