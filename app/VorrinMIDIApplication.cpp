/*
 * Turns the command line into either a terminal answer and an exit code, or a running main window.
 * The window is created only for an accepted request, and the set-up is opened after it exists.
 * Quitting ends the message loop, after which shutdown() takes things down in reverse order.
 */
#include "app/VorrinMIDIApplication.h"

#include "app/CommandLine.h"
#include "platform/FileSizeSignal.h"

#include <iostream>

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

    const auto request = CommandLine::parse (getCommandLineParameterArray(),
                                             juce::File::getCurrentWorkingDirectory());
    // An error wins over help: `--help --bad` prints the refusal and returns 2.
    if (request.help || request.error.isNotEmpty())
    {
        if (request.error.isNotEmpty())
            std::cerr << "zendrel: " << request.error << "\n" << CommandLine::usage();
        else
            std::cout << CommandLine::usage();

        setApplicationReturnValue (request.error.isNotEmpty() ? 2 : 0);
        quit();
        // quit() only asks the message loop to end, so without this return the window would still
        // be made.
        return;
    }

    // Set before the window is made, because its constructor reads the background colour from the
    // default look.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    mainWindow = std::make_unique<MainWindow> (getApplicationName(),
                                               MainComponent::Services::forProgram (request.virtualPorts));

    // With --play alone the file passed is the empty one.
    if (request.setUpFile != juce::File() || request.play)
        mainWindow->getMainComponent().openAtStart (request.setUpFile, request.play);
}

void VorrinMIDIApplication::shutdown()
{
    // The window goes first, while its look is still installed; after a help request there is none
    // and this does nothing.
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void VorrinMIDIApplication::anotherInstanceStarted (const juce::String&)
{
}

void VorrinMIDIApplication::systemRequestedQuit()
{
    juce::JUCEApplication::quit();
}
