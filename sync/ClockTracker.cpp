#include "sync/ClockTracker.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace
{
using MidiClock::kTimingClock, MidiClock::kStart, MidiClock::kContinue, MidiClock::kStop;

constexpr double kLongestGapMs = 2000.0; // the follower's time-out: the clock was lost
constexpr double kMinOffLineMs = 1.0; // a pulse this close to the line is never off it
constexpr double kOffLineScales = 4.0; // ... nor one within this many running RMS residuals
constexpr int kOffRunForNewTempo = 3;
constexpr double kResidualWeight = 1.0 / 48.0; // the running RMS follows about two beats
constexpr double kJitterQuantile = 0.99;
constexpr double kTempoMargin = 1.02; // predictions from lines just outside 20..300 BPM

/** A least-squares line through (x, y) points given by `point (i, x, y)` for i < n, centred for
    precision; false when the points do not determine one. */
template <typename PointAt>
bool fit (int n, PointAt point, double& slope, double& meanX, double& meanY)
{
    double sx = 0.0, sy = 0.0;
    int used = 0;

    for (int i = 0; i < n; ++i)
    {
        double x = 0.0, y = 0.0;
        if (point (i, x, y))
        {
            sx += x;
            sy += y;
            ++used;
        }
    }

    if (used < 2)
        return false;

    meanX = sx / used;
    meanY = sy / used;
    double sxx = 0.0, sxy = 0.0;

    for (int i = 0; i < n; ++i)
    {
        double x = 0.0, y = 0.0;
        if (point (i, x, y))
        {
            sxx += (x - meanX) * (x - meanX);
            sxy += (x - meanX) * (y - meanY);
        }
    }

    if (! (sxx > 0.0))
        return false;

    slope = sxy / sxx;
    return true;
}

double bpmOfInterval (double pulseMs)
{
    const double raw = pulseMs > 0.0 ? 60000.0 / (pulseMs * ClockTracker::kPulsesPerBeat) : ClockTracker::kMaxBpm;
    return juce::jlimit (ClockTracker::kMinBpm, ClockTracker::kMaxBpm, raw);
}
} // namespace

ClockTracker::ClockTracker (const Clock& c) : clock (c) {}

void ClockTracker::handleMessage (const juce::MidiMessage& message)
{
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    if (message.getRawDataSize() < 1)
        return;

    const auto status = message.getRawData()[0];

    if (status == kTimingClock)
        addPulse (clock.nowMs());
    else if (status == kStart || status == kContinue || status == kStop)
        restart();
}

void ClockTracker::restart()
{
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    restartFrom (0);
}

void ClockTracker::reset()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    restart();
    newest = -1;
    residualScaleMs = 1.5;
    bpm = 0.0;
    jitterMs = 0.0;
    driftPpmPerMinute = 0.0;
    dropouts = 0;
}

void ClockTracker::restartFrom (int keep)
{
    count = std::min (keep, count);
    for (int age = 0; age < count; ++age)
        offLine[(size_t) ((newest - age + kFitPulses) % kFitPulses)] = false;

    pulsesSinceRestart = count;
    fitted = false;
    predicting = false;
    tracking = false;
    hasDrift = false;
    offRun = 0;
    offSide = 0;
    driftCount = 0;
    driftNewest = -1;
    beatPulses = 0;
    beatIndexSum = beatMsSum = 0.0;
    fitLine();
}

double ClockTracker::timeAt (int age) const { return arrivals[(size_t) ((newest - age + kFitPulses) % kFitPulses)]; }

