#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace KestrineDesign
{
/** The dark drop-down used for every menu: JUCE's combo box with the flat colours and the
    selected text centred on the left. Message thread only. */
class CompactMenu final : public juce::ComboBox
{
public:
    CompactMenu();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompactMenu)
};
} // namespace KestrineDesign
