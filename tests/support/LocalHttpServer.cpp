#include "tests/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>

namespace
{
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL; // a client that gave up must not kill the test with SIGPIPE
#else
constexpr int kSendFlags = 0;
#endif

// The longest that a reading or sending thread waits on its socket before it looks at the stopping
// flag again.
constexpr int kPollMs = 50;
constexpr size_t kMaxRequestBytes = 65536;

const char* reasonPhrase (int statusCode)
{
    switch (statusCode)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

} // namespace

// answer() writes the target into the Location header as it stands; an empty target sends no such
// header.
LocalHttpServer::Response LocalHttpServer::Response::redirectTo (const std::string& target)
{
    Response response;
    response.statusCode = 302;
    response.location = target;
    return response;
}

LocalHttpServer::LocalHttpServer()
{
    listener = ::socket (AF_INET, SOCK_STREAM, 0);

    if (listener < 0 || ::pipe (wakePipe) != 0)
        return;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0; // the system picks a free port

    socklen_t length = sizeof (address);

    // getsockname replaces the 0 in address with the port the system picked. The port is published
    // and the thread started only when all three calls succeed.
    if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 16) != 0
        || ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
    {
        ::close (listener);
        listener = -1;
        return;
    }

    port = ntohs (address.sin_port);
    acceptThread = std::thread ([this] { acceptConnections(); });
}

LocalHttpServer::~LocalHttpServer()
{
    // The pipe may be closed only after this, because the accept thread polls it until it is
    // joined.
    stop();

    for (auto fd : wakePipe)
        if (fd >= 0)
            ::close (fd);
}

bool LocalHttpServer::isListening() const
{
    return port != 0 && ! stopping.load();
}

int LocalHttpServer::getPort() const
{
    return port;
}

juce::String LocalHttpServer::getUrl (const std::string& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + juce::String (path);
}

void LocalHttpServer::setResponse (const std::string& path, const Response& response)
{
    std::lock_guard<std::mutex> lock (mutex);
    responses[path] = response;
}

void LocalHttpServer::stallRequests()
{
    std::lock_guard<std::mutex> lock (mutex);
    stalling = true;
}

void LocalHttpServer::releaseStalled()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        stalling = false;
    }
    changed.notify_all();
}

void LocalHttpServer::stop()
{
    // Only the first call does the work; a later one, such as the destructor's after an explicit
    // stop(), returns at once.
    if (stopping.exchange (true))
        return;

    // Taking the lock once orders the flag before any waiter's next look at it.
    {
        std::lock_guard<std::mutex> lock (mutex);
    }
    changed.notify_all();

    if (acceptThread.joinable())
    {
        const char wake = 1;
        // The accept thread polls without a timeout, so without this byte it would sleep on until
        // a client connected, and the join with it.
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);
        acceptThread.join();
    }

    // No new connection threads after the accept thread has ended.
    for (auto& thread : connectionThreads)
        thread.join();

    connectionThreads.clear();

    if (listener >= 0)
    {
        ::close (listener);
        listener = -1;
    }
}

std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return requests;
}

int LocalHttpServer::getConnectionCount() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return connectionCount;
}

// Counts requests whose head was read to the end, so it can be lower than the connection count.
int LocalHttpServer::getRequestCount() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return (int) requests.size();
}

bool LocalHttpServer::waitForRequests (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock (mutex);
    // The condition is tested before waiting, so requests that came earlier count. A timeout
    // returns false.
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                             [&] { return (int) requests.size() >= count; });
}

