#include "engine/VoiceParameters.h"

#include "engine/StepGenerator.h"

#include <algorithm>

VoiceParameters::VoiceParameters()
    : sequence ((size_t) kPatternSteps, Relaxed<int> (60)),
      gatePattern ((size_t) kPatternSteps, Relaxed<bool> (true))
{
}

void VoiceParameters::regenerate (RandomSource& random)
{
    for (size_t i = 0; i < sequence.size() && i < gatePattern.size(); ++i)
    {
        sequence[i] = generateNote (scale, rootNote, octaveMin, octaveMax, random);
        gatePattern[i] = gateProbability.load() >= drawUnit (random);
    }
}

void VoiceParameters::evolveStep (int step, RandomSource& random)
{
    if (step < 0 || step >= (int) sequence.size())
        return;

    const auto index = (size_t) step;

    if (drawUnit (random) > lock.load())
    {
        sequence[index] = generateNote (scale, rootNote, octaveMin, octaveMax, random);
        const bool gate = gateProbability.load() >= drawUnit (random);

        if (index < gatePattern.size())
            gatePattern[index] = gate;

        return;
    }

    const float mutationAmount = mutation;

    if (mutationAmount > 0.0f && mutationAmount > drawUnit (random))
    {
        const int nudge = std::uniform_int_distribution<int> (-2, 2) (random);
        sequence[index] = std::clamp (sequence[index].load() + nudge, 0, 127);
    }
}
