/*
 * Downloads a small document over HTTP or HTTPS with libcurl and returns its body, or nullopt when
 * the transfer fails, is cancelled, runs out of time or answers with a status other than 200.
 * fetch blocks its caller and drives the transfer in short steps, looking at the cancel flag and
 * the deadline between them. Pieces arrive through appendPiece in a Transfer local to fetch, which
 * has to outlive the running transfer.
 */
#include "update/ReleaseInfoFetch.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>

namespace
{
constexpr int kPollMs = 50; // how soon a cancellation is noticed

struct Transfer
{
    std::string body;
    bool tooLarge = false;
};

// libcurl calls this for each piece received. The size is checked before appending, so the body
// never grows past the limit; a body of exactly kMaxBodyBytes still passes.
std::size_t appendPiece (char* data, std::size_t size, std::size_t count, void* userData)
{
    auto& transfer = *static_cast<Transfer*> (userData);
    const auto bytes = size * count;

    if (transfer.body.size() + bytes > ReleaseInfoFetch::kMaxBodyBytes)
    {
        transfer.tooLarge = true;
        return 0; // libcurl ends the transfer with an error
    }

    transfer.body.append (data, bytes);
    return bytes;
}

// The function-local static makes concurrent first calls wait for a single global initialisation,
// which has to come before the handles are made.
void initialiseCurlOnce() { [[maybe_unused]] static const auto initialised = curl_global_init (CURL_GLOBAL_DEFAULT); }

struct EasyDeleter
{
    void operator() (CURL* easy) const { curl_easy_cleanup (easy); }
};

struct MultiDeleter
{
    void operator() (CURLM* multi) const { curl_multi_cleanup (multi); }
};

// Stops at the first option libcurl refuses. It copies the strings but keeps the bare pointer to
// transfer. The casts matter because curl_easy_setopt is variadic and reads these numbers as long.
// CURLOPT_NOSIGNAL keeps time-outs from using signals, which do not suit a program with several
// threads.
bool setOptions (CURL* easy, const std::string& address, const std::string& protocols,
                 const ReleaseInfoFetch::Limits& limits, Transfer& transfer)
{
    return curl_easy_setopt (easy, CURLOPT_URL, address.c_str()) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, protocols.c_str()) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols.c_str()) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_MAXREDIRS, (long) limits.maxRedirects) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, (long) limits.connectionTimeoutMs) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_TIMEOUT_MS, (long) limits.deadlineMs) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_USERAGENT, "Zendrel") == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, appendPiece) == CURLE_OK
           && curl_easy_setopt (easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
}
} // namespace

// The list also governs redirects: an https address may not fall back to http, while an http one
// may move up to https. Another scheme, such as ftp, gives an empty list, and fetch then refuses
// the address before using libcurl.
std::string ReleaseInfoFetch::allowedProtocols (const juce::String& address)
{
    if (address.startsWithIgnoreCase ("https://"))
        return "https";

    if (address.startsWithIgnoreCase ("http://"))
        return "http,https";

    return {};
}

std::optional<std::string> ReleaseInfoFetch::fetch (const juce::String& address, const Limits& limits,
                                                    const std::atomic<bool>& cancelled)
{
    const auto protocols = allowedProtocols (address);

    if (protocols.empty())
        return std::nullopt;

    initialiseCurlOnce();
    const std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());
    const std::unique_ptr<CURLM, MultiDeleter> multi (curl_multi_init());
    Transfer transfer;

    if (easy == nullptr || multi == nullptr
        || ! setOptions (easy.get(), address.toStdString(), protocols, limits, transfer)
        || curl_multi_add_handle (multi.get(), easy.get()) != CURLM_OK)
        return std::nullopt;

    // libcurl's own time-out covers the whole transfer too; this one is counted here as well, so
    // that the bound holds whatever libcurl counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (limits.deadlineMs);
    int running = 1;
    bool ended = false;

    while (! cancelled.load() && std::chrono::steady_clock::now() < deadline)
    {
        if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
            break;

        // No transfer is running any more, whether it succeeded or failed; the messages read below
        // tell which.
        if (running == 0)
        {
            ended = true;
            break;
        }

        // Sleeps until there is socket activity or 50 ms have passed, so the loop neither spins
        // nor overlooks a cancellation for long.
        curl_multi_poll (multi.get(), nullptr, 0, kPollMs, nullptr);
    }

    // Starts as a failure, so a transfer that left no completion message is not taken for a
    // success.
    CURLcode result = CURLE_RECV_ERROR;
    int pending = 0;

    while (const auto* message = curl_multi_info_read (multi.get(), &pending))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get())
            result = message->data.result;

    long statusCode = 0;
    curl_easy_getinfo (easy.get(), CURLINFO_RESPONSE_CODE, &statusCode);
    // The easy handle has to leave the multi handle before the owners clean both up.
    curl_multi_remove_handle (multi.get(), easy.get());

    // CURLE_OK alone is not enough: libcurl also reports it for a 404 page, as no option here
    // makes HTTP errors fail. A cancelled or overdue transfer leaves ended false.
    if (! ended || result != CURLE_OK || transfer.tooLarge || statusCode != 200)
        return std::nullopt;

    // A member of a local is not moved implicitly, so without std::move the body would be copied.
    return std::move (transfer.body);
}
