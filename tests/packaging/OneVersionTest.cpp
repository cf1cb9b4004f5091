// The project version is the one version: what the program says it is and what the update check
// compares against. The installed metadata and the package are checked against the same version
// by tests/packaging/install_test.sh and check_package.sh.
#include "app/VorrinMIDIApplication.h"
#include "update/VersionChecker.h"

#include <gtest/gtest.h>

TEST (OneVersion, ProgramAndUpdateCheckRunAsTheProjectVersion)
{
    EXPECT_EQ (VersionChecker::getApplicationVersion(), ZENDREL_PROJECT_VERSION);

    // An application object may only exist where the start-up macro could make one; stand in for
    // it while the object lives, so that JUCE's bookkeeping stays as in the real program.
    const auto previous = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    {
        VorrinMIDIApplication application;
        EXPECT_EQ (application.getApplicationVersion(), ZENDREL_PROJECT_VERSION);
    }
    juce::JUCEApplicationBase::createInstance = previous;
}
