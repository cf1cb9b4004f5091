#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A parent for a component under test that counts the repaints the child asks for.

    Without a window a repaint goes nowhere visible, but it still climbs to the parent, and a
    parent with a cached image is told about it; the probe's cached image counts those calls. */
class RepaintProbe final : public juce::Component
{
public:
    explicit RepaintProbe (juce::Component& child)
    {
        setBounds (child.getBounds().withZeroOrigin());
        addAndMakeVisible (child);
        setVisible (true);
        setCachedComponentImage (new Counter (repaints));
        reset(); // attaching the counter repaints once itself
    }

    ~RepaintProbe() override
    {
        setCachedComponentImage (nullptr);
        removeAllChildren(); // the child belongs to the test
    }

    /** Repaints asked for since construction or the last reset. */
    int getCount() const noexcept { return repaints; }
    void reset() noexcept { repaints = 0; }

private:
    struct Counter final : public juce::CachedComponentImage
    {
        explicit Counter (int& countToBump) : count (countToBump) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return bump(); }
        bool invalidate (const juce::Rectangle<int>&) override { return bump(); }
        void releaseResources() override {}
        bool bump()
        {
            ++count;
            return true;
        }
        int& count;
    };

    int repaints = 0;
};
