#include "ui/main/ScreenCommands.h"

#include "capture/CaptureMidiFile.h"
#include "platform/DocumentsFolder.h"
#include "setup/ConfigurationFile.h"

ScreenCommands::ScreenCommands (Session& s, ScreenDialogs& d) : session (s), dialogs (d) {}

void ScreenCommands::chooseFile (const juce::String& title, bool saving, ScreenDialogs::FileChosen onChosen,
                                 const juce::String& filter, const juce::String& proposedName)
{
    // A Documents folder that does not exist (as on many Linux desktops) would be offered as a file
    // name in its parent: the dialog then starts where the system chooses, or in the home folder
    // when it proposes a name.
    const auto documents = platform::getDocumentsFolder();
    const ScreenDialogs::FileRequest request { title, documents.isDirectory() ? documents : juce::File(), filter,
                                               saving, proposedName };
    const auto base = request.folder != juce::File() || proposedName.isEmpty()
                          ? request.folder
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto start = proposedName.isEmpty() ? base : base.getChildFile (proposedName);

    // Replaces (and so closes) the chooser of an earlier command that is still open.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, start, request.filter);
    dialogs.chooseFile (*fileChooser, request, std::move (onChosen));
}

void ScreenCommands::saveConfiguration()
{
    chooseFile ("Save Configuration", true,
                [self = juce::WeakReference<ScreenCommands> (this)] (const juce::File& chosen)
                {
                    if (self != nullptr)
                        self->showOutcome (ConfigurationFile::save (self->session.getEngine(), chosen));
                });
}

void ScreenCommands::loadConfiguration()
{
    chooseFile ("Load Configuration", false,
                [self = juce::WeakReference<ScreenCommands> (this)] (const juce::File& chosen)
                {
                    if (self != nullptr)
                        self->loadChosenFile (chosen);
                });
}

void ScreenCommands::loadChosenFile (const juce::File& chosen)
{
    // The file functions stop the transport, apply the document and start again from a fresh
    // start when it was playing; the screen rebuilds its rows within the same message-thread call,
    // before anything can paint or use them.
    const auto outcome = ConfigurationFile::load (session.getEngine(), chosen);

    if (outcome.kind == ConfigurationOutcome::Kind::loaded && onLoaded)
        onLoaded();

    showOutcome (outcome);
}

void ScreenCommands::loadAtStart (const juce::File& file)
{
    // Opened from a file manager or a script: a success needs no box, a failure does.
    const auto outcome = ConfigurationFile::load (session.getEngine(), file);

    if (outcome.kind == ConfigurationOutcome::Kind::loaded && onLoaded)
        onLoaded();
    else
        showOutcome (outcome);
}

void ScreenCommands::saveCapture()
{
    // The span is the one of the call, however long the dialog stays open.
    auto snapshot = std::make_shared<const CaptureSnapshot> (session.getCaptureRecorder().takeSnapshot());

    if (! snapshot->hasNotes())
    {
        showOutcome (CaptureOutcome { CaptureOutcome::Kind::nothing, {} });
        return;
    }

    chooseFile (
        "Save Capture", true,
        [self = juce::WeakReference<ScreenCommands> (this), snapshot] (const juce::File& chosen)
        {
            if (self == nullptr)
                return;

            auto& pool = self->session.getOutputPool();
            const auto names = [&pool] (int slot, std::uint32_t) { return pool.getOutputName (slot); };
            self->showOutcome (CaptureMidiFile::save (*snapshot, names, CaptureMidiFile::withMidExtension (chosen)));
        },
        "*.mid", CaptureMidiFile::defaultFileName (juce::Time::getCurrentTime()));
}
