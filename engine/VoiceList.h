#pragma once

#include "base/ThreadCheck.h"
#include "engine/LoopHistory.h"
#include "engine/VoiceParameters.h"
#include "engine/UserScales.h"
#include "engine/VoiceTiming.h"
#include "midi/DeviceRouting.h"
#include "midi/MIDIOutputPool.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The engine's voices as a list: the voice records in display order and the timing record beside
    each (the same length and order), kept in step as voices are added, removed and loaded, each
    record with an identity of its own for its life (VoiceTiming::voiceId, never given to another
    voice); each voice's route to its device, as DeviceRouting decides from the pool's list; and
    the loops each voice played.

    Threads: a part of SequencerEngine. The records are the engine's, under the engine lock: the
    operations marked "engine lock held" are called with it; the others (message thread only,
    asserted) take it through the host, and open devices outside it.
*/
class VoiceList final
{
public:
    /** What the list needs from the engine it works in. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The engine lock, which guards the voices and their timing records. */
        virtual const OwnedCriticalSection& getVoicesLock() const noexcept = 0;

        /** A voice's route changed: the timer thread plans anew. Called with that lock held. */
        virtual void voiceRerouted() = 0;
    };

    /** Works on the engine's `voices` and their `timing` records, draws new voices from `random`
        and opens their devices through `pool`; all of them must outlive the list. */
    VoiceList (Host& host, MIDIOutputPool& pool, std::vector<VoiceParameters>& voices, std::vector<VoiceTiming>& timing,
               RandomSource& random);

    // Engine lock held ----------------------------------------------------------------------

    /** Appends a generated voice whose timing record knows nothing yet: the timer adopts its grid
        on its next pass. */
    void appendGenerated();

    /** Appends a generated voice on channel count + 1 whose grids start at `now` with its step
        length at `bpm`, and returns its timing record (for it to join running grids); null at
        kMaxVoices, appending nothing. */
    VoiceTiming* addGenerated (double now, float bpm);

    /** Whether voice `index` can go: it is one, and not the last. */
    bool isRemovable (int index) const noexcept;
    /** Erases voice `index` and its timing record (later ones move down one place). */
    void erase (int index);

    /** Replaces every voice by `loaded`, each on the slot at its index in `slots` (what
        openDevices gave), with timing records that know nothing yet; one generated voice when
        `loaded` is empty. */
    void replace (std::vector<VoiceParameters>&& loaded, const std::vector<int>& slots);

    /** Moves every voice's playhead to step 0. */
    void resetStepPositions();

    /** Every voice on a slot `scales` no longer holds plays Chromatic. */
    void fallBackFromLostScales (const UserScales& scales);

    // Message thread ------------------------------------------------------------------------

    /** Stores the voice's device identifier and name and routes it to what DeviceRouting decides
        from the pool's list, opening that device first. Nothing for a record that is not one of
        the list's. */
    void setDevice (const VoiceParameters* voice, const juce::String& identifier, const juce::String& name);

    /** Routes the voice anew from the pool's list and returns the decision: a device found under
        a new identifier becomes the voice's; one away leaves the voice silent but keeps its
        strings; a name without an identifier is dropped. */
    DeviceRouting::Decision refreshDevice (const VoiceParameters* voice);

    /** refreshDevice for every voice. */
    void refreshDevices();

    /** The slot each of `loaded`'s voices plays on, its device opened. */
    std::vector<int> openDevices (const std::vector<VoiceParameters>& loaded);

    /** The loops the voice played, newest first (a whole copy). */
    std::vector<PlayedLoop> getLoopHistory (const VoiceParameters* voice) const;

    /** Turns the voice's lane (0..CcLane::kMaxLanes - 1) on, its values drawn anew from its range
        with the engine's random source, or off. Nothing for a record that is not the list's. */
    void setCcLaneEnabled (const VoiceParameters* voice, int lane, bool on);

    /** Deletes `slot` from `scales`, every voice on it playing Chromatic from its next step; returns
        those voices' indexes (none for an empty slot). */
    std::vector<int> dropUserScale (UserScales& scales, int slot);

    /** Puts `loop` back into the voice's pattern, held as pictured for the rest of the pass and
        one whole pass more (VoiceTiming::wrapsHeldAsRestored); false when `voice` is not one of the
        list's or the loop has no steps. */
    bool restoreLoop (const VoiceParameters* voice, const PlayedLoop& loop);

private:
    int indexOf (const VoiceParameters* voice) const noexcept;
    VoiceTiming makeTiming (double startMs, double durationMs, int ticks);

    Host& host;
    MIDIOutputPool& pool;
    std::vector<VoiceParameters>& voices; // the engine's, under the engine lock
    std::vector<VoiceTiming>& timing; // the engine's, under the engine lock
    RandomSource& random; // the engine's, under the engine lock
    std::uint32_t nextVoiceId = 1; // engine lock
};
