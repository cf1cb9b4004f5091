#include "midi/JuceMidiDevices.h"

#include <mutex>

namespace
{
// The one place that knows where JUCE can make virtual ports: JUCE 7 declares createNewDevice
// only where it can (not on Windows); JUCE 8 declares it everywhere and returns null elsewhere.
// On Linux the ports are the ALSA sequencer's; without one (a container, a machine without the
// sequencer module) JUCE would make a port with no number, which it asserts on and leaks, so it
// is not asked.
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
bool systemCanMakePorts()
{
   #if JUCE_MAC
    return true;
   #else
    const juce::File sequencer ("/dev/snd/seq");
    return sequencer.exists() && sequencer.hasReadAccess() && sequencer.hasWriteAccess();
   #endif
}

std::unique_ptr<juce::MidiOutput> makeVirtualOutput (const juce::String& name)
{
    return systemCanMakePorts() ? juce::MidiOutput::createNewDevice (name) : nullptr;
}

std::unique_ptr<juce::MidiInput> makeVirtualInput (const juce::String& name, juce::MidiInputCallback& callback)
{
    return systemCanMakePorts() ? juce::MidiInput::createNewDevice (name, &callback) : nullptr;
}
#else
std::unique_ptr<juce::MidiOutput> makeVirtualOutput (const juce::String&) { return nullptr; }
std::unique_ptr<juce::MidiInput> makeVirtualInput (const juce::String&, juce::MidiInputCallback&) { return nullptr; }
#endif

class JuceOutput final : public MidiDevices::Output
{
public:
    explicit JuceOutput (std::shared_ptr<juce::MidiOutput> d) : device (std::move (d)) {}

    void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

private:
    std::shared_ptr<juce::MidiOutput> device;
};

class JuceInput final : public MidiDevices::Input
{
public:
    explicit JuceInput (std::unique_ptr<juce::MidiInput> d) : device (std::move (d)) {}

    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    std::unique_ptr<juce::MidiInput> device;
};
} // namespace

/** A virtual input port: JUCE delivers its messages to one callback given when it is made, so it
    hands them on to the callback of whoever opened and started it. The port runs from its making
    to the end of the devices; a message with nobody listening is dropped. */
class JuceMidiDevices::VirtualInput final : public juce::MidiInputCallback
{
public:
    /** Message thread. */
    bool make (const juce::String& name)
    {
        port = makeVirtualInput (name, *this);
        if (port != nullptr)
            port->start();
        return port != nullptr;
    }

    ~VirtualInput() override
    {
        if (port != nullptr)
            port->stop();
    }

    juce::MidiDeviceInfo getInfo() const { return port != nullptr ? port->getDeviceInfo() : juce::MidiDeviceInfo(); }

    /** Any thread: from now on messages go to `callback` (null: nobody). Returns once no message
        is being handed to the one before. */
    void listen (juce::MidiInputCallback* callback)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        listener = callback;
    }

    // The MIDI input thread. The lock is held only while one message is handed on, and taken
    // elsewhere only to change the listener.
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (listener != nullptr)
            listener->handleIncomingMidiMessage (source, message);
    }

private:
    std::unique_ptr<juce::MidiInput> port;
    std::mutex mutex;
    juce::MidiInputCallback* listener = nullptr; // guarded by mutex
};

/** An open virtual input: started, its messages reach the callback; stopped, they do not. */
class JuceMidiDevices::VirtualInputOpening final : public MidiDevices::Input
{
public:
    VirtualInputOpening (std::shared_ptr<VirtualInput> p, juce::MidiInputCallback& c) : port (std::move (p)), callback (c) {}
    ~VirtualInputOpening() override { stop(); }

    void start() override { port->listen (&callback); }
    void stop() override { port->listen (nullptr); }

private:
    std::shared_ptr<VirtualInput> port;
    juce::MidiInputCallback& callback;
};

JuceMidiDevices::JuceMidiDevices() = default;
JuceMidiDevices::~JuceMidiDevices() = default;

juce::Array<juce::MidiDeviceInfo> JuceMidiDevices::getAvailableOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiDevices::getAvailableInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

std::unique_ptr<MidiDevices::Output> JuceMidiDevices::openOutput (const juce::String& identifier)
{
    // The program's own output is open already: it sends through that.
    if (const auto own = virtualOutputs.find (identifier); own != virtualOutputs.end())
        return std::make_unique<JuceOutput> (own->second);

    if (auto device = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceOutput> (std::shared_ptr<juce::MidiOutput> (std::move (device)));

    return nullptr;
}

std::unique_ptr<MidiDevices::Input> JuceMidiDevices::openInput (const juce::String& identifier,
                                                                juce::MidiInputCallback& callback)
{
    if (const auto own = virtualInputs.find (identifier); own != virtualInputs.end())
        return std::make_unique<VirtualInputOpening> (own->second, callback);

    if (auto device = juce::MidiInput::openDevice (identifier, &callback))
        return std::make_unique<JuceInput> (std::move (device));

    return nullptr;
}

juce::MidiDeviceInfo JuceMidiDevices::createVirtualOutput (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::shared_ptr<juce::MidiOutput> port = makeVirtualOutput (name);
    if (port == nullptr)
        return {}; // no sequencer, or a platform without virtual ports

    const auto info = port->getDeviceInfo();
    virtualOutputs[info.identifier] = std::move (port);
    return info;
}

juce::MidiDeviceInfo JuceMidiDevices::createVirtualInput (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto port = std::make_shared<VirtualInput>();
    if (! port->make (name))
        return {};

    const auto info = port->getInfo();
    virtualInputs[info.identifier] = std::move (port);
    return info;
}
