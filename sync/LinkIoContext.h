#pragma once

#include "sync/LinkSocket.h"

#include <ableton/discovery/IpV4Interface.hpp>
#include <ableton/platforms/Config.hpp>
#include <ableton/platforms/asio/AsioTimer.hpp>
#include <ableton/platforms/asio/AsioWrapper.hpp>
#include <ableton/platforms/asio/LockFreeCallbackDispatcher.hpp>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace LinkPlatformParts
{
/** The interface scanner, log and thread factory of the platform's own asio context (the one
    ableton/platforms/Config.hpp chooses for this system), so that ours differs only in sockets. */
template <typename>
struct Of;

template <typename ScanIpIfAddrsT, typename LogT, typename ThreadFactoryT>
struct Of<ableton::platforms::asio::Context<ScanIpIfAddrsT, LogT, ThreadFactoryT>>
{
    using ScanIpIfAddrs = ScanIpIfAddrsT;
    using Log = LogT;
    using ThreadFactory = ThreadFactoryT;
};

using Platform = Of<ableton::link::platform::IoContext>;
} // namespace LinkPlatformParts

/** The IO context Link's controller runs on in this program (in place of the platform's, which
    ableton/platforms/Config.hpp fixes): Link's asio context, the same thread, timers, interface
    scan and callback dispatcher, with LinkSocket for every socket it opens. It follows
    ableton/platforms/asio/Context.hpp (Link, GPL-2.0-or-later), which the controller's code
    expects of it.

    Threads: made and ended by the controller on the thread that makes and ends it; its run loop
    ("Link Main") is Link's own thread, where the sockets and timers live. */
class LinkIoContext final
{
    using Parts = LinkPlatformParts::Platform;

public:
    using Timer = ableton::platforms::asio::AsioTimer;
    using Log = typename Parts::Log;

    template <typename Handler, typename Duration>
    using LockFreeCallbackDispatcher =
        ableton::platforms::asio::LockFreeCallbackDispatcher<Handler, Duration, typename Parts::ThreadFactory>;

    template <std::size_t BufferSize>
    using Socket = LinkSocket<BufferSize, LinkIoContext>;

    LinkIoContext() : LinkIoContext (IgnoringNothing {}) {}

    /** `handler (exception)` takes each exception of type ExceptionHandler::Exception that escapes
        a handler on Link's thread, which then runs on. */
    template <typename ExceptionHandler>
    explicit LinkIoContext (ExceptionHandler handler)
        : service (std::make_unique<::asio::io_context>()), work (std::make_unique<::asio::io_context::work> (*service))
    {
        thread = Parts::ThreadFactory::makeThread (
            "Link Main",
            [] (::asio::io_context& s, ExceptionHandler h)
            {
                for (;;)
                {
                    try
                    {
                        s.run();
                        break;
                    }
                    catch (const typename ExceptionHandler::Exception& e)
                    {
                        h (e);
                    }
                }
            },
            std::ref (*service), std::move (handler));
    }

    LinkIoContext (const LinkIoContext&) = delete;
    LinkIoContext& operator= (const LinkIoContext&) = delete;
    LinkIoContext (LinkIoContext&& other) noexcept = default;
    LinkIoContext& operator= (LinkIoContext&&) = delete;

    ~LinkIoContext()
    {
        if (service != nullptr && work != nullptr)
        {
            work.reset();
            thread.join();
        }
    }

    void stop()
    {
        if (service != nullptr && work != nullptr)
        {
            work.reset();
            service->stop();
            thread.join();
        }
    }

    template <std::size_t BufferSize>
    Socket<BufferSize> openUnicastSocket (const ::asio::ip::address_v4& address)
    {
        Socket<BufferSize> socket { *service };
        auto& s = socket.native();
        s.set_option (::asio::ip::multicast::enable_loopback (address.is_loopback()));
        s.set_option (::asio::ip::multicast::outbound_interface (address));
        s.bind (::asio::ip::udp::endpoint { address, 0 });
        return socket;
    }

    template <std::size_t BufferSize>
    Socket<BufferSize> openMulticastSocket (const ::asio::ip::address_v4& address)
    {
        Socket<BufferSize> socket { *service };
        auto& s = socket.native();
        s.set_option (::asio::ip::udp::socket::reuse_address (true));
        s.set_option (::asio::socket_base::broadcast (! address.is_loopback()));
        s.set_option (::asio::ip::multicast::enable_loopback (address.is_loopback()));
        s.set_option (::asio::ip::multicast::outbound_interface (address));
        s.bind ({ ::asio::ip::address_v4::any(), ableton::discovery::multicastEndpoint().port() });
        s.set_option (
            ::asio::ip::multicast::join_group (ableton::discovery::multicastEndpoint().address().to_v4(), address));
        return socket;
    }

    std::vector<::asio::ip::address> scanNetworkInterfaces() { return scanIpIfAddrs(); }

    Timer makeTimer() const { return { *service }; }

    Log& log() { return logger; }

    template <typename Handler>
    void async (Handler handler)
    {
        ::asio::post (*service, std::move (handler));
    }

private:
    // No exception is of this type: without a handler, none is caught.
    struct IgnoringNothing
    {
        struct Exception
        {
        };
        void operator() (const Exception&) {}
    };

    std::unique_ptr<::asio::io_context> service;
    std::unique_ptr<::asio::io_context::work> work;
    std::thread thread;
    Log logger;
    typename Parts::ScanIpIfAddrs scanIpIfAddrs;
};
