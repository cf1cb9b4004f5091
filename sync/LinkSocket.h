#pragma once

#include "sync/LinkDatagramFilter.h"
#include "sync/LinkTraffic.h"

#include <ableton/link/Measurement.hpp>
#include <ableton/platforms/Config.hpp>
#include <ableton/platforms/asio/AsioWrapper.hpp>
#include <ableton/util/SafeAsyncHandler.hpp>

#include <array>
#include <functional>
#include <memory>
#include <type_traits>

/** A UDP socket of Link's, for LinkIoContext: Link's own asio socket with three differences.

    - It always listens on. Link's socket hands a datagram to its handler, and the handler asks for
      the next one; an empty datagram was never handed on, so nothing asked again and the socket
      heard nothing more (one empty datagram to the discovery group made the program deaf to its
      peers, one to the measurement port ended its ping answers). A datagram not handed on is now
      followed by listening again here.
    - It hands on only what LinkDatagramFilter accepts: hostile values are stopped before Link
      decodes them, since Link's decoding and arithmetic divide by them and overflow on them.
    - A socket that a session's measurement listens on counts against LinkTraffic's few at once;
      beyond them it is closed at once and listens to nothing, so the measurement fails by its own
      time-out, as for a peer that never answers.

    Threads: Link's own thread (its io_context's); opened, used and closed there, as Link does. */
template <std::size_t MaxPacketSize, typename Context>
class LinkSocket final
{
public:
    explicit LinkSocket (::asio::io_context& io) : impl (std::make_shared<Impl> (io)) {}

    LinkSocket (const LinkSocket&) = delete;
    LinkSocket& operator= (const LinkSocket&) = delete;
    LinkSocket (LinkSocket&&) noexcept = default;

    /** Throws as asio does when the send fails; a closed socket (a refused measurement's) sends
        nothing. */
    std::size_t send (const std::uint8_t* data, std::size_t numBytes, const ::asio::ip::udp::endpoint& to)
    {
        if (! impl->socket.is_open())
            return 0;
        return impl->socket.send_to (::asio::buffer (data, numBytes), to);
    }

    /** Link's handler for the next datagram it accepts: `handler (from, begin, end)`. */
    template <typename Handler>
    void receive (Handler handler)
    {
        if constexpr (isMeasurement<Handler>)
        {
            if (! impl->measuring)
            {
                if (! LinkTraffic::get().beginMeasurement())
                {
                    impl->close();
                    return;
                }
                impl->measuring = true;
            }
        }

        impl->handler = std::move (handler);
        impl->listen();
    }

    ::asio::ip::udp::endpoint endpoint() const { return impl->socket.local_endpoint(); }

    /** For the context that opens it: the socket itself, to set its options and bind it. */
    ::asio::ip::udp::socket& native() noexcept { return impl->socket; }

private:
    using Buffer = std::array<std::uint8_t, MaxPacketSize>;
    using ByteIt = typename Buffer::const_iterator;

    // The handler of a session's measurement (one socket each), as Link's own type names it.
    template <typename Handler>
    static constexpr bool isMeasurement =
        std::is_same_v<Handler, ableton::util::SafeAsyncHandler<typename ableton::link::Measurement<
                                    ableton::link::platform::Clock, Context&>::Impl>>;

    struct Impl : std::enable_shared_from_this<Impl>
    {
        explicit Impl (::asio::io_context& io) : socket (io, ::asio::ip::udp::v4()) {}

        ~Impl()
        {
            close();
            if (measuring)
                LinkTraffic::get().endMeasurement();
        }

        void close()
        {
            // Link closes too when the socket may have been closed already: errors are no news.
            ::asio::error_code ignored;
            socket.shutdown (::asio::ip::udp::socket::shutdown_both, ignored);
            socket.close (ignored);
        }

        void listen()
        {
            socket.async_receive_from (::asio::buffer (buffer), sender,
                                       [weak = this->weak_from_this()] (const ::asio::error_code& error, std::size_t n)
                                       {
                                           if (auto self = weak.lock())
                                               self->received (error, n);
                                       });
        }

        void received (const ::asio::error_code& error, std::size_t n)
        {
            if (error == ::asio::error::operation_aborted || ! socket.is_open())
                return; // closed: nothing more comes

            if (! error && n <= MaxPacketSize && LinkDatagramFilter::accepts (buffer.data(), n))
            {
                // Link's handler asks for the next datagram itself (or, a measurement that is
                // over, does not).
                // It is moved out first: asking again replaces it while it runs.
                auto current = std::move (handler);
                current (sender, buffer.cbegin(), buffer.cbegin() + (std::ptrdiff_t) n);
                return;
            }

            if (! error)
                LinkTraffic::get().countDropped();
            listen();
        }

        ::asio::ip::udp::socket socket;
        ::asio::ip::udp::endpoint sender;
        Buffer buffer {};
        std::function<void (const ::asio::ip::udp::endpoint&, ByteIt, ByteIt)> handler;
        bool measuring = false; // a measurement's, counted in LinkTraffic
    };

    std::shared_ptr<Impl> impl;
};
