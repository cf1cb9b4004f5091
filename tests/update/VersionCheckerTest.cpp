#include "tests/update/ReleaseServerTest.h"
#include "update/ReleaseInfoFetch.h"

#include <cstring>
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

/** `document` followed by spaces up to `size` bytes. */
std::string paddedTo (const std::string& document, std::size_t size)
{
    return document + std::string (size - document.size(), ' ');
}

LocalHttpServer::Response endlessBody()
{
    LocalHttpServer::Response response;
    response.body = std::string (4096, ' ');
    response.endless = true;
    return response;
}

LocalHttpServer::Response slowBody (const std::string& body, int msPerByte)
{
    LocalHttpServer::Response response;
    response.body = body;
    response.msPerByte = msPerByte;
    return response;
}
} // namespace

class VersionCheckerTest : public ReleaseServerTest
{
};

TEST_F (VersionCheckerTest, ClassifiesTheReleaseDocument)
{
    struct Case
    {
        std::string body;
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
        // The largest body a check reads.
        { paddedTo (kAvailableDocument, ReleaseInfoFetch::kMaxBodyBytes), kAvailable, "1.2",
          "https://zendrel.example/get/1.2", { kAvailable } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body.substr (0, 100));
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
        // Bodies are read in pieces up to 64 KiB; the program used to read on until it crashed.
        { "a body one byte over 64 KiB", { 200, paddedTo (kRequiredDocument, ReleaseInfoFetch::kMaxBodyBytes + 1), {} }, false },
        { "a body that never ends", endlessBody(), false },
        // The deadline bounds the whole check, the body included: this one would take 5 s.
        { "a body that arrives too slowly", slowBody (kRequiredDocument, 5000 / (int) std::strlen (kRequiredDocument)), false },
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

TEST_F (VersionCheckerTest, RedirectsNeverLeaveHttpOrHttps)
{
    // A second server stands in for whatever the redirect names: it sees whether the checker
    // connected to it at all.
    LocalHttpServer other;
    ASSERT_TRUE (other.isListening());
    other.setResponse (kPath, { 200, kRequiredDocument, {} });
    const auto otherHost = "127.0.0.1:" + std::to_string (other.getPort());

    struct Case
    {
        std::string location;
        bool followed;
    };

    // The checker's address is http, so http and https are the protocols it may be sent to.
    const Case cases[] = {
        { "http://" + otherHost + kPath, true },
        { "ftp://" + otherHost + kPath, false },
        { "gopher://" + otherHost + kPath, false },
        { "dict://" + otherHost + "/d:zendrel", false },
        { "telnet://" + otherHost, false },
        { "file:///etc/passwd", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location);
        const auto connectionsBefore = other.getConnectionCount();
        server.setResponse (kPath, LocalHttpServer::Response::redirectTo (c.location));
        RecordingListener listener;
        auto checker = makeChecker();
        checker->addListener (&listener);
        waitForCheck (*checker);

        EXPECT_EQ (other.getConnectionCount() - connectionsBefore, c.followed ? 1 : 0);
        EXPECT_EQ (checker->getStatus(), c.followed ? kRequired : kNone);
        EXPECT_EQ (listener.statuses, c.followed ? std::vector<int> { kRequired } : std::vector<int> {});
    }

    other.stop();
}

TEST (ReleaseInfoFetch, AnHttpsAddressIsFetchedAndRedirectedOverHttpsOnly)
{
    struct Case
    {
        const char* address;
        const char* protocols;
    };

    const Case cases[] = {
        { "https://zendrel.example/version/zendrel.json", "https" },
        { "HTTPS://zendrel.example/version/zendrel.json", "https" },
        { "http://127.0.0.1:8080/version/zendrel.json", "http,https" },
        { "ftp://zendrel.example/version/zendrel.json", "" },
        { "file:///version/zendrel.json", "" },
        { "zendrel.example/version/zendrel.json", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ReleaseInfoFetch::allowedProtocols (c.address), c.protocols) << c.address;

    // An address of another protocol is not fetched at all.
    const std::atomic<bool> notCancelled { false };
    EXPECT_FALSE (ReleaseInfoFetch::fetch ("file:///etc/hostname", {}, notCancelled).has_value());
}

TEST_F (VersionCheckerTest, DestroyingTheCheckerEndsItsCheckThread)
{
    serve (kAvailableDocument);
    auto checker = makeStalledChecker();
    ASSERT_EQ (VersionChecker::getChecksInFlight(), 1);

    // The server never answers; the destructor cancels the transfer and waits for its thread,
    // which then posts nothing.
    checker.reset();
    EXPECT_EQ (VersionChecker::getChecksInFlight(), 0);
}
