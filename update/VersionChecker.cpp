#include "update/VersionChecker.h"

#include "engine/SafeJson.h"
#include "update/VersionCompare.h"
#include "update/WallClock.h"

#include <thread>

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

// Runs on the check thread, on its own copies only.
CheckResult fetchReleaseInfo (const juce::String& releaseInfoUrl, const juce::String& currentVersion)
{
    int statusCode = 0;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (VersionChecker::kConnectionTimeoutMs)
                             .withNumRedirectsToFollow (VersionChecker::kMaxRedirects)
                             .withStatusCode (&statusCode);

    const auto stream = juce::URL (releaseInfoUrl).createInputStream (options);

    if (stream == nullptr || statusCode != 200)
        return {};

    const auto document = SafeJson::parse (stream->readEntireStreamAsString());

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
                                const Clock& clockToUse)
    : releaseInfoUrl (addressToUse), currentVersion (versionToUse), clock (clockToUse)
{
    checkForUpdates();

    if (releaseInfoUrl.isNotEmpty())
        startTimer (kTimerIntervalMs);
}

VersionChecker::~VersionChecker()
{
    aliveFlag->store (false);
    stopTimer();
}

void VersionChecker::checkForUpdates()
{
    if (checkInProgress || releaseInfoUrl.isEmpty())
        return;

    checkInProgress = true;

    std::thread (
        [alive = aliveFlag, checker = this, url = releaseInfoUrl, version = currentVersion,
         token = std::make_shared<InFlightToken>()]
        {
            auto result = fetchReleaseInfo (url, version);

            juce::MessageManager::callAsync (
                [alive, checker, token, result]
                {
                    if (alive->load())
                        checker->deliver (result);
                });
        })
        .detach();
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
