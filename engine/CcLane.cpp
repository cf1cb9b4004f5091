/*
 * Stores a controller lane as a property tree and rebuilds it from one. The presence of "lock"
 * carries the choice between the lane's own lock and the voice's, so no separate flag is stored.
 */
#include "engine/CcLane.h"

#include "base/VarConversion.h"

juce::var CcLane::toVar() const
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("controller", controller.load());
    object->setProperty ("min", minValue.load());
    object->setProperty ("max", maxValue.load());
    if (! followsVoiceLock)
        object->setProperty ("lock", (double) lock.load());

    juce::Array<juce::var> steps;
    for (const auto& value : values)
        steps.add (value.load());
    object->setProperty ("values", steps);
    return juce::var (object);
}

bool CcLane::fromVar (const juce::var& entry)
{
    auto* object = entry.getDynamicObject();

    if (object == nullptr)
        return false;

    const auto& number = object->getProperty ("controller");
    const bool isNumber = number.isInt() || number.isInt64() || number.isDouble();

    // The last test refuses fractions: 74.5 truncates to 74, which is less than 74.5.
    if (! isNumber || ! isAllowedController ((int) number) || (double) (int) number < (double) number)
        return false;

    controller = (int) number;
    minValue = object->hasProperty ("min") ? toLimitedInt (object->getProperty ("min"), 0, 127) : 0;
    maxValue = object->hasProperty ("max") ? toLimitedInt (object->getProperty ("max"), 0, 127) : 127;
    followsVoiceLock = ! object->hasProperty ("lock");
    if (! followsVoiceLock)
        lock = toLimitedReal (object->getProperty ("lock"), 0.0f, 1.0f);

    // Read after the range, because low() and high() use the new ends: with min 100 and max 20, a
    // stored 110 becomes 100.
    const auto* steps = object->getProperty ("values").getArray();
    for (int i = 0; i < kPatternSteps; ++i)
        values[(size_t) i] = steps != nullptr && i < steps->size()
                                 ? toLimitedInt (steps->getReference (i), low(), high())
                                 : low();

    // toVar stores no enabled state, so a lane that was off comes back on if its entry is loaded.
    enabled = true;
    return true;
}
