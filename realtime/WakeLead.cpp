#include "realtime/WakeLead.h"

#include <algorithm>
#include <cmath>

void WakeLead::noteLateness (double lateMs) noexcept
{
    const double us = std::isfinite (lateMs) ? std::max (0.0, lateMs * 1000.0) : 0.0;
    const auto bin = (std::uint8_t) std::min<double> (kBins - 1, std::floor (us / kBinUs));

    if (known == kWindow)
        --histogram[recentBins[(size_t) oldest]];
    else
        ++known;

    recentBins[(size_t) oldest] = bin;
    ++histogram[bin];
    oldest = (oldest + 1) % kWindow;

    // The quantile moves slowly; looking it up every few wake-ups is as good as every one.
    if (++sinceRelearn >= 8 && known >= kMinimumKnown)
    {
        sinceRelearn = 0;
        relearn();
    }
}

double WakeLead::leadMs (WakePrecision precision, double nowMs) noexcept
{
    if (allowanceAtMs >= 0.0)
        spinAllowanceMs = std::min (kSavedSpinMs, spinAllowanceMs + (nowMs - allowanceAtMs) * kBudgetedSpinShare);
    allowanceAtMs = nowMs;

    switch (precision)
    {
        case WakePrecision::exact:
            return exactLead;
        case WakePrecision::budgeted:
        {
            // Over about the last 32 of them, so that a change of pace is followed within a bar.
            if (lastBudgetedAtMs >= 0.0)
                budgetedEveryMs += (std::max (0.0, nowMs - lastBudgetedAtMs) - budgetedEveryMs) / 32.0;
            lastBudgetedAtMs = nowMs;

            // What the share affords each of them, spent as the spin it is expected to cost.
            const double affordedSpinMs = kPlannedPartOfShare * kBudgetedSpinShare * budgetedEveryMs;
            return spinAllowanceMs > 0.0 ? std::min (budgetedLead, leadAffordingMs (affordedSpinMs)) : 0.0;
        }
        case WakePrecision::any:
            break;
    }
    return 0.0;
}

void WakeLead::noteSpin (double spunMs) noexcept
{
    // Exact spins are owed too, so that notes do not spin beside pulses that already do; what is
    // owed is bounded, so notes spin again soon after the pulses end.
    spinAllowanceMs = std::max (-kSavedSpinMs, spinAllowanceMs - spunMs);
}

void WakeLead::relearn() noexcept
{
    exactLead = quantileMs (0.99);
    budgetedLead = quantileMs (0.90);

    // A wake-up in bin j, with a lead of k bins, spins the lead less its lateness when that is
    // shorter: summed from the earliest bin up, the mass below the lead grows the spin by a bin's
    // time per bin.
    double below = 0.0, spinMs = 0.0;
    expectedSpinAtBinMs[0] = 0.0;
    for (int k = 1; k <= kBins; ++k)
    {
        const double inBin = (double) histogram[(size_t) (k - 1)] / known;
        spinMs += below * kBinUs / 1000.0 + inBin * 0.5 * kBinUs / 1000.0;
        below += inBin;
        expectedSpinAtBinMs[(size_t) k] = spinMs;
    }
}

double WakeLead::leadAffordingMs (double spinMs) const noexcept
{
    // Until the machine is known, as if every wake-up spun its whole lead.
    if (known < kMinimumKnown)
        return spinMs;

    int k = 0;
    while (k < kBins && expectedSpinAtBinMs[(size_t) k + 1] <= spinMs)
        ++k;
    if (k == kBins)
        return kMaxLeadMs;

    // Between two bins' edges the spin grows about linearly.
    const double from = expectedSpinAtBinMs[(size_t) k], to = expectedSpinAtBinMs[(size_t) k + 1];
    const double part = to > from ? (spinMs - from) / (to - from) : 0.0;
    return std::min (kMaxLeadMs, (k + part) * kBinUs / 1000.0);
}

double WakeLead::quantileMs (double share) const noexcept
{
    // From the latest bin down, until more than the rest of the window lies above: that bin's
    // upper edge is the lateness `share` of the wake-ups kept within.
    const int allowedAbove = (int) ((1.0 - share) * known);
    int above = 0;
    int bin = kBins - 1;

    for (; bin > 0; --bin)
    {
        above += histogram[(size_t) bin];
        if (above > allowedAbove)
            break;
    }

    return std::min (kMaxLeadMs, (bin + 1) * kBinUs / 1000.0 + kMarginMs);
}