void LocalHttpServer::acceptConnections()
{
    for (;;)
    {
        pollfd fds[2] = { { listener, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };

        // An interrupted poll leaves both revents at 0 and so reaches the `continue` below.
        if (::poll (fds, 2, -1) < 0 && errno != EINTR)
            return;

        if (stopping.load() || (fds[1].revents & POLLIN) != 0)
            return;

        if ((fds[0].revents & POLLIN) == 0)
            continue;

        const auto connection = ::accept (listener, nullptr, nullptr);

        if (connection < 0)
            continue;

        // Held while the thread is added. Finished threads stay in the list until stop() joins
        // them.
        std::lock_guard<std::mutex> lock (mutex);
        ++connectionCount;
        connectionThreads.emplace_back ([this, connection] { serve (connection); });
    }
}

void LocalHttpServer::serve (int connection)
{
    Request request;

    if (readRequest (connection, request))
    {
        bool answered = false;

        {
            std::unique_lock<std::mutex> lock (mutex);
            // Recorded before the stall, so that a test can wait for a request to arrive while its
            // answer is still held back.
            requests.push_back (request);
            changed.notify_all();
            changed.wait (lock, [this] { return ! stalling || stopping.load(); });
            // A stop during the stall ends the wait too, and the client then gets no answer.
            answered = ! stopping.load();
        }

        if (answered)
            answer (connection, request);
    }

    // Let the client read to the end before the socket goes away, so that it sees no reset.
    ::shutdown (connection, SHUT_WR);
    char drain[256];
    pollfd fd { connection, POLLIN, 0 };

    // Ends when the client closes its side, on an error, or after a second in which nothing
    // arrives.
    while (::poll (&fd, 1, 1000) > 0 && ::recv (connection, drain, sizeof (drain), 0) > 0)
    {
    }

    ::close (connection);
}

// Reads up to the blank line that ends the head. A request body is not waited for, and any part of
// it that came along is ignored.
bool LocalHttpServer::readRequest (int connection, Request& request)
{
    std::string received;
    char buffer[1024];

    while (received.find ("\r\n\r\n") == std::string::npos)
    {
        if (stopping.load() || received.size() > kMaxRequestBytes)
            return false;

        pollfd fd { connection, POLLIN, 0 };

        // Nothing yet: go round again, past the check of the stopping flag.
        if (::poll (&fd, 1, kPollMs) <= 0)
            continue;

        const auto n = ::recv (connection, buffer, sizeof (buffer), 0);

        if (n <= 0)
            return false;

        received.append (buffer, (size_t) n);
    }

    // "GET /a HTTP/1.1" gives the method "GET" and the path "/a"; the version is not kept.
    std::istringstream requestLine (received.substr (0, received.find ("\r\n")));
    requestLine >> request.method >> request.path;
    return ! request.method.empty();
}

void LocalHttpServer::answer (int connection, const Request& request)
{
    Response response;

    {
        // The response is copied, so a slow send does not hold the lock. The path must match
        // exactly, query included; otherwise the answer is an empty 404.
        std::lock_guard<std::mutex> lock (mutex);
        const auto found = responses.find (request.path);
        response = found != responses.end() ? found->second : Response { 404, {}, {} };
    }

    std::ostringstream head;
    head << "HTTP/1.1 " << response.statusCode << ' ' << reasonPhrase (response.statusCode) << "\r\n"
         << "Content-Type: application/json\r\n";

    // Without a length the client can tell the end only by the closing of the connection.
    if (! response.endless)
        head << "Content-Length: " << response.body.size() << "\r\n";

    head << "Connection: close\r\n";

    if (! response.location.empty())
        head << "Location: " << response.location << "\r\n";

    head << "\r\n";

    // The head goes out at full speed; only the body is slowed down.
    if (! send (connection, head.str(), 0) || ! send (connection, response.body, response.msPerByte))
        return;

    // Repeats the body until the client leaves or the server stops. An empty body is excluded
    // because sending it succeeds at once and the loop would never end.
    while (response.endless && ! response.body.empty() && send (connection, response.body, response.msPerByte))
    {
    }
}

// Returns true once all the data is handed to the socket, and false when the server stops or the
// connection fails.
bool LocalHttpServer::send (int connection, const std::string& data, int msPerByte)
{
    size_t sent = 0;

    while (sent < data.size())
    {
        if (stopping.load())
            return false;

        if (msPerByte > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (msPerByte));

        // A client that stops reading must not hold stop() up.
        pollfd fd { connection, POLLOUT, 0 };

        if (::poll (&fd, 1, kPollMs) <= 0)
            continue;

        // A slowed body goes one byte per pause: 100 bytes at 10 ms each take at least a second.
        const auto chunk = msPerByte > 0 ? (size_t) 1 : data.size() - sent;
        const auto n = ::send (connection, data.data() + sent, chunk, kSendFlags | MSG_DONTWAIT);

        // The socket had no room after all; the same bytes are tried again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;

        if (n <= 0)
            return false;

        // A send may take only part of the chunk, and the next round goes on from there.
        sent += (size_t) n;
    }

    return true;
}
