#pragma once

#include "engine/BindableControls.h"

#include <optional>

/** What one controller binding makes of the values that arrive: the value in the control's units
    (BindableControls), and whether to write it.

    "Pickup" takes over only once the incoming value meets the control's: it comes within 2 % of
    the range (a level) or onto the control's item (steps, toggle), or crosses it between two
    messages (so that a sweep that jumps over the value in one message still takes over). Until
    then nothing is written, so nothing jumps. Once taken over it follows, until the control is
    changed from elsewhere (the mouse, another binding), when it picks up anew. "Jump" writes every
    value.

    Plain state of one thread (the MIDI input thread, under the learner's lock); no allocation. */
class BindingPickup final
{
public:
    static constexpr double kPickupWindow = 0.02; // of a level's range

    /** The value in the control's units for a controller value `raw` of 0..maxRaw (127, or 16383
        for a 14-bit pair): a level's position, an item of `numValues` equal parts, a toggle's on
        from the upper half. */
    static double valueOf (int raw, int maxRaw, const BindableControls::Control& control) noexcept;

    /** Forgets what arrived: the next value picks up anew. */
    void reset() noexcept { *this = {}; }

    /** `target` arrived for a control that holds `current` now: the value to write, or none. */
    std::optional<double> take (double target, double current, BindableControls::Kind kind, bool jump) noexcept;

    /** What the control holds after the write (as read back, so that its own rounding counts). */
    void written (double value) noexcept { lastWritten = value; }

    bool isEngaged() const noexcept { return engaged; }

private:
    bool meets (double a, double b, BindableControls::Kind kind) const noexcept;

    bool hasIncoming = false;
    double lastIncoming = 0.0;
    bool engaged = false;
    double lastWritten = 0.0;
};
