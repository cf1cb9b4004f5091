/*
 * Plays the system's MIDI devices in memory. Opening hands out small output and input objects that
 * keep a reference to the fake and report back to it, so the fake must outlive them. A message
 * sent on an output ends up in one shared list, marked by whether its device stayed listed since
 * the open; a message fed by the test travels the other way, to the callback given at the open.
 * One recursive mutex guards the shared state, while the hook and the input callbacks run without
 * it.
 */
#include "tests/support/RecordingMidiDevices.h"

#include <algorithm>
#include <thread>

class RecordingMidiDevices::FakeOutput final : public MidiDevices::Output
{
public:
    FakeOutput (RecordingMidiDevices& o, const juce::String& id, int departuresAtOpen)
        : identifier (id), connection (departuresAtOpen), owner (o)
    {
    }
    // Takes the output out of liveOutputs, which is how getLiveOutputCount notices that its owner
    // let it go.
    ~FakeOutput() override { owner.closed (this); }

    void sendMessageNow (const juce::MidiMessage& message) override { owner.record (*this, message); }

    const juce::String identifier;
    const int connection; // the device's departure count when opened: it is connected while unchanged

private:
    RecordingMidiDevices& owner;
};

class RecordingMidiDevices::FakeInput final : public MidiDevices::Input
{
public:
    explicit FakeInput (RecordingMidiDevices& o) : owner (o) {}
    ~FakeInput() override { owner.forget (this); }

    void start() override { owner.setStarted (this, true); }
    void stop() override
    {
        // The flag must fall before the wait: later feeds then find no started input, and the wait
        // covers those that had already picked the callback.
        owner.setStarted (this, false);
        owner.waitForFeeds();
    }

private:
    RecordingMidiDevices& owner;
};

namespace
{
thread_local int feedsOnThisThread = 0; // a callback that stops an input must not wait for itself
} // namespace

// Counts the delivery twice: in the shared total that stop() waits on, and per thread so that a
// callback can be recognised as running inside a delivery.
RecordingMidiDevices::FeedScope::FeedScope (std::atomic<int>& c) : count (c)
{
    ++count;
    ++feedsOnThisThread;
}

RecordingMidiDevices::FeedScope::~FeedScope()
{
    --feedsOnThisThread;
    --count;
}

void RecordingMidiDevices::waitForFeeds() const
{
    // Inside a callback the total includes the caller's own delivery, so waiting for zero would
    // never end.
    if (feedsOnThisThread > 0)
        return;

    // The total spans all inputs, so stopping one also waits for deliveries to another. The mutex
    // must not be held here, since a feed needs it to find its target and finish.
    while (feedsInFlight.load() != 0)
        std::this_thread::yield();
}

RecordingMidiDevices::RecordingMidiDevices (const Clock& c) : clock (c) {}

void RecordingMidiDevices::setOutputs (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    replaceOutputs (devices);
}

void RecordingMidiDevices::removeOutput (const juce::String& identifier)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // Works on a copy because replaceOutputs compares the new list with the old one to find what
    // left.
    auto remaining = outputs;
    remaining.removeIf ([&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });
    replaceOutputs (remaining);
}

// The caller holds the mutex. Going from {A, B} to {B} raises the departures of A by one, which
// cuts off every output opened on A before; B keeps its count and its connections. A device that
// merely returns changes no count.
void RecordingMidiDevices::replaceOutputs (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    const auto listed = [] (const juce::Array<juce::MidiDeviceInfo>& list, const juce::String& identifier)
    { return std::any_of (list.begin(), list.end(), [&] (const auto& d) { return d.identifier == identifier; }); };

    for (const auto& d : outputs)
        if (! listed (devices, d.identifier))
            ++departures[d.identifier];

    outputs = devices;
}

void RecordingMidiDevices::setInputs (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    inputs = devices;
}

void RecordingMidiDevices::addOutput (const juce::String& identifier, const juce::String& name)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    outputs.add ({ name, identifier });
}

void RecordingMidiDevices::addInput (const juce::String& identifier, const juce::String& name)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    inputs.add ({ name, identifier });
}

void RecordingMidiDevices::removeInput (const juce::String& identifier)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    inputs.removeIf ([&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; });

    // Entries stay in the map but are cut off for good; only a new openInput after the device's
    // return makes a connected one.
    for (auto& [input, open] : openInputs)
        if (open.identifier == identifier)
            open.connected = false;
}

void RecordingMidiDevices::setOpenFails (const juce::String& identifier, bool fails)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);

    if (fails)
        failing.insert (identifier);
    else
        failing.erase (identifier);
}

void RecordingMidiDevices::setDeviceCallHook (std::function<void()> hook)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    deviceCallHook = std::move (hook);
}

void RecordingMidiDevices::callHook()
{
    std::function<void()> hook;
    {
        // Copies the hook under the lock and calls it after release, so a hook that blocks does
        // not keep other threads out of the fake.
        std::lock_guard<std::recursive_mutex> lock (mutex);
        hook = deviceCallHook;
    }

    if (hook != nullptr)
        hook();
}

