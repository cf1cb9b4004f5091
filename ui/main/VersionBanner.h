#pragma once

#include "update/VersionChecker.h"
#include "update/WebAddress.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The strip across the top of the main screen that reports an available (teal) or required
    (dark golden) update, with a "Download Update" button that opens the update's page. Visible
    exactly while the checker's status is not none. Message thread only.
*/
class VersionBanner final : public juce::Component, public VersionChecker::Listener
{
public:
    /** Hands an address to the system's URL opener; replaceable so that tests open nothing. */
    using AddressOpener = std::function<void (const juce::String& address)>;

    /** Registers with `checker`, which must outlive the banner. */
    explicit VersionBanner (VersionChecker& checker, AddressOpener openAddress = openInDefaultBrowser);
    ~VersionBanner() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void updateStatusChanged (int newStatus) override;

    /** The notice for the checker's current status and latest version; empty for none. */
    juce::String getMessageText() const;

    /** The height, in pixels, the main screen gives the banner while it shows. */
    static constexpr int kHeight = 36;

    static constexpr juce::uint32 kAvailableColour = 0xFF1A7070;
    static constexpr juce::uint32 kRequiredColour = 0xFFB8860B;

private:
    void downloadUpdate();
    UpdateStatus getStatus() const { return (UpdateStatus) checker.getStatus(); }

    VersionChecker& checker;
    juce::TextButton downloadButton;
    AddressOpener openAddress;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionBanner)
};
