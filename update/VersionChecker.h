#pragma once

#include "base/Clock.h"
#include "update/CheckResult.h"
#include "update/UpdateStatus.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <thread>

/** Fetches the release-information document (a JSON object with "latest_version", "min_version"
    and "update_url") at construction and then once a day, and classifies it against the running
    version.

    The program's checker is the default-constructed one: it asks the build's address
    (ZENDREL_RELEASE_INFO_URL), runs as version "1.0.0" and counts in calendar time. Tests aim a
    checker at a local server and pass a clock they move.

    Threads: construct, use and destroy it on the message thread only. Each check runs on a
    thread the checker owns, which touches no member but the cancel flag; its result comes back
    through juce::MessageManager::callAsync and is dropped if the checker is gone by then. The
    destructor cancels a running check and waits for its thread. At most one check runs at a
    time, and it fails when it has not ended within its deadline (connection, redirects and body
    together). Failed checks are silent and change nothing.
*/
class VersionChecker final : public juce::Timer
{
public:
    /** Told when the status changes (message thread). */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The new status, an UpdateStatus value as int. */
        virtual void updateStatusChanged (int newStatus) = 0;
    };

    /** The program's checker: getBuiltInReleaseInfoUrl(), getApplicationVersion() and
        WallClock::get(). */
    VersionChecker();

    /** Starts the first check at once, then ticks hourly. An empty `releaseInfoUrl` never checks:
        no thread is started and the status stays none. `clock` counts milliseconds since 1970 and
        must outlive the checker. Each check fails when it has not ended `checkDeadlineMs` after
        its start (tests give a shorter one).
    */
    VersionChecker (const juce::String& releaseInfoUrl, const juce::String& currentVersion, const Clock& clock,
                    int checkDeadlineMs = kCheckDeadlineMs);

    ~VersionChecker() override;

    /** Starts one background check, unless one is running or there is no address. */
    void checkForUpdates();

    /** The hourly tick: checks when no check has finished yet or the last one finished at least
        24 hours ago. */
    void timerCallback() override;

    /** The UpdateStatus as int. */
    int getStatus() const { return (int) status; }
    /** From the last valid check; empty before one. */
    juce::String getLatestVersion() const { return latestVersion; }
    /** From the last valid check, unchecked outside input; empty before one. */
    juce::String getUpdateUrl() const { return updateUrl; }
    /** True from the start of a check until its result has been delivered. */
    bool isCheckInProgress() const { return checkInProgress; }

    /** Adding a listener already present does nothing. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The build setting ZENDREL_RELEASE_INFO_URL; empty in builds that never check. */
    static juce::String getBuiltInReleaseInfoUrl();
    /** The running program's version, "1.0.0". */
    static juce::String getApplicationVersion();

    /** Checks of all checkers that have started and whose result has not yet been delivered or
        dropped on the message thread. Lets a caller wait until no check thread is left. Any
        thread.
    */
    static int getChecksInFlight();

    static constexpr int kTimerIntervalMs = 3600000;
    static constexpr juce::int64 kCheckIntervalMs = 86400000;
    static constexpr int kConnectionTimeoutMs = 10000;
    static constexpr int kCheckDeadlineMs = 10000;
    static constexpr int kMaxRedirects = 5;

private:
    void deliver (const CheckResult& result);

    // Written by the destructor, read by deliveries, both on the message thread; shared so that a
    // delivery that comes after the checker is gone can still read it.
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);
    UpdateStatus status = UpdateStatus::none;
    juce::String latestVersion;
    juce::String updateUrl;
    bool checkInProgress = false;
    juce::int64 lastCheckTime = 0; // when the last check finished, ms since 1970; 0 = never
    juce::ListenerList<Listener> listeners;

    const juce::String releaseInfoUrl;
    const juce::String currentVersion;
    const Clock& clock;
    const int checkDeadlineMs;

    // Set by the destructor (message thread), read by the check thread: atomic.
    std::atomic<bool> cancelled { false };
    // Started and joined on the message thread; the last member, so that the thread is started
    // after and joined before everything it uses.
    std::thread checkThread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionChecker)
};
