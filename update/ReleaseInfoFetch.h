#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <string>

/** One bounded GET of the release-information document, over libcurl directly: juce::URL offers
    neither a limit on the protocols a redirect may switch to, nor a deadline for the whole
    transfer, nor a way to stop it promptly from another thread.
*/
namespace ReleaseInfoFetch
{
/** Bodies longer than this fail the fetch (a release document is a few hundred bytes). They are
    read in pieces and never held beyond this size. */
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

struct Limits
{
    int connectionTimeoutMs = 10000; ///< to connect to each server
    int deadlineMs = 10000; ///< for everything: redirects, connections and the body
    int maxRedirects = 5;
};

/** The protocols a fetch of `address` may use, its redirects included, as libcurl names them:
    "https" for an https address, "http,https" for an http one (such as a test server on the
    loopback interface); empty for any other address, which is not fetched at all. */
std::string allowedProtocols (const juce::String& address);

/** Blocks the calling (check) thread. GETs `address`, following at most limits.maxRedirects
    redirects and only to allowedProtocols (address). Gives the body when the last response has
    status 200 and arrived whole, within kMaxBodyBytes and limits.deadlineMs; nothing on any
    failure. Gives up, with nothing, within about 50 ms of `cancelled` turning true (written by
    another thread). */
std::optional<std::string> fetch (const juce::String& address, const Limits& limits,
                                  const std::atomic<bool>& cancelled);
} // namespace ReleaseInfoFetch
