#pragma once

#include "realtime/TimingTrace.h"

#include <vector>

/** The followed clock's last seconds as the sync panel draws them: each pulse's arrival against
    the tracked grid and, beside it, each of our note-ons' send lateness, both in ms, at their
    times on the session's clock (Session::getClockTrace). */
struct ClockTrace
{
    static constexpr double kSpanMs = 10000.0;

    double nowMs = 0.0; // when it was read
    std::vector<TimingSample> arrivals; // a pulse's arrival minus its tracked time
    std::vector<TimingSample> lateness; // a note-on's sent minus meant time
};
