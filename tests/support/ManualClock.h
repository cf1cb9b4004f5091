#pragma once

#include "base/Clock.h"

#include <atomic>

/** A clock that stands still until the test moves it. Safe to read from any thread. */
class ManualClock final : public Clock
{
public:
    explicit ManualClock (double startMs = 1000.0) : now (startMs) {}

    double nowMs() const override { return now.load(); }

    void setMs (double ms) { now.store (ms); }
    void advanceMs (double ms) { now.store (now.load() + ms); }

private:
    std::atomic<double> now;
};
