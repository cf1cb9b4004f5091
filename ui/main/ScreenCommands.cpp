#include "ui/main/ScreenCommands.h"

#include "capture/CaptureMidiFile.h"
#include "midi/DeviceRouting.h"
#include "platform/DocumentsFolder.h"
#include "setup/ConfigurationFile.h"

namespace
{
/** "Not connected: Synth A (voices 1 and 3), Synth B (voice 2)." for the voices whose device the
    system does not list, by their position in the list; empty when every kept device is there. */
juce::String awayDevicesLine (Session& session)
{
    auto& engine = session.getEngine();
    const auto listed = session.getOutputDevices();
    juce::StringArray devices;
    std::vector<juce::StringArray> voicesOf;

    for (int i = 0; i < engine.getNumVoices(); ++i)
    {
        const auto* voice = engine.getVoice (i);
        if (DeviceRouting::decide (voice->midiDeviceID, voice->midiDeviceName, listed).kind
            != DeviceRouting::Kind::away)
            continue;

        const auto device = voice->midiDeviceName.isNotEmpty() ? voice->midiDeviceName : voice->midiDeviceID;
        if (! devices.contains (device))
        {
            devices.add (device);
            voicesOf.emplace_back();
        }
        voicesOf[(size_t) devices.indexOf (device)].add (juce::String (i + 1));
    }

    juce::StringArray parts;
    for (int d = 0; d < devices.size(); ++d)
    {
        auto voices = voicesOf[(size_t) d];
        const auto last = voices.strings.getLast();
        voices.remove (voices.size() - 1);
        const auto numbers = voices.isEmpty() ? last : voices.joinIntoString (", ") + " and " + last;
        parts.add (devices[d] + (voices.isEmpty() ? " (voice " : " (voices ") + numbers + ")");
    }

    return parts.isEmpty() ? juce::String() : "Not connected: " + parts.joinIntoString (", ") + ".";
}
/** Why a capture found no note, when it is not that the transport never played: empty then. */
juce::String whyNothingWasPlayed (Session& session)
{
    auto& engine = session.getEngine();
    if (! engine.isPlaying())
        return {};

    for (int i = 0; i < engine.getNumVoices(); ++i)
        if (engine.getVoice (i)->midiDeviceID.isNotEmpty())
            return "No note has been played yet: the capture keeps the last ten minutes that were played.";

    return "No voice has a MIDI device, so nothing was played: choose a device in a voice's menu, then "
           "press Capture again.";
}
} // namespace

ScreenCommands::ScreenCommands (Session& s, ScreenDialogs& d) : session (s), dialogs (d) {}

ScreenCommands::~ScreenCommands()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The worker, the last member, goes first: it waits, however long, for the job under way.
}

void ScreenCommands::chooseFile (const juce::String& title, bool saving, ScreenDialogs::FileChosen onChosen,
                                 const juce::String& filter, const juce::String& proposedName)
{
    // A Documents folder that does not exist (as on many Linux desktops) would be offered as a file
    // name in its parent, and no folder at all starts JUCE's browser in the current one (the source
    // tree, after scripts/run.sh): the dialog then starts in the home folder.
    const auto documents = platform::getDocumentsFolder();
    const auto folder =
        documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const bool systemDialog = ! (saving && proposedName.isEmpty() && platform::nativeSaveDialogNamesItsFolder());
    const ScreenDialogs::FileRequest request { title, folder, filter, saving, proposedName, systemDialog };
    const auto start = proposedName.isEmpty() ? folder : folder.getChildFile (proposedName);

    // Replaces (and so closes) the chooser of an earlier command that is still open.
    fileChooser = std::make_unique<juce::FileChooser> (request.title, start, request.filter, request.systemDialog);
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

    if (outcome.kind != ConfigurationOutcome::Kind::loaded)
    {
        showOutcome (outcome);
        return;
    }

    if (onLoaded)
        onLoaded();

    // A set-up made on another desk loads whole, but its absent synths would stay silent unsaid.
    const auto away = awayDevicesLine (session);
    dialogs.showMessageBox (juce::MessageBoxIconType::InfoIcon, outcome.getTitle(),
                            away.isEmpty() ? outcome.getText() : outcome.getText() + "\n" + away);
}

void ScreenCommands::loadAtStart (const juce::File& file)
{
    // A mistyped name on the command line is not a file with bad JSON in it.
    if (! file.exists())
    {
        dialogs.showMessageBox (juce::MessageBoxIconType::WarningIcon, "Load Failed",
                                file.getFullPathName() + " does not exist.");
        return;
    }

    // Opened from a file manager or a script: a success needs no box unless synths are absent,
    // a failure does.
    const auto outcome = ConfigurationFile::load (session.getEngine(), file);

    if (outcome.kind != ConfigurationOutcome::Kind::loaded)
    {
        showOutcome (outcome);
        return;
    }

    if (onLoaded)
        onLoaded();

    if (const auto away = awayDevicesLine (session); away.isNotEmpty())
        dialogs.showMessageBox (juce::MessageBoxIconType::InfoIcon, outcome.getTitle(), outcome.getText() + "\n" + away);
}

void ScreenCommands::saveCapture()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (captureUnderWay)
    {
        dialogs.showMessageBox (juce::MessageBoxIconType::InfoIcon, "Capture under way",
                                "The last capture is still being saved. Press Capture again when it has finished.");
        return;
    }

    // The span is the one of the call, however long the dialog stays open; copying it out takes
    // long enough to stall the screen, so the worker does it at once.
    captureUnderWay = true;
    auto& recorder = session.getCaptureRecorder();
    worker.addJob (
        [self = juce::WeakReference<ScreenCommands> (this), &recorder]
        {
            auto snapshot = std::make_shared<const CaptureSnapshot> (recorder.takeSnapshot());
            juce::MessageManager::callAsync (
                [self, snapshot]
                {
                    if (self != nullptr)
                        self->captureTaken (snapshot);
                });
        });
}

void ScreenCommands::captureTaken (std::shared_ptr<const CaptureSnapshot> snapshot)
{
    captureUnderWay = false;

    if (! snapshot->hasNotes())
    {
        showOutcome (CaptureOutcome { CaptureOutcome::Kind::nothing, whyNothingWasPlayed (session) });
        return;
    }

    chooseFile (
        "Save Capture", true,
        [self = juce::WeakReference<ScreenCommands> (this), snapshot] (const juce::File& chosen)
        {
            if (self != nullptr)
                self->writeCapture (snapshot, chosen);
        },
        "*.mid", CaptureMidiFile::defaultFileName (juce::Time::getCurrentTime()));
}

void ScreenCommands::writeCapture (std::shared_ptr<const CaptureSnapshot> snapshot, const juce::File& chosen)
{
    if (chosen == juce::File())
        return; // cancelled: no box

    captureUnderWay = true;
    auto& pool = session.getOutputPool();
    worker.addJob (
        [self = juce::WeakReference<ScreenCommands> (this), snapshot, &pool, target = CaptureMidiFile::withMidExtension (chosen)]
        {
            // The pool looks names up under its own lock: safe from this thread.
            const auto names = [&pool] (int slot, std::uint32_t) { return pool.getOutputName (slot); };
            const auto outcome = CaptureMidiFile::save (*snapshot, names, target);
            juce::MessageManager::callAsync (
                [self, outcome]
                {
                    if (self == nullptr)
                        return;

                    self->captureUnderWay = false;
                    self->showOutcome (outcome);
                });
        });
}
