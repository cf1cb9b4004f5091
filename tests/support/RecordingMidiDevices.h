#pragma once

#include "base/Clock.h"
#include "midi/MidiDevices.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

/** A fake of the MIDI device seam: device lists the test sets (and changes at any time), opens the
    test can make fail, every sent message recorded with its device and the time of the test's
    clock, and inputs the test feeds by hand. Safe to use from any thread.

    Virtual ports are made as ALSA's sequencer makes them (unless the test says the platform has
    none): the system's lists show the program's own output among the inputs and its own input
    among the outputs, under the identifiers they were made with; the output opens (and records
    what is sent) and the input opens (and is fed) by those identifiers.

    Output devices can leave the list and return, as when a cable is pulled and plugged in again.
    Only listed devices can be opened, and an output's connection goes with its device: whatever
    is sent on an output whose device has left the list since the output was opened is recorded
    as not delivered, also after the device has returned.
*/
class RecordingMidiDevices final : public MidiDevices
{
public:
    struct Sent
    {
        double timeMs;
        juce::String deviceIdentifier;
        juce::MidiMessage message;
        bool delivered = true; // false when the output's device had left the list
    };

    explicit RecordingMidiDevices (const Clock& clock);

    // What the test controls
    void setOutputs (const juce::Array<juce::MidiDeviceInfo>& devices);
    void setInputs (const juce::Array<juce::MidiDeviceInfo>& devices);
    void addOutput (const juce::String& identifier, const juce::String& name);
    /** Takes the output device off the list (nothing when it is not listed). */
    void removeOutput (const juce::String& identifier);
    void addInput (const juce::String& identifier, const juce::String& name);
    /** Takes the input device off the list (nothing when it is not listed): the inputs opened on
        it deliver nothing more, also after it has returned. */
    void removeInput (const juce::String& identifier);
    void setOpenFails (const juce::String& identifier, bool fails);
    /** Called (outside the fake's own lock) at the start of every listing and every open, on the
        caller's thread: a test can make device calls slow or hold them. */
    void setDeviceCallHook (std::function<void()> hook);
    /** Whether createVirtualOutput and createVirtualInput make ports (true unless set). */
    void setVirtualPortsSupported (bool supported);

    /** Delivers `message` to the open, started input with this identifier; false when there is none.
        Any thread: an input's stop() returns only once no delivery to it is in flight (on another
        thread), as a real input's does. */
    bool feedInput (const juce::String& identifier, const juce::MidiMessage& message);

    /** Makes room for this many sent messages, and touches it, so that recording neither
        reallocates nor takes a page fault while the benchmarks time the sender: a first write to
        each fresh page costs the sending thread 10-20 us here, far more than a device's write. */
    void reserveSent (size_t count);

    // What the test reads
    std::vector<Sent> getSent() const;
    void clearSent();
    int getOpenCount (const juce::String& identifier) const;
    /** How many outputs opened for this identifier are still alive (not yet destroyed). */
    int getLiveOutputCount (const juce::String& identifier) const;

    // MidiDevices
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    std::unique_ptr<Output> openOutput (const juce::String& identifier) override;
    std::unique_ptr<Input> openInput (const juce::String& identifier, juce::MidiInputCallback& callback) override;
    juce::MidiDeviceInfo createVirtualOutput (const juce::String& name) override;
    juce::MidiDeviceInfo createVirtualInput (const juce::String& name) override;

private:
    class FakeOutput;
    class FakeInput;

    void record (const FakeOutput& output, const juce::MidiMessage& message);
    void replaceOutputs (const juce::Array<juce::MidiDeviceInfo>& devices);
    void callHook();
    void setStarted (const FakeInput* input, bool started);
    void forget (const FakeInput* input);
    void waitForFeeds() const;

    struct FeedScope
    {
        explicit FeedScope (std::atomic<int>& count);
        ~FeedScope();
        std::atomic<int>& count;
    };
    void closed (const FakeOutput* output);

    const Clock& clock;
    mutable std::recursive_mutex mutex;
    juce::Array<juce::MidiDeviceInfo> outputs, inputs;
    std::set<juce::String> failing;
    std::map<juce::String, int> openCounts;
    std::map<const FakeOutput*, juce::String> liveOutputs;
    std::map<juce::String, int> departures; // times each output device has left the list
    std::vector<Sent> sent;
    std::function<void()> deviceCallHook;
    bool virtualPortsSupported = true;
    std::set<juce::String> virtualOutputs; // identifiers of the outputs made by createVirtualOutput
    int virtualInputsMade = 0;

    struct OpenInput
    {
        juce::String identifier;
        juce::MidiInputCallback* callback;
        bool started;
        bool connected = true; // false once its device has left the list
    };
    std::map<const FakeInput*, OpenInput> openInputs;
    std::atomic<int> feedsInFlight { 0 };
};
