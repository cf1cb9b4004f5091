#include "tests/update/ReleaseServerTest.h"

#include <functional>
#include <utility>

namespace
{
constexpr int kNone = (int) UpdateStatus::none;
constexpr int kAvailable = (int) UpdateStatus::available;
constexpr int kRequired = (int) UpdateStatus::required;

/** Counts its ticks on the message thread, and how many came while `busy` was true. */
struct TickCounter final : juce::Timer
{
    explicit TickCounter (std::function<bool()> busyToUse) : busy (std::move (busyToUse)) {}
    ~TickCounter() override { stopTimer(); }

    void timerCallback() override
    {
        ++ticks;
        if (busy())
            ++busyTicks;
    }

    std::function<bool()> busy;
    int ticks = 0;
    int busyTicks = 0;
};
} // namespace

class VersionCheckerTest : public ReleaseServerTest
{
};

TEST_F (VersionCheckerTest, ClassifiesTheReleaseDocument)
{
    struct Case
    {
        const char* body;
        int status;
        const char* latest;
        const char* url;
        std::vector<int> notified;
    };

    const Case cases[] = {
        { kUpToDateDocument, kNone, "1.0.0", "https://zendrel.example/get/1.0.0", {} },
        { kAvailableDocument, kAvailable, "1.2", "https://zendrel.example/get/1.2", { kAvailable } },
        { kRequiredDocument, kRequired, "2.0.0", "https://zendrel.example/get/2.0.0", { kRequired } },
        { R"({"latest_version":"0.9","min_version":"0.5","update_url":"u"})", kNone, "0.9", "u", {} },
        { R"({"latest_version":2,"min_version":1,"extra":[1,2]})", kAvailable, "2", "", { kAvailable } },
        // Without both versions the document is not usable: nothing changes.
        { R"({"latest_version":"2.0","update_url":"u"})", kNone, "", "", {} },
        { R"({"latest_version":"2.0","min_version":"","update_url":"u"})", kNone, "", "", {} },
        { R"({"min_version":"1.1","update_url":"u"})", kNone, "", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        serve (c.body);
        RecordingListener listener;
        auto checker = makeChecker();
        checker->addListener (&listener);
        checker->addListener (&listener); // a second add does nothing
        waitForCheck (*checker);

        EXPECT_EQ (checker->getStatus(), c.status);
        EXPECT_EQ (checker->getLatestVersion(), c.latest);
        EXPECT_EQ (checker->getUpdateUrl(), c.url);
        EXPECT_EQ (listener.statuses, c.notified);

        const auto requests = server.getRequests();
        ASSERT_FALSE (requests.empty());
        EXPECT_EQ (requests.back().method, "GET");
        EXPECT_EQ (requests.back().path, kPath);
    }
}

TEST_F (VersionCheckerTest, FollowsUpToFiveRedirects)
{
    const std::pair<std::string, std::string> chain[] = {
        { "/r1", "/r2" }, { "/r2", "/r3" }, { "/r3", "/r4" }, { "/r4", "/r5" },
        { "/r5", server.getUrl (kPath).toStdString() }, // a full address works as well as a path
    };

    for (const auto& [from, to] : chain)
        server.setResponse (from, LocalHttpServer::Response::redirectTo (to));

    serve (kAvailableDocument);

    auto checker = makeChecker ("/r1");
    waitForCheck (*checker);

    EXPECT_EQ (checker->getStatus(), kAvailable);
    EXPECT_EQ (server.getRequestCount(), 6);
}

TEST_F (VersionCheckerTest, FailedChecksChangeNothingAndNotifyNobody)
{
    struct Case
    {
        const char* name;
        LocalHttpServer::Response response;
        bool serverDown;
    };

    const Case cases[] = {
        { "status 404", { 404, kRequiredDocument, {} }, false },
        { "status 500", { 500, kRequiredDocument, {} }, false },
        { "not JSON", { 200, "<html>Zendrel 9.0</html>", {} }, false },
        { "not an object", { 200, R"(["9.0","1.1"])", {} }, false },
        // JSON's parser recurses once per level: this would overflow the check thread's stack.
        { "nested 100000 deep", { 200, std::string (100000, '[') + std::string (100000, ']'), {} }, false },
        { "redirect loop", LocalHttpServer::Response::redirectTo (kPath), false },
        // Last: the server stays down, its port refuses connections.
        { "connection refused", {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecordingListener listener;
        auto checker = makeCheckedChecker (kAvailableDocument);
        ASSERT_EQ (checker->getStatus(), kAvailable);

        checker->addListener (&listener);
        server.setResponse (kPath, c.response);

        if (c.serverDown)
            server.stop();

        startNextCheck (*checker);
        waitForCheck (*checker);

        EXPECT_EQ (checker->getStatus(), kAvailable);
        EXPECT_EQ (checker->getLatestVersion(), "1.2");
        EXPECT_EQ (checker->getUpdateUrl(), "https://zendrel.example/get/1.2");
        EXPECT_TRUE (listener.statuses.empty());
    }
}

TEST_F (VersionCheckerTest, StalledServerEndsTheCheckWhileTheMessageThreadRuns)
{
    serve (kAvailableDocument);
    RecordingListener listener;
    auto checker = makeStalledChecker();
    checker->addListener (&listener);

    constexpr int kTickMs = 20;
    TickCounter ticker ([&] { return checker->isCheckInProgress(); });
    const auto waitStart = juce::Time::getMillisecondCounterHiRes();
    ticker.startTimer (kTickMs);

    // The server never answers: the request gives up on its own.
    waitForCheck (*checker);
    const auto waitedMs = juce::Time::getMillisecondCounterHiRes() - waitStart;

    EXPECT_EQ (checker->getStatus(), kNone);
    EXPECT_TRUE (listener.statuses.empty());

    // A check that blocked the message thread would leave hardly a tick; a quarter of the timer's
    // rate is a wide margin.
    EXPECT_GE (ticker.busyTicks, (int) (waitedMs / kTickMs / 4)) << "waited " << waitedMs << " ms";
    EXPECT_GT (ticker.busyTicks, 10);
}

TEST_F (VersionCheckerTest, FailedFirstCheckWaitsADayFromWhenItFinished)
{
    serve ("", 500);
    const auto startedAt = clock.nowMs();
    RecordingListener listener;
    auto checker = makeStalledChecker();
    checker->addListener (&listener);
    EXPECT_EQ (checker->getTimerInterval(), 3600000); // hourly ticks

    clock.advanceMs (kHourMs); // the failing check takes an hour
    server.releaseStalled();
    waitForCheck (*checker);
    const auto finishedAt = clock.nowMs();

    struct Tick
    {
        double atMs;
        bool starts;
    };

    const Tick ticks[] = {
        { finishedAt, false },             // the next hourly tick
        { startedAt + kDayMs, false },     // a day after it started
        { finishedAt + kDayMs - 1, false },
        { finishedAt + kDayMs, true },
    };

    for (const auto& tick : ticks)
    {
        clock.setMs (tick.atMs);
        checker->timerCallback();
        EXPECT_EQ (checker->isCheckInProgress(), tick.starts) << "at " << tick.atMs - finishedAt << " ms";
    }

    waitForCheck (*checker);
    EXPECT_EQ (server.getRequestCount(), 2);
    EXPECT_EQ (checker->getStatus(), kNone);
    EXPECT_TRUE (listener.statuses.empty());
}

TEST_F (VersionCheckerTest, TicksDuringARunningCheckStartNoSecondThread)
{
    serve (kAvailableDocument);
    auto checker = makeStalledChecker();

    // No check has finished yet, so the daily rule alone would start one on each tick.
    checker->timerCallback();
    checker->timerCallback();
    checker->checkForUpdates();
    EXPECT_EQ (VersionChecker::getChecksInFlight(), 1);

    server.releaseStalled();
    waitForCheck (*checker);
    ASSERT_TRUE (pumpMessagesUntil ([] { return VersionChecker::getChecksInFlight() == 0; }));
    EXPECT_EQ (server.getRequestCount(), 1);
    EXPECT_EQ (checker->getStatus(), kAvailable);
}

TEST_F (VersionCheckerTest, LateResultForADestroyedCheckerDoesNothing)
{
    serve (kAvailableDocument);
    RecordingListener listener; // outlives the checker
    auto checker = makeStalledChecker();
    checker->addListener (&listener);

    checker.reset();
    server.releaseStalled();

    // The result arrives and is delivered (or dropped) with its checker gone.
    ASSERT_TRUE (pumpMessagesUntil ([] { return VersionChecker::getChecksInFlight() == 0; }));
    EXPECT_TRUE (listener.statuses.empty());
}

TEST_F (VersionCheckerTest, EmptyAddressNeverChecks)
{
    VersionChecker checker ("", "1.0.0", clock);
    EXPECT_FALSE (checker.isCheckInProgress());
    EXPECT_FALSE (checker.isTimerRunning());

    clock.advanceMs (kDayMs);
    checker.timerCallback();
    checker.checkForUpdates();

    EXPECT_FALSE (checker.isCheckInProgress());
    EXPECT_EQ (VersionChecker::getChecksInFlight(), 0);
    EXPECT_EQ (checker.getStatus(), kNone);
    EXPECT_EQ (server.getRequestCount(), 0);
}
