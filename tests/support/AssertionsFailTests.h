#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Turns every JUCE assertion (jassert, JUCE_ASSERT_MESSAGE_THREAD, the project's thread checks)
    into a failure of the test that was running, on whichever thread it fired: outside a debugger
    JUCE would only log it, and a broken thread rule would pass unseen. The test binaries build
    with JUCE_LOG_ASSERTIONS, which routes assertions through the current logger; install this one
    for the binary's whole run. Other log messages go to stderr as before. */
class AssertionsFailTests final : public juce::Logger
{
public:
    AssertionsFailTests() { juce::Logger::setCurrentLogger (this); }
    ~AssertionsFailTests() override { juce::Logger::setCurrentLogger (nullptr); }

    /** Assertions that fired while no test was running (each one in a test fails that test). */
    int getCountOutsideTests() const noexcept { return outsideTests.load(); }

private:
    void logMessage (const juce::String& message) override;

    std::atomic<int> outsideTests { 0 };
};
