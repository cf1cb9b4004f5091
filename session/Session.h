#pragma once

#include "base/Clock.h"
#include "capture/CaptureRecorder.h"
#include "engine/SequencerEngine.h"
#include "midi/MIDIOutputPool.h"
#include "midi/MidiDevices.h"
#include "midi/MidiInputPool.h"
#include "midi/OwnMidiPorts.h"
#include "session/ClockHealth.h"
#include "session/ClockTrace.h"
#include "session/MidiLearn.h"
#include "session/SyncLampState.h"
#include "sync/ClockOutputSetting.h"
#include "sync/ClockSource.h"
#include "sync/ClockTracker.h"
#include "sync/LinkSession.h"
#include "sync/MIDIClockSync.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** The running system, with no screen: the capture recorder, the MIDI output pool, the MIDI clock
    follower with the input it follows, and the sequencer engine, wired the way the program plays.
    It lists the devices again when its owner asks (refreshDevices; it has no timer of its own), and
    follows either the engine's own clock or the MIDI clock of one input.

    Members, built in this order and destroyed in the reverse one:
      1. capture     The pool reports every message it sends to the recorder, the engine every start,
                     stop and tempo, until they are gone; so it is built first and goes last. (A
                     recorder declared after the pool was once freed before the pool's last
                     silencing, which then wrote into it.)
      2. outputPool  Refreshed at once, before the engine exists. It outlives the engine, whose end
                     stops the transport and so ends every voice's note through the pool; the pool's
                     own end then sends note-off for whatever still sounds and all-notes-off on every
                     open output, and closes them.
      3. clockSync   The follower. The engine's timer thread asks it whether clock still arrives, so
                     it outlives the engine. Beside it clockTracker, fed every message of the
                     followed clock before the follower acts on it; the engine's clock-tick
                     handling asks it for predictions, so it outlives the engine too.
      4. link        The Link session (the network's tempo and beat timeline): the engine's timer
                     thread reads it, so it outlives the engine; its callbacks, which wake the
                     engine, are cut off in the session's destructor, before the engine goes.
      5. engine      Plays through the pool, follows clockSync; its end stops its timer thread before
                     the follower, the pool and the recorder go.
      6. midiLearn   The bindings of controls to MIDI controllers, a listener of the inputs that
                     moves the engine's controls: after the engine, which keeps asking it for the
                     set-up's bindings, and before the inputs that deliver to it.
      7. inputPool   Opens each input once and hands its messages, on the MIDI input thread, to
                     its listeners: clockSync (following the slot of the input chosen as clock
                     source), the engine's transpose keyboard (the Keys input's slot) and
                     midiLearn (every slot). The listeners call the engine: it goes first,
                     closing every input, so nothing
                     calls in while the rest is taken down.

    The screen asks the session every question about the clock (its source, the lamp, the followed
    clock's health, tempo, sync offset, smoothing, Link, the clock outputs): each is a one-line
    delegation to the part that knows, so that no screen needs to know the parts.

    Threads: the message thread builds and destroys the session and calls its operations; those
    marked "message thread" assert it. The follower's callbacks run on the MIDI input thread: they
    call the engine directly (its operations are safe there), then onTransportChange. The Link
    session's callback runs on Link's threads: it wakes the engine (sessionChanged), then calls
    onTransportChange. The parts say themselves which of their operations other threads may call.
*/
class Session final
{
public:
    /** What touches the world. Every reference must outlive the session. */
    struct Services
    {
        MidiDevices& midiDevices;
        const Clock& clock; // the engine's, the follower's and the recorder's time
        SequencerEngine::TimerMode timerMode;
        std::uint32_t seed; // the engine's random source
        bool virtualPorts = false; // make the program's own ports (OwnMidiPorts) where possible
    };

    /** What became of a request to follow an input's clock. */
    enum class Following
    {
        opened, // now open, started and followed; the engine follows MIDI clock
        kept, // it was being followed already: left open, with its timing window
        notListed, // the system no longer lists it: nothing changed
        failed // it could not be opened: the input followed until now is closed, and the engine
               // keeps its clock source (it declares the clock lost after the follower's time-out)
    };

    explicit Session (const Services& services);
    ~Session();

    /** Lists the MIDI outputs and inputs again: the pool reopens returning outputs, every voice is
        routed anew by the new list (DeviceRouting), and when the followed input has left the list
        the session falls back to the internal clock. Message thread. */
    void refreshDevices();

    /** The MIDI inputs as listed at construction or at the last refreshDevices. Message thread. */
    const juce::Array<juce::MidiDeviceInfo>& getClockInputs() const;
    /** Whether that list holds the input with this identifier. Message thread. */
    bool isClockInputListed (const juce::String& identifier) const;

    /** Opens the input with this identifier, with the follower as its callback, and follows its
        clock. Message thread. */
    Following followInput (const juce::String& identifier);

    /** Closes the followed input (if any), switches the engine to its own clock (which also clears
        "clock lost" and drops queued events) and puts the follower back to idle. Message thread. */
    void useInternalClock();

    /** Closes the followed input (if any), joins the Link session and plays on its tempo and beat
        timeline (the engine's clock source Link). Leaving it (another source, or the session's
        end) leaves the Link session. Message thread. */
    void followLink();

    /** The Link session, for its peers and tempo (any thread). */
    const LinkSession& getLinkSession() const noexcept { return link; }

    /** The identifier of the input being followed; empty while none is open. Message thread. */
    const juce::String& getFollowedInputId() const;

    // The transpose keyboard ----------------------------------------------------------------

    /** The Keys settings (KeyTranspose's). Message thread. */
    KeysSettings getKeys() const { return engine.getKeyTranspose().getSettings(); }
    /** Applies them at once and listens to their input (none for "Off"); an absent input is
        opened when it is listed. Message thread. */
    void setKeys (const KeysSettings& settings);
    /** Listens to the input the engine's Keys settings name now (after a load). Message thread. */
    void applyKeysInput();
    /** Whether the Keys input is open and delivering. Message thread. */
    bool isKeysInputOpen() const { return inputPool.isOpen (keysSlot); }

    /** The input pool (for listeners of their own: learned controls). Message thread. */
    MidiInputPool& getInputPool() noexcept { return inputPool; }

    // The clock, as the screen asks about it ------------------------------------------------------

    /** The engine's clock source; it stays MidiClock after a clock loss. Any thread. */
    ClockSource getClockSource() const noexcept { return engine.getClockSource(); }

    /** The followed clock's health beside our own send lateness: one reading. Message thread. */
    ClockHealth getClockHealth() const;
    /** The last ClockTrace::kSpanMs of the followed clock's pulses and our notes (ClockTrace).
        Message thread. */
    ClockTrace getClockTrace() const;
    /** Changes whenever a pulse or a note-on is traced, so that a screen draws anew only then.
        Any thread, no lock. */
    std::uint64_t getClockTraceVersion() const noexcept
    {
        return clockTracker.getArrivalErrors().getNumRecorded() + engine.getSendLatenessTrace().getNumRecorded();
    }
    /** The lamp beside the clock-source menu for this reading of the health (its tooltip tells
        it) and the session's clock now. Message thread. */
    SyncLampState getSyncLampState (const ClockHealth& health) const;

    /** The tempo that plays (BPM): the followed clock's while it arrives, else the engine's own
        (the Link session's on Link). Any thread. */
    float getTempo() const { return engine.getTempo(); }
    /** The engine's own tempo, limited to 20..300 BPM (on Link every peer's). Any thread. */
    void setTempo (float bpm) { engine.setTempo (bpm); }

    /** Moves our notes against the followed clock or the session's beat (ms). Any thread. */
    float getSyncOffsetMs() const noexcept { return engine.getSyncOffsetMs(); }
    /** Limited to -50..+50 ms. Any thread. */
    void setSyncOffsetMs (float ms) { engine.setSyncOffsetMs (ms); }

    /** Steps under MIDI clock at the tracker's fitted times (SequencerEngine::setSmoothing). Any thread. */
    bool isSmoothing() const noexcept { return engine.isSmoothing(); }
    void setSmoothing (bool on) noexcept { engine.setSmoothing (on); }

    /** The other peers in the Link session while Link is the clock source, else -1. Any thread. */
    int getNumLinkPeers() const { return engine.getNumSessionPeers(); }
    /** Play and Stop shared with the Link peers (saved with the set-up). Any thread. */
    bool isLinkStartStopSync() const noexcept { return engine.isLinkStartStopSync(); }
    /** Message thread. */
    void setLinkStartStopSync (bool on);

    // Clock out -----------------------------------------------------------------------------------

    /** The outputs chosen for clock, away ones too, in the order chosen. Message thread. */
    std::vector<ClockOutputSetting> getClockOutputs() const;
    /** Whether clock output `index` (of getClockOutputs) is listed and gets clock now. Message thread. */
    bool isClockOutputConnected (int index) const;
    /** Gives clock to a listed output with a send offset (-50..+50 ms), or with `enabled` false
        stops (SequencerEngine::setClockOutput). Message thread. */
    void setClockOutput (const juce::String& identifier, const juce::String& name, bool enabled, float offsetMs);
    /** Whether the outputs get clock while the transport is stopped. Message thread. */
    bool isClockWhileStopped() const;
    /** Message thread. */
    void setClockWhileStopped (bool on);

    /** The MIDI outputs as the pool listed them at the last refreshDevices (under its lock; any
        thread). */
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() const { return outputPool.getAvailableDevices(); }

    /** Called on the MIDI input thread after the followed clock's Start, Continue or Stop has
        started or stopped the engine, and on Link's threads whenever the Link session's tempo,
        peers or transport change (a peer's Play or Stop reaches the engine through its timer
        thread, a moment later), for a screen to show it: it may only post work to the message thread. Shared by the message
        thread, which sets it before the first followInput or followLink and then leaves it, and
        those threads, which only call it; opening the input, or joining the session, orders the
        two. */
    std::function<void()> onTransportChange;

    SequencerEngine& getEngine() noexcept { return engine; }
    /** MIDI learn: the controls' bindings (the screen learns and forgets through it). */
    MidiLearn& getMidiLearn() noexcept { return midiLearn; }
    MIDIOutputPool& getOutputPool() noexcept { return outputPool; }
    /** The program's own ports (made at construction, or none). */
    const OwnMidiPorts& getOwnPorts() const noexcept { return midiDevices; }
    CaptureRecorder& getCaptureRecorder() noexcept { return capture; }
    /** The clock tracker's health may be asked from any thread. */
    const ClockTracker& getClockTracker() const noexcept { return clockTracker; }

private:
    void refreshClockInputs();
    void closeClockInput();
    void listenForKeys (int slot);
    void holdInputsForLearning();
    void releaseInputsHeldForLearning();
    void transportChanged() const;

    const Clock& clock; // the services' clock
    OwnMidiPorts midiDevices; // the system's devices, with the program's own ports

    CaptureRecorder capture;
    MIDIOutputPool outputPool;
    MIDIClockSync clockSync;
    ClockTracker clockTracker;
    LinkSession link;
    SequencerEngine engine;
    MidiLearn midiLearn { engine };

    MidiInputPool inputPool; // last: its end closes every input before the rest goes

    // Message thread only (the MIDI input thread reaches the listeners, never these).
    int clockSlot = -1; // the pool's slot of the followed input, -1 while none is followed
    int keysSlot = -1; // the pool's slot of the Keys input, -1 while "Off"
    // The slots held open for MIDI learn (holdInputsForLearning): the pool keeps a held input's
    // slot while it is unplugged and reopens it when it returns.
    juce::Array<int> learnSlots;
    bool holdingLearnInputs = false;
    juce::Array<juce::MidiDeviceInfo> clockInputs;
    // The identifier of the followed input (empty while none is open): a list is matched
    // against it, never against positions, so that inputs coming and going before it never make
    // the session follow another device.
    juce::String followedInputId;

    JUCE_DECLARE_NON_COPYABLE (Session)
};
