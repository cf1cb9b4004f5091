#pragma once

#include <array>
#include <cstdint>

/** How exactly a wake-up must meet its time. */
enum class WakePrecision
{
    any, // only looks (decides what comes next): a plain sleep serves
    budgeted, // sends (a note): worth a spin while spins stay within a small share of a core
    exact // sends what a follower takes its tempo from (a clock pulse): worth a spin always
};

/** How much earlier than a time the timer thread must ask to be woken, so that it is running at
    that time: the lateness of this machine's own wake-ups, learnt from the thread's recent timed
    wake-ups (the kernel's timer, the scheduler and, on a virtual machine, the host's delivery of
    the interrupt all add to it, and none of it is known in advance).

    A spin costs a core for its length, so there are two leads. A time that must be exact (a clock
    pulse, whose intervals a follower locks its tempo onto) gets the lateness that all but the
    latest 1 % of the last few hundred wake-ups kept within, always. A budgeted time (a note) gets
    the lateness 90 % kept within, or less when notes come so often that kBudgetedSpinShare of a
    core spread over them affords less (a short lead for every note keeps more of them on time
    than a long one for some), and none once all spins, the exact ones included, have used more
    than that share: with a clock output's pulses spinning already, notes sleep plainly rather
    than spin away the machine. What a lead costs is what the thread spins, and a wake-up that
    comes later than its lead spins nothing: a lead shorter than most wake-ups' lateness costs
    little and takes its length off every note's lateness. So "affords" means the spin a lead is
    expected to cost, by the lateness learnt, within the planned part of the share. Any other
    time gets no lead. The 90 % lead has a small margin, and every lead is at most kMaxLeadMs.
    Fixed storage and a few hundred nanoseconds a wake-up; the timer thread's only.
*/
class WakeLead final
{
public:
    /** Longest lead, and so the longest the thread ever spins for one wake-up. */
    static constexpr double kMaxLeadMs = 0.4;

    /** The budgeted lead until enough wake-ups are known: about this machine's usual lateness.
        Exact times wait the longest lead until then: the first pulses after a start include the
        one a follower counts its bar from, and a fresh thread knows nothing of the machine yet. */
    static constexpr double kFirstLeadMs = 0.15;

    /** The share of a core that spins for budgeted times may take, on average. */
    static constexpr double kBudgetedSpinShare = 0.002;

    /** The part of it that budgeted leads are planned to cost. The rest is slack: planned at the
        whole share, the allowance that bounds the spins would run dry now and then and leave a
        run of notes with no lead at all. */
    static constexpr double kPlannedPartOfShare = 0.5;

    /** The most unused spin time (ms) that carries over, and the most that can be owed. */
    static constexpr double kSavedSpinMs = 5.0;

    /** How early (ms) the sleep for a time should end, `nowMs` on the steady clock. */
    double leadMs (WakePrecision precision, double nowMs) noexcept;

    /** One timed wake-up: how late (ms) after the deadline it asked for the thread ran. */
    void noteLateness (double lateMs) noexcept;

    /** How long (ms) the thread spun for a time it was given a lead for, of any precision. */
    void noteSpin (double spunMs) noexcept;

private:
    static constexpr int kWindow = 512; // the wake-ups the lead is learnt from
    static constexpr int kBinUs = 5; // histogram resolution
    static constexpr int kBins = 100; // 0..500 us; later ones count in the last bin
    static constexpr int kMinimumKnown = 32;
    static constexpr double kMarginMs = 0.01;


    void relearn() noexcept;
    double quantileMs (double share) const noexcept;
    double leadAffordingMs (double spinMs) const noexcept;

    std::array<std::uint8_t, kWindow> recentBins {}; // the bin of each wake-up in the window
    std::array<std::uint16_t, kBins> histogram {}; // wake-ups in the window per bin
    int known = 0; // wake-ups in the window, up to kWindow
    int oldest = 0; // the slot the next wake-up replaces once the window is full
    int sinceRelearn = 0;
    double exactLead = kMaxLeadMs;
    double budgetedLead = kFirstLeadMs;
    // The mean spin (ms) a wake-up would cost with a lead of k bins, by the window's lateness,
    // each wake-up taken at the middle of its bin; known once kMinimumKnown wake-ups are.
    std::array<double, kBins + 1> expectedSpinAtBinMs {};

    double spinAllowanceMs = kSavedSpinMs; // budgeted spin time left; grows with time
    double allowanceAtMs = -1.0; // when it was last brought up to date; < 0: never
    double budgetedEveryMs = 1000.0; // how often budgeted times come, smoothed; at first: seldom
    double lastBudgetedAtMs = -1.0; // < 0: none yet
};