void ClockTracker::addPulse (double arrivalMs)
{
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    if (count > 0)
    {
        const double gap = arrivalMs - timeAt (0);
        const bool dropout = fitted && gap > kDropoutIntervals * line.slope;

        if (dropout || gap > kLongestGapMs)
        {
            if (dropout)
                ++dropouts;
            restartFrom (0);
        }
    }

    // Against the grid the line gave it before it came (a dropout has just forgotten the line).
    if (fitted)
        arrivalErrors.record (arrivalMs, arrivalMs - (timeAt (0) + line.intercept + line.slope));

    const bool off = fitted && isOffTheLine (arrivalMs);

    newest = (newest + 1) % kFitPulses;
    arrivals[(size_t) newest] = arrivalMs;
    offLine[(size_t) newest] = off;
    count = std::min (count + 1, kFitPulses);
    ++pulsesSinceRestart;

    fitLine();

    if (! off)
        addToDriftBeat (arrivalMs);

    publishJitter();
}

bool ClockTracker::isOffTheLine (double arrivalMs)
{
    const double residual = arrivalMs - (timeAt (0) + line.intercept + line.slope);
    const double limit = std::max (kMinOffLineMs, kOffLineScales * residualScaleMs);

    if (std::abs (residual) <= limit)
    {
        offRun = 0;
        residualScaleMs = std::sqrt (residualScaleMs * residualScaleMs
                                     + (residual * residual - residualScaleMs * residualScaleMs) * kResidualWeight);
        return false;
    }

    const int side = residual > 0.0 ? 1 : -1;
    offRun = side == offSide ? offRun + 1 : 1;
    offSide = side;

    if (offRun < kOffRunForNewTempo)
        return true;

    // Several pulses in a row off on one side: a new tempo. The line starts afresh from the pulse
    // before the first of them (which the new tempo shares with the old), this one included.
    restartFrom (offRun);
    return false;
}

void ClockTracker::fitLine()
{
    double slope = 0.0, meanX = 0.0, meanY = 0.0;
    const double latest = count > 0 ? timeAt (0) : 0.0;
    int inLine = 0;

    for (int age = 0; age < count; ++age)
        inLine += offLine[(size_t) ((newest - age + kFitPulses) % kFitPulses)] ? 0 : 1;

    const bool ok = inLine >= kMinFitPulses
                    && fit (
                        count,
                        [this, latest] (int age, double& x, double& y)
                        {
                            const auto slot = (size_t) ((newest - age + kFitPulses) % kFitPulses);
                            x = -age;
                            y = arrivals[slot] - latest;
                            return ! offLine[slot];
                        },
                        slope, meanX, meanY);

    fitted = ok && slope > 0.0;
    tracking = fitted;
    predicting = false;

    if (! fitted)
        return;

    line.slope = slope;
    line.intercept = meanY - slope * meanX;
    bpm = bpmOfInterval (slope);

    const double rawBpm = 60000.0 / (slope * kPulsesPerBeat);
    // A sender set to the end of the range may run a little fast or slow.
    predicting = inLine >= kMinPredictionPulses && rawBpm >= kMinBpm / kTempoMargin && rawBpm <= kMaxBpm * kTempoMargin;
}

void ClockTracker::publishJitter()
{
    if (! fitted)
        return;

    std::array<double, kJitterPulses> residuals {};
    const int n = std::min (count, kJitterPulses);
    const double latest = timeAt (0);

    for (int age = 0; age < n; ++age)
        residuals[(size_t) age] = std::abs (timeAt (age) - (latest + line.intercept - line.slope * age));

    const auto rank = (size_t) std::max (0, (int) std::ceil (kJitterQuantile * n) - 1);
    std::nth_element (residuals.begin(), residuals.begin() + (std::ptrdiff_t) rank, residuals.begin() + n);
    jitterMs = residuals[rank];
}

