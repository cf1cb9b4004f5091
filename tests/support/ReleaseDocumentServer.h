#pragma once

#include "tests/support/LocalHttpServer.h"
#include "tests/support/MessagePump.h"
#include "update/VersionChecker.h"

#include <cstdlib>
#include <string>

/** A loopback server offering one release document where the program looks for it, for tests of
    whole screens and windows that show the update banner. */
struct ReleaseDocumentServer
{
    static constexpr const char* kPath = "/version/zendrel.json";

    /** Requests stay on this machine: a proxy from the environment would carry them off it. */
    static void keepRequestsLocal()
    {
        ::setenv ("no_proxy", "*", 1);
        ::setenv ("NO_PROXY", "*", 1);
    }

    explicit ReleaseDocumentServer (const std::string& document)
    {
        keepRequestsLocal();
        server.setResponse (kPath, { 200, document, {} });
    }

    juce::String getUrl() const { return server.getUrl (kPath); }

    /** Stops the server; true once no check thread is left. */
    bool stopAndWaitForChecks()
    {
        server.stop();
        return pumpMessagesUntil ([] { return VersionChecker::getChecksInFlight() == 0; });
    }

    LocalHttpServer server;
};
