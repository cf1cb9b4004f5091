#pragma once

#include <atomic>
#include <cstdint>

/** What Link's sockets in this program have refused, and the measurements they hold open: one
    record for the process, since its descriptors are the process's and the program runs one Link
    (a test's second peer is a stock Link, whose sockets are not ours).

    Link opens a socket for each session it measures and would measure every session it hears of,
    so a flood of made-up sessions would hold thousands of descriptors, and the program's own
    files could no longer be opened. At most kMaxMeasurements measure at once; a session heard of
    meanwhile fails its measurement, which Link treats as a session gone (it measures it anew
    when it hears of it again).

    Threads: any (atomics); Link's own thread does the counting. */
class LinkTraffic final
{
public:
    static constexpr int kMaxMeasurements = 4;

    static LinkTraffic& get() noexcept;

    /** A measurement socket starts listening: true when it may, false when kMaxMeasurements
        already do. Every true is matched by one endMeasurement. */
    bool beginMeasurement() noexcept;
    void endMeasurement() noexcept;

    void countDropped() noexcept { dropped.fetch_add (1); }

    /** Datagrams refused before Link saw them (empty, malformed or with values out of range). */
    std::uint64_t getDropped() const noexcept { return dropped.load(); }
    /** Measurements refused because kMaxMeasurements were running. */
    std::uint64_t getRefusedMeasurements() const noexcept { return refusedMeasurements.load(); }

private:
    LinkTraffic() = default;

    std::atomic<std::uint64_t> dropped { 0 };
    std::atomic<std::uint64_t> refusedMeasurements { 0 };
    std::atomic<int> measuring { 0 };
};
