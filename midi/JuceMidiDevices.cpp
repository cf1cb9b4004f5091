#include "midi/JuceMidiDevices.h"

namespace
{
class JuceOutput final : public MidiDevices::Output
{
public:
    explicit JuceOutput (std::unique_ptr<juce::MidiOutput> d) : device (std::move (d)) {}

    void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> device;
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
    if (auto device = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceOutput> (std::move (device));

    return nullptr;
}

std::unique_ptr<MidiDevices::Input> JuceMidiDevices::openInput (const juce::String& identifier,
                                                                juce::MidiInputCallback& callback)
{
    if (auto device = juce::MidiInput::openDevice (identifier, &callback))
        return std::make_unique<JuceInput> (std::move (device));

    return nullptr;
}
