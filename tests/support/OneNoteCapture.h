#pragma once

#include "capture/CaptureRecorder.h"
#include "tests/support/ManualClock.h"

/** A capture of one note (60, channel 1, slot 0) held for half a second at 120 BPM between a start
    and a stop: the least that a capture save writes a file for. */
inline CaptureSnapshot oneNoteCapture()
{
    ManualClock clock;
    CaptureRecorder recorder (clock);
    recorder.recordStart (120.0f);
    recorder.recordNoteOn (0, 1, 1, 60, 100, { 1, 1 });
    clock.advanceMs (500.0);
    recorder.recordStop();
    return recorder.takeSnapshot();
}
