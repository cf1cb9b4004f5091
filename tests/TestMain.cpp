#include "tests/support/AssertionsFailTests.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Components, fonts, timers and callAsync all need JUCE's GUI runtime and message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    AssertionsFailTests assertions;
    const int result = RUN_ALL_TESTS();

    // One that fired outside every test (while a suite's fixture went down, say) fails the binary.
    if (result == 0 && assertions.getCountOutsideTests() > 0)
    {
        std::cerr << assertions.getCountOutsideTests() << " JUCE assertion(s) fired outside a test" << std::endl;
        return 1;
    }
    return result;
}
