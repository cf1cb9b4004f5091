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
        setCachedComponentImage (new Counter (repaints, area, *this));
        reset(); // attaching the counter repaints once itself
    }

    ~RepaintProbe() override
    {
        setCachedComponentImage (nullptr);
        removeAllChildren(); // the child belongs to the test
    }

    /** Repaints asked for since construction or the last reset. */
    int getCount() const noexcept { return repaints; }
    /** The area they covered, in the probe's (and an origin-placed child's) coordinates. */
    juce::Rectangle<int> getArea() const noexcept { return area; }
    void reset() noexcept
    {
        repaints = 0;
        area = {};
    }

private:
    struct Counter final : public juce::CachedComponentImage
    {
        Counter (int& countToBump, juce::Rectangle<int>& areaToGrow, juce::Component& owner)
            : count (countToBump), covered (areaToGrow), probe (owner)
        {
        }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return bump (probe.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& r) override { return bump (r); }
        void releaseResources() override {}
        bool bump (juce::Rectangle<int> r)
        {
            ++count;
            covered = covered.isEmpty() ? r : covered.getUnion (r);
            return true;
        }
        int& count;
        juce::Rectangle<int>& covered;
        juce::Component& probe;
    };

    int repaints = 0;
    juce::Rectangle<int> area;
};
