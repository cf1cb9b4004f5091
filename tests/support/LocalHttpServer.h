#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** A small real HTTP/1.1 server on 127.0.0.1 at a free port, for tests that need a network peer.
    It answers each request with the response prepared for its path (404 with an empty body for any
    other path) and closes the connection. It can hold requests unanswered ("stall") and redirect.
    It listens from construction until stop() or destruction; afterwards its port refuses
    connections. All members are safe to call from any thread.
*/
class LocalHttpServer final
{
public:
    struct Response
    {
        int statusCode = 200;
        std::string body;
        std::string location; ///< sent as the Location header when not empty
        /** Sent without a length, over and over, until the client goes away or the server stops. */
        bool endless = false;
        /** When positive, the body goes out one byte at a time with this pause before each. */
        int msPerByte = 0;

        /** A 302 to `target`, a path on this server or a full address. */
        static Response redirectTo (const std::string& target);
    };

    struct Request
    {
        std::string method;
        std::string path;
    };

    LocalHttpServer();
    ~LocalHttpServer();

    /** False when no listening socket could be made; every test using the server should check. */
    bool isListening() const;
    int getPort() const;
    /** "http://127.0.0.1:<port>" followed by `path`. */
    juce::String getUrl (const std::string& path) const;

    void setResponse (const std::string& path, const Response& response);

    /** From now on requests are read and counted but not answered until releaseStalled() or
        stop(); stop() closes them unanswered. */
    void stallRequests();
    /** Ends stalling: waiting requests get the response their path has now. */
    void releaseStalled();

    /** Stops listening, closes stalled requests unanswered and waits for every connection's
        thread. Idempotent. */
    void stop();

    /** Connections accepted so far, whether or not they sent a request. */
    int getConnectionCount() const;
    /** Requests read so far, in order of arrival. */
    std::vector<Request> getRequests() const;
    int getRequestCount() const;
    /** Blocks until at least `count` requests have been read; false after `timeoutMs`. */
    bool waitForRequests (int count, int timeoutMs) const;

private:
    void acceptConnections();
    void serve (int connection);
    bool readRequest (int connection, Request& request);
    void answer (int connection, const Request& request);
    /** Sends `data`; false when the client has gone or the server stops. */
    bool send (int connection, const std::string& data, int msPerByte);

    int listener = -1;
    int port = 0;
    int wakePipe[2] = { -1, -1 }; // written by stop() to end the accept loop

    // Every member below is touched by the test's threads, the accept thread and the connection
    // threads; `mutex` guards them, except `stopping` (atomic).
    mutable std::mutex mutex;
    mutable std::condition_variable changed; // a request arrived, stalling ended or stop began
    std::atomic<bool> stopping { false };
    bool stalling = false;
    std::map<std::string, Response> responses;
    std::vector<Request> requests;
    int connectionCount = 0;
    std::vector<std::thread> connectionThreads;

    std::thread acceptThread; // started last, joined by stop()
};
