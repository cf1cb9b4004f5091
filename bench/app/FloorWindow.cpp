// The floor the program benchmark compares with: a JUCE program that opens one empty window of
// the main screen's size and does nothing else, built against the same JUCE as the program.
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
constexpr int kWidth = 1700; // MainComponent's size
constexpr int kHeight = 700;

class EmptyWindow final : public juce::DocumentWindow
{
public:
    EmptyWindow() : juce::DocumentWindow ("Floor", juce::Colours::black, juce::DocumentWindow::allButtons, true)
    {
        setUsingNativeTitleBar (true);
        auto* content = new juce::Component();
        content->setSize (kWidth, kHeight);
        setContentOwned (content, true);
        centreWithSize (getWidth(), getHeight());
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class FloorApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Floor"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise (const juce::String&) override { window = std::make_unique<EmptyWindow>(); }
    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<EmptyWindow> window;
};
} // namespace

START_JUCE_APPLICATION (FloorApplication)
