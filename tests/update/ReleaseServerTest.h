#pragma once

#include "tests/support/LocalHttpServer.h"
#include "tests/support/ReleaseDocumentServer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/MessagePump.h"
#include "update/VersionChecker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

/** Records every status a checker reports. */
struct RecordingListener final : VersionChecker::Listener
{
    void updateStatusChanged (int newStatus) override { statuses.push_back (newStatus); }

    std::vector<int> statuses;
};

/** A local release server, a manual calendar clock and checkers aimed at the server. Each test
    ends with no check thread left over. */
class ReleaseServerTest : public ::testing::Test
{
protected:
    static constexpr const char* kPath = ReleaseDocumentServer::kPath;
    static constexpr double kHourMs = 3600000.0;
    static constexpr double kDayMs = 24 * kHourMs;
    /** Each test check's deadline: far longer than a check of the loopback server takes, far
        shorter than the program's 10 s. */
    static constexpr int kCheckDeadlineMs = 2000;

    static constexpr const char* kAvailableDocument =
        R"({"latest_version":"1.2","min_version":"1.0","update_url":"https://zendrel.example/get/1.2"})";
    static constexpr const char* kUpToDateDocument =
        R"({"latest_version":"1.0.0","min_version":"1.0.0","update_url":"https://zendrel.example/get/1.0.0"})";
    static constexpr const char* kRequiredDocument =
        R"({"latest_version":"2.0.0","min_version":"1.1","update_url":"https://zendrel.example/get/2.0.0"})";

    static void SetUpTestSuite()
    {
        ReleaseDocumentServer::keepRequestsLocal();
    }

    void SetUp() override { ASSERT_TRUE (server.isListening()); }

    void TearDown() override
    {
        server.stop();
        EXPECT_TRUE (pumpMessagesUntil ([] { return VersionChecker::getChecksInFlight() == 0; }));
    }

    void serve (const std::string& body, int statusCode = 200) { server.setResponse (kPath, { statusCode, body, {} }); }

    /** A checker for version 1.0.0 aimed at `path` on the server; its first check has started. */
    std::unique_ptr<VersionChecker> makeChecker (const std::string& path = kPath)
    {
        return std::make_unique<VersionChecker> (server.getUrl (path), "1.0.0", clock, kCheckDeadlineMs);
    }

    /** A checker whose first check, of `body`, has been delivered. */
    std::unique_ptr<VersionChecker> makeCheckedChecker (const std::string& body)
    {
        serve (body);
        auto checker = makeChecker();
        waitForCheck (*checker);
        return checker;
    }

    /** A checker whose first request has reached the server and is held there unanswered. */
    std::unique_ptr<VersionChecker> makeStalledChecker()
    {
        server.stallRequests();
        auto checker = makeChecker();
        EXPECT_TRUE (server.waitForRequests (1, 10000));
        return checker;
    }

    static void waitForCheck (const VersionChecker& checker)
    {
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! checker.isCheckInProgress(); }));
    }

    /** Moves the clock a day on and ticks, which starts the next check. */
    void startNextCheck (VersionChecker& checker)
    {
        clock.advanceMs (kDayMs);
        checker.timerCallback();
        ASSERT_TRUE (checker.isCheckInProgress());
    }

    LocalHttpServer server;
    ManualClock clock;
};
