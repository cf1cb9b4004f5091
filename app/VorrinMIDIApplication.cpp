#include "app/VorrinMIDIApplication.h"

#include "platform/FileSizeSignal.h"

const juce::String VorrinMIDIApplication::getApplicationName()
{
    return "Zendrel";
}

const juce::String VorrinMIDIApplication::getApplicationVersion()
{
    return ZENDREL_VERSION_STRING;
}

bool VorrinMIDIApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void VorrinMIDIApplication::initialise (const juce::String&)
{
    // Under a file-size limit a save would otherwise end the program; this way it fails and says so.
    platform::ignoreFileSizeSignal();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void VorrinMIDIApplication::shutdown()
{
    mainWindow.reset();
}

void VorrinMIDIApplication::anotherInstanceStarted (const juce::String&)
{
}

void VorrinMIDIApplication::systemRequestedQuit()
{
    juce::JUCEApplication::quit();
}