bool RecordingMidiDevices::feedInput (const juce::String& identifier, const juce::MidiMessage& message)
{
    juce::MidiInputCallback* target = nullptr;
    // Counted before the lookup, so there is no moment in which a callback has been picked but
    // stop() sees nothing in flight.
    const FeedScope feeding (feedsInFlight);
    {
        std::lock_guard<std::recursive_mutex> lock (mutex);

        // The loop does not end at the first match: if several inputs qualify, the last in map
        // order gets the message, and it alone.
        for (auto& [input, open] : openInputs)
            if (open.identifier == identifier && open.started && open.connected)
                target = open.callback;
    }

    // Delivered outside the lock, as a real input thread would: the callback may call back in.
    if (target == nullptr)
        return false;

    // The source pointer is null, so a callback fed from here cannot ask it which device sent the
    // message.
    target->handleIncomingMidiMessage (nullptr, message);
    return true;
}

std::vector<RecordingMidiDevices::Sent> RecordingMidiDevices::getSent() const
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    return sent;
}

void RecordingMidiDevices::reserveSent (size_t count)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // Shrinking a vector keeps its capacity: with 3 messages recorded and a count of 100, there is
    // room for 103 and the size ends at 3 again.
    sent.reserve (sent.size() + count);

    // Each page of the new room is written once now (the elements are made and dropped again).
    const size_t kept = sent.size();
    sent.resize (kept + count);
    sent.resize (kept);
}

void RecordingMidiDevices::clearSent()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    sent.clear();
}

int RecordingMidiDevices::getOpenCount (const juce::String& identifier) const
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    auto it = openCounts.find (identifier);
    return it == openCounts.end() ? 0 : it->second;
}

int RecordingMidiDevices::getLiveOutputCount (const juce::String& identifier) const
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    return (int) std::count_if (liveOutputs.begin(), liveOutputs.end(),
                                [&] (const auto& live) { return live.second == identifier; });
}

juce::Array<juce::MidiDeviceInfo> RecordingMidiDevices::getAvailableOutputs()
{
    callHook();
    std::lock_guard<std::recursive_mutex> lock (mutex);
    return outputs;
}

juce::Array<juce::MidiDeviceInfo> RecordingMidiDevices::getAvailableInputs()
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    return inputs;
}

std::unique_ptr<MidiDevices::Output> RecordingMidiDevices::openOutput (const juce::String& identifier)
{
    callHook();
    std::lock_guard<std::recursive_mutex> lock (mutex);

    // Ports from createVirtualOutput stand in the input list, so their identifiers are looked up
    // separately.
    const auto listed = std::any_of (outputs.begin(), outputs.end(),
                                     [&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier; })
                        || virtualOutputs.count (identifier) != 0;
    if (! listed || failing.count (identifier) != 0)
        return nullptr;

    // Refused opens have returned by now and are not counted.
    ++openCounts[identifier];
    // Stamps the output with the present departure count, 0 for a device that never left. If it
    // then leaves, the count is 1 and this output's messages are marked undelivered; one opened
    // after its return is stamped 1 and delivers.
    auto output = std::make_unique<FakeOutput> (*this, identifier, departures[identifier]);
    liveOutputs[output.get()] = identifier;
    return output;
}

std::unique_ptr<MidiDevices::Input> RecordingMidiDevices::openInput (const juce::String& identifier,
                                                                     juce::MidiInputCallback& callback)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);

    // The input list is not consulted: a port from createVirtualInput stands among the outputs,
    // yet is opened here.
    if (failing.count (identifier) != 0)
        return nullptr;

    ++openCounts[identifier];
    auto input = std::make_unique<FakeInput> (*this);
    // The false means not started: nothing is delivered until start() is called.
    openInputs[input.get()] = { identifier, &callback, false };
    return input;
}

void RecordingMidiDevices::record (const FakeOutput& output, const juce::MidiMessage& message)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // Time, delivery mark and append share one lock, so a device cannot leave between the check
    // and the entry.
    sent.push_back ({ clock.nowMs(), output.identifier, message, departures[output.identifier] == output.connection });
}

void RecordingMidiDevices::setStarted (const FakeInput* input, bool started)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    // Uses find rather than [], which would add an empty entry for an input that is not
    // registered.
    auto it = openInputs.find (input);

    if (it != openInputs.end())
        it->second.started = started;
}

void RecordingMidiDevices::forget (const FakeInput* input)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    openInputs.erase (input);
}

void RecordingMidiDevices::closed (const FakeOutput* output)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    liveOutputs.erase (output);
}

void RecordingMidiDevices::setVirtualPortsSupported (bool supported)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    virtualPortsSupported = supported;
}

// Numbers follow the size of virtualOutputs, from which nothing is erased, so identifiers run
// "virtual-out-1", "virtual-out-2" without repeats. Without support the result is an empty device
// info.
juce::MidiDeviceInfo RecordingMidiDevices::createVirtualOutput (const juce::String& name)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    if (! virtualPortsSupported)
        return {};

    // As a sequencer port that others read from, everyone sees it as an input.
    const juce::MidiDeviceInfo port (name, "virtual-out-" + juce::String ((int) virtualOutputs.size() + 1));
    virtualOutputs.insert (port.identifier);
    inputs.add (port);
    return port;
}

// Needs a counter of its own because no set of these ports is kept; removing one from the output
// list does not free its number.
juce::MidiDeviceInfo RecordingMidiDevices::createVirtualInput (const juce::String& name)
{
    std::lock_guard<std::recursive_mutex> lock (mutex);
    if (! virtualPortsSupported)
        return {};

    // Others write to it: everyone sees it as an output.
    const juce::MidiDeviceInfo port (name, "virtual-in-" + juce::String (++virtualInputsMade));
    outputs.add (port);
    return port;
}
