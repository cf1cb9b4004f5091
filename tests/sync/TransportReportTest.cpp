/*
 * Drives one report through a fixed sequence of starts, tempos and stops, and compares the whole
 * ordered log of observer calls. The order matters, since whether a tempo is told depends on what
 * was told before it.
 */
#include "sync/TransportReport.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace
{
/** Every call, as "start 120.00", "stop" or "tempo 121.50". */
struct RecordingObserver final : TransportObserver
{
    void transportStarted (float bpm) noexcept override { told.push_back ("start " + format (bpm)); }
    void transportStopped() noexcept override { told.push_back ("stop"); }
    void tempoChanged (float bpm) noexcept override { told.push_back ("tempo " + format (bpm)); }

    // Two decimals match the hundredth that counts as a move: 120.0099, if wrongly told, would
    // show up as "tempo 120.01".
    static std::string format (float bpm) { return juce::String (bpm, 2).toStdString(); }

    std::vector<std::string> told;
};
} // namespace

TEST (TransportReport, TellsTheTempoThatPlaysAndOnlyMovesOfAHundredthOrMore)
{
    RecordingObserver observer;
    TransportReport report;

    report.started (120.0f);
    report.tempoIs (121.0f);
    EXPECT_TRUE (observer.told.empty()) << "no observer yet";

    // Attaching replays nothing: the log begins with the start below, not with the 120 or 121
    // reported earlier.
    report.setObserver (&observer);
    report.started (120.0f);
    report.tempoIs (120.004f); // jitter
    report.tempoIs (120.0099f);
    report.tempoIs (120.02f); // a hundredth from what was told
    report.tempoIs (1500.0f); // plays at 1000
    report.tempoIs (0.0f); // plays nothing
    report.stopped();
    // Setting even the same observer forgets the last told tempo, so the next 0 is told although
    // 0.00 was the last one logged.
    report.setObserver (&observer); // told again, whatever it is
    report.tempoIs (0.0f);
    report.started (2000.0f);

    const std::vector<std::string> expected { "start 120.00", "tempo 120.02", "tempo 1000.00", "tempo 0.00",
                                              "stop",         "tempo 0.00",   "start 1000.00" };
    EXPECT_EQ (observer.told, expected);

    report.setObserver (nullptr);
    report.stopped();
    EXPECT_FALSE (report.hasObserver());
    EXPECT_EQ (observer.told.size(), expected.size());
}
