/*
 * Joins the voice list to the session: voice, routing and scale calls go on to the engine, the
 * output list comes from the session itself, and boxes, panels and file choosing go through the
 * screen's dialogs. The voice calls take references and pass their addresses on, so the engine
 * gets a real voice from here. The one call that finishes later is the Scala import, whose chooser
 * is kept in a member until the next import replaces it.
 */
#include "ui/main/SessionVoiceHost.h"

#include "platform/DocumentsFolder.h"
#include "session/Session.h"
#include "setup/ScalaImport.h"

int SessionVoiceHost::getNumVoices() const { return session.getEngine().getNumVoices(); }

VoiceParameters* SessionVoiceHost::getVoice (int index) { return session.getEngine().getVoice (index); }

void SessionVoiceHost::addVoice() { session.getEngine().addVoice(); }

void SessionVoiceHost::removeVoice (int index) { session.getEngine().removeVoice (index); }

juce::Array<juce::MidiDeviceInfo> SessionVoiceHost::getOutputDevices() const { return session.getOutputDevices(); }

void SessionVoiceHost::setVoiceDevice (VoiceParameters& voice, const juce::String& identifier, const juce::String& name)
{
    session.getEngine().setVoiceDevice (&voice, identifier, name);
}

DeviceRouting::Decision SessionVoiceHost::refreshVoiceDevice (VoiceParameters& voice)
{
    return session.getEngine().refreshVoiceDevice (&voice);
}

void SessionVoiceHost::voiceTimingEdited() { session.getEngine().voiceTimingEdited(); }

std::vector<PlayedLoop> SessionVoiceHost::getLoopHistory (const VoiceParameters& voice) const
{
    return session.getEngine().getLoopHistory (&voice);
}

bool SessionVoiceHost::restoreLoop (VoiceParameters& voice, const PlayedLoop& loop)
{
    return session.getEngine().restoreLoop (&voice, loop);
}

void SessionVoiceHost::setCcLaneEnabled (VoiceParameters& voice, int lane, bool on)
{
    session.getEngine().setCcLaneEnabled (&voice, lane, on);
}

void SessionVoiceHost::setVoiceProgram (VoiceParameters& voice, const ProgramSetting& setting)
{
    session.getEngine().setVoiceProgram (&voice, setting);
}

const UserScales& SessionVoiceHost::getUserScales() const { return session.getEngine().getUserScales(); }

int SessionVoiceHost::addUserScale (const juce::String& name, std::uint16_t pitchClasses)
{
    // Adding, changing and renaming go straight to the scale list, while deleting goes through the
    // engine, which hands back a list of numbers with it.
    return session.getEngine().getUserScales().add (name, pitchClasses);
}

bool SessionVoiceHost::setUserScalePitchClasses (int slot, std::uint16_t pitchClasses)
{
    return session.getEngine().getUserScales().setPitchClasses (slot, pitchClasses);
}

bool SessionVoiceHost::renameUserScale (int slot, const juce::String& name)
{
    return session.getEngine().getUserScales().rename (slot, name);
}

std::vector<int> SessionVoiceHost::deleteUserScale (int slot) { return session.getEngine().deleteUserScale (slot); }

// Returns before a file has been picked; the answer comes later through `onImported`, on the
// message thread.
void SessionVoiceHost::importScalaFile (std::function<void (const ImportedScale&)> onImported)
{
    // The dialog needs a folder that exists: if Documents is not a directory, it starts in the
    // home folder.
    const auto documents = platform::getDocumentsFolder();
    const auto folder =
        documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The false asks for open mode and the empty braces offer no file name; systemDialog is left
    // out and so keeps its default, true.
    const ScreenDialogs::FileRequest request { "Import Scala Scale", folder, "*.scl", false, {} };

    // Replaces (and so closes) a Scala dialog that is still open.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, folder, request.filter);
    // The chooser must stay alive while the dialog is open, which is why it sits in a member and
    // not in a local. The callback owns `onImported` by move and captures nothing of this host.
    dialogs.chooseFile (*fileChooser, request,
                        [done = std::move (onImported)] (const juce::File& chosen)
                        {
                            // A cancelled dialog answers with an empty File, and then `onImported`
                            // is not called at all.
                            if (chosen == juce::File())
                                return;

                            const auto result = ScalaImport::read (chosen);
                            // A file that was read but not accepted is reported too, so the
                            // receiver must look at the accepted flag before it uses the pitch
                            // classes.
                            done ({ result.accepted, result.description, result.pitchClasses, result.getText() });
                        });
}

void SessionVoiceHost::showMessage (bool isWarning, const juce::String& title, const juce::String& text)
{
    dialogs.showMessageBox (isWarning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon,
                            title, text);
}

void SessionVoiceHost::showPanel (std::unique_ptr<juce::Component> panel, juce::Rectangle<int> target)
{
    // The screen's bounds are read at each call, so the box is fitted to where the window is now,
    // even after a move or resize.
    dialogs.showPanel (std::move (panel), target, screen.getScreenBounds());
}