void ClockTracker::addToDriftBeat (double arrivalMs)
{
    if (driftCount == 0 && beatPulses == 0)
        beatBaseMs = arrivalMs;

    beatIndexSum += (double) pulsesSinceRestart;
    beatMsSum += arrivalMs - beatBaseMs;

    if (++beatPulses < kPulsesPerBeat)
        return;

    if (driftCount == 0)
        driftFirstMs = arrivalMs;

    driftNewest = (driftNewest + 1) % (int) driftBeats.size();
    driftBeats[(size_t) driftNewest] = { beatIndexSum / beatPulses, beatMsSum / beatPulses, arrivalMs };
    driftCount = std::min (driftCount + 1, (int) driftBeats.size());
    beatPulses = 0;
    beatIndexSum = beatMsSum = 0.0;
    fitDrift();
}

void ClockTracker::fitDrift()
{
    const auto size = (int) driftBeats.size();
    const double newestMs = driftBeats[(size_t) driftNewest].endMs;

    // Shown once a whole minute has been measured.
    if (newestMs - driftFirstMs < kDriftSpanMs)
        return;

    const auto beatAt = [this, size] (int age) -> const DriftBeat&
    { return driftBeats[(size_t) ((driftNewest - age + size) % size)]; };

    const double since = newestMs - kDriftSpanMs;
    int n = 0;
    while (n < driftCount && beatAt (n).endMs >= since)
        ++n;

    if (n < kMinDriftBeats)
        return;

    // A parabola through the beats' mean times against their mean pulse index: its slope is the
    // pulse interval, its curvature how fast the interval changes. Centred and scaled, so that
    // the sums stay well within a double's precision.
    double meanX = 0.0, meanY = 0.0;
    for (int age = 0; age < n; ++age)
    {
        meanX += beatAt (age).meanIndex;
        meanY += beatAt (age).meanMs;
    }
    meanX /= n;
    meanY /= n;
    const double scale = std::max (1.0, 0.5 * (beatAt (0).meanIndex - beatAt (n - 1).meanIndex));

    double s2 = 0.0, s3 = 0.0, s4 = 0.0, t0 = 0.0, t1 = 0.0, t2 = 0.0;
    for (int age = 0; age < n; ++age)
    {
        const double u = (beatAt (age).meanIndex - meanX) / scale;
        const double y = beatAt (age).meanMs - meanY;
        s2 += u * u;
        s3 += u * u * u;
        s4 += u * u * u * u;
        t0 += y;
        t1 += u * y;
        t2 += u * u * y;
    }

    // y = a + b u + c u^2 by the normal equations (the sum of u is 0), by Cramer's rule.
    const double s0 = n;
    const double det = s0 * (s2 * s4 - s3 * s3) - s2 * s2 * s2;
    if (! (std::abs (det) > 0.0))
        return;

    const double b = (s0 * (t1 * s4 - s3 * t2) + t0 * s2 * s3 - s2 * s2 * t1) / det;
    const double c = (s0 * (s2 * t2 - s3 * t1) - t0 * s2 * s2) / det;
    const double intervalMs = b / scale; // at the window's middle

    if (! (intervalMs > 0.0))
        return;

    // The interval's change per pulse, per ms (a pulse lasts intervalMs), relative to it, a minute.
    const double changePerPulse = 2.0 * c / (scale * scale);
    driftPpmPerMinute = changePerPulse / (intervalMs * intervalMs) * 60000.0 * 1.0e6;
    hasDrift = true;
}

std::optional<double> ClockTracker::predictPulseMs (int ahead) const
{
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    if (! predicting)
        return std::nullopt;

    return timeAt (0) + line.intercept + line.slope * ahead;
}

std::optional<double> ClockTracker::getPulseIntervalMs() const
{
    ZENDREL_ONE_THREAD_AT_A_TIME (inputThread);
    if (! predicting)
        return std::nullopt;

    return line.slope;
}

ClockTracker::Health ClockTracker::getHealth() const
{
    Health health;
    health.tracking = tracking;
    health.bpm = bpm;
    health.jitterMs = jitterMs;
    health.hasDrift = hasDrift;
    health.driftPpmPerMinute = driftPpmPerMinute;
    health.dropouts = dropouts;
    return health;
}
