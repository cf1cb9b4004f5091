#include "update/VersionChecker.h"

#include "base/SafeJson.h"
#include "update/ReleaseInfoFetch.h"
#include "update/VersionCompare.h"
#include "update/WallClock.h"

#include <algorithm>


namespace
{
// Counts checks from their start until the last copy of their token is gone: the thread's copy
// when its work ends, the posted call's copy once the message thread has run or dropped it.
std::atomic<int> checksInFlight { 0 }; // check threads and the message thread; atomic

struct InFlightToken
{
    InFlightToken() { ++checksInFlight; }
    ~InFlightToken() { --checksInFlight; }
    JUCE_DECLARE_NON_COPYABLE (InFlightToken)
};

CheckResult classify (const juce::var& document, const juce::String& currentVersion)
{
    CheckResult result;

    // A document that is not an object reads as three empty members.
    const auto latest = document.getProperty ("latest_version", "").toString();
    const auto minimum = document.getProperty ("min_version", "").toString();
    const auto url = document.getProperty ("update_url", "").toString();

    if (latest.isEmpty() || minimum.isEmpty())
        return result;

    result.valid = true;
    result.latestVersion = latest;
    result.updateUrl = url;

    if (compareVersions (currentVersion, minimum) < 0)
        result.status = UpdateStatus::required;
    else if (compareVersions (currentVersion, latest) < 0)
        result.status = UpdateStatus::available;

    return result;
}

// Runs on the check thread, on its own copies and the checker's cancel flag only.
CheckResult fetchReleaseInfo (const juce::String& releaseInfoUrl, const juce::String& currentVersion,
                              const ReleaseInfoFetch::Limits& limits, const std::atomic<bool>& cancelled)
{
    const auto body = ReleaseInfoFetch::fetch (releaseInfoUrl, limits, cancelled);

    if (! body)
        return {};

    const auto document = SafeJson::parse (SafeJson::decode (body->data(), body->size()));

    if (document.isVoid())
        return {};

    return classify (document, currentVersion);
}
} // namespace

VersionChecker::VersionChecker()
    : VersionChecker (getBuiltInReleaseInfoUrl(), getApplicationVersion(), WallClock::get())
{
}

VersionChecker::VersionChecker (const juce::String& addressToUse, const juce::String& versionToUse,
                                const Clock& clockToUse, int checkDeadlineMsToUse)
    : releaseInfoUrl (addressToUse), currentVersion (versionToUse), clock (clockToUse),
      checkDeadlineMs (checkDeadlineMsToUse)
{
    checkForUpdates();

    if (releaseInfoUrl.isNotEmpty())
        startTimer (kTimerIntervalMs);
}

VersionChecker::~VersionChecker()
{
    aliveFlag->store (false);
    stopTimer();

    // The transfer notices within moments; its posted result finds the flag cleared.
    cancelled = true;

    if (checkThread.joinable())
        checkThread.join();
}

void VersionChecker::checkForUpdates()
{
    if (checkInProgress || releaseInfoUrl.isEmpty())
        return;

    checkInProgress = true;

    // The previous check has delivered its result, its last act: its thread is ending or gone.
    if (checkThread.joinable())
        checkThread.join();

    ReleaseInfoFetch::Limits limits;
    limits.connectionTimeoutMs = std::min (kConnectionTimeoutMs, checkDeadlineMs);
    limits.deadlineMs = checkDeadlineMs;
    limits.maxRedirects = kMaxRedirects;

    checkThread = std::thread (
        [this, alive = aliveFlag, url = releaseInfoUrl, version = currentVersion, limits,
         token = std::make_shared<InFlightToken>()]
        {
            auto result = fetchReleaseInfo (url, version, limits, cancelled);

            // Cancelled means the checker is being destroyed: nobody is left to deliver to.
            if (cancelled.load())
                return;

            juce::MessageManager::callAsync (
                [alive, checker = this, token, result]
                {
                    if (alive->load())
                        checker->deliver (result);
                });
        });
}

void VersionChecker::timerCallback()
{
    const auto now = (juce::int64) clock.nowMs();

    if (lastCheckTime == 0 || now - lastCheckTime >= kCheckIntervalMs)
        checkForUpdates();
}

void VersionChecker::deliver (const CheckResult& result)
{
    checkInProgress = false;
    lastCheckTime = (juce::int64) clock.nowMs();

    if (! result.valid)
        return;

    latestVersion = result.latestVersion;
    updateUrl = result.updateUrl;

    if (result.status == status)
        return;

    status = result.status;
    listeners.call ([newStatus = (int) status] (Listener& l) { l.updateStatusChanged (newStatus); });
}

void VersionChecker::addListener (Listener* listener)
{
    listeners.add (listener);
}

void VersionChecker::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

juce::String VersionChecker::getBuiltInReleaseInfoUrl()
{
    return ZENDREL_RELEASE_INFO_URL;
}

juce::String VersionChecker::getApplicationVersion()
{
    return ZENDREL_VERSION_STRING;
}

int VersionChecker::getChecksInFlight()
{
    return checksInFlight.load();
}
