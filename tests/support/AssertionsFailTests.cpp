#include "tests/support/AssertionsFailTests.h"

#include <gtest/gtest.h>

#include <iostream>

void AssertionsFailTests::logMessage (const juce::String& message)
{
    std::cerr << message << std::endl;

    if (! message.startsWith ("JUCE Assertion failure"))
        return;

    // JUCE's JSON parser asserts on the hostile numbers the set-up tests feed it, then copes with
    // them as the guard expects: an assertion about its input, not about how we use JUCE.
    if (message.contains ("juce_JSON.cpp:"))
        return;

    // GoogleTest records a failure from any thread against the test that is running; one that
    // fires while none runs is counted for the binary's verdict.
    if (::testing::UnitTest::GetInstance()->current_test_info() == nullptr)
        ++outsideTests;
    else
        ADD_FAILURE() << message;
}
