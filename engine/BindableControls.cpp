/*
 * Holds the table of controls that can be set from outside by one number, and the lookups into it.
 * Each entry pairs a function that reads a setting as a number with one that writes it back:
 * levels run from 0 to 1, steps are item numbers from 0, toggles are 0 or 1. The write functions
 * bring their input into range themselves before it reaches the voice's parameters or the engine.
 * Entries that belong to a voice dereference the voice pointer without a check, so it must not be
 * null for them; tempo and sync offset ignore it.
 */
#include "engine/BindableControls.h"

#include "engine/SequencerEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
using BindableControls::Control;
using BindableControls::Kind;

int toIndex (double value, int numValues) noexcept { return std::clamp ((int) std::lround (value), 0, numValues - 1); }

// The field is a template argument rather than a function argument, so the two lambdas need no
// capture and each field gets its own pair.
template <Relaxed<float> VoiceParameters::*field>
constexpr Control voiceLevel (const char* key, const char* caption)
{
    // A level has no items, hence the 0. The value is stored as it is, so this suits only fields
    // whose own range is 0 to 1; others, such as velocity and swing, have entries that scale.
    return { key,
             caption,
             Kind::level,
             0,
             true,
             false,
             [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (double) (v->*field).load(); },
             [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
             { (v->*field) = (float) std::clamp (x, 0.0, 1.0); } };
}

// A whole-number field shown as items: item i holds first + i.
template <Relaxed<int> VoiceParameters::*field, int first, int numValues>
constexpr Control voiceSteps (const char* key, const char* caption)
{
    // Reading subtracts first and writing adds it back. For the pattern length, first is 4 with 29
    // items, so item 12 means 16 steps and item 28 means 32. The clamp is on the item, so the
    // field stays within first to first + numValues - 1.
    return { key,
             caption,
             Kind::steps,
             numValues,
             true,
             false,
             [] (const SequencerEngine&, const VoiceParameters* v) noexcept
             { return (double) ((v->*field).load() - first); },
             [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
             { (v->*field) = first + toIndex (x, numValues); } };
}

template <Relaxed<bool> VoiceParameters::*field>
constexpr Control voiceToggle (const char* key, const char* caption)
{
    // Anything from 0.5 up switches on, so a continuous source flips the setting at its middle;
    // reading gives exactly 0 or 1.
    return { key,
             caption,
             Kind::toggle,
             2,
             true,
             false,
             [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (v->*field).load() ? 1.0 : 0.0; },
             [] (SequencerEngine&, VoiceParameters* v, double x) noexcept { (v->*field) = x >= 0.5; } };
}

// These are counts, not highest values: toIndex() ends at one less, so octaves run from 0 to 8 and
// roots from 0 to 11.
constexpr int kNumDivisions = 6, kNumScales = 16, kNumRoots = 12, kNumOctaves = 9;
// The longest pattern also sizes two rhythm controls: hits has 33 items, 0 to 32, because none and
// all are both allowed, while rotation has 32, 0 to 31. Both are then cut to the voice's current
// length, so at 16 steps item 20 becomes 16 hits, or a rotation of 15.
constexpr int kMinLength = 4, kMaxLength = 32; // the row's slider

// The editor's rules, kept by a learned value too: the octave range stays ordered (the other end
// follows), a built-in scale leaves the user scale, a new division is planned anew.
void writeOctave (VoiceParameters& v, double x, bool minimum) noexcept
{
    // With a range of 3 to 5, a minimum of 7 gives 7 to 7, and a maximum of 1 gives 1 to 1. The
    // end being set wins, and the other moves only when it would be crossed.
    const int octave = toIndex (x, kNumOctaves);
    if (minimum)
    {
        v.octaveMin = octave;
        if (v.octaveMax < octave)
            v.octaveMax = octave;
    }
    else
    {
        v.octaveMax = octave;
        if (v.octaveMin > octave)
            v.octaveMin = octave;
    }
}

// The position in this table is the index that get() takes, and the first entry is also its
// fallback. Keys must differ, as indexOf() stops at the first match. In each entry the two
// numbers-to-setting functions must stay inverse in scale, or a value read and written back would
// move the setting.
const Control kControls[] = {
    { "tempo", "tempo", Kind::level, 0, false, true,
      [] (const SequencerEngine& e, const VoiceParameters*) noexcept
      {
          // The tempo's place between its limits, 0 at the lowest and 1 at the highest; the cast
          // keeps the division in double.
          return ((double) e.getTempo() - SequencerEngine::kMinTempo)
                 / (SequencerEngine::kMaxTempo - SequencerEngine::kMinTempo);
      },
      [] (SequencerEngine& e, VoiceParameters*, double x) noexcept
      {
          // The clamp comes before the scaling, so no input can ask for a tempo outside the
          // limits; 0.5 gives the middle between them.
          e.setTempo ((float) (SequencerEngine::kMinTempo
                               + std::clamp (x, 0.0, 1.0) * (SequencerEngine::kMaxTempo - SequencerEngine::kMinTempo)));
      } },
    { "syncOffset", "sync offset", Kind::level, 0, false, false,
      [] (const SequencerEngine& e, const VoiceParameters*) noexcept
      {
          // The offset is shifted by its minimum first, so the lowest offset reads as 0 whatever
          // its sign.
          return ((double) e.getSyncOffsetMs() - SequencerEngine::kMinSyncOffsetMs)
                 / (SequencerEngine::kMaxSyncOffsetMs - SequencerEngine::kMinSyncOffsetMs);
      },
      [] (SequencerEngine& e, VoiceParameters*, double x) noexcept
      {
          // Whole milliseconds, as the header's slider sets it.
          const auto range = SequencerEngine::kMaxSyncOffsetMs - SequencerEngine::kMinSyncOffsetMs;
          // Rounding is done in milliseconds, after the scaling, so reading the control back may
          // give a slightly different position than the one written.
          e.setSyncOffsetMs ((float) std::round (SequencerEngine::kMinSyncOffsetMs + std::clamp (x, 0.0, 1.0) * range));
      } },
    { "division", "division", Kind::steps, kNumDivisions, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (double) v->division.load(); },
      [] (SequencerEngine& e, VoiceParameters* v, double x) noexcept
      {
          // The new division is stored before the engine is told, so that it is in place when the
          // engine reacts to the edit.
          v->division = toIndex (x, kNumDivisions);
          e.voiceTimingEdited();
      } },
    { "scale", "scale", Kind::steps, kNumScales, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept
      { return (double) (v->userScale >= 0 ? kChromaticScale : v->scale.load()); },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
      {
          // Clearing userScale is what makes the choice show: as long as it is 0 or more, the read
          // function reports kChromaticScale whatever scale holds.
          v->scale = toIndex (x, kNumScales);
          v->userScale = -1;
      } },
    voiceSteps<&VoiceParameters::rootNote, 0, kNumRoots> ("root", "root"),
    voiceLevel<&VoiceParameters::lock> ("lock", "lock"),
    voiceLevel<&VoiceParameters::mutation> ("mutation", "mutation"),
    voiceLevel<&VoiceParameters::gateProbability> ("gate", "gate"),
    voiceLevel<&VoiceParameters::humanize> ("humanize", "humanize"),
    { "velocity", "velocity", Kind::level, 0, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (v->velocity - 1) / 126.0; },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
      { v->velocity = 1 + (int) (126.0 * std::clamp (x, 0.0, 1.0)); } },
    { "octaveMin", "oct min", Kind::steps, kNumOctaves, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (double) v->octaveMin.load(); },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept { writeOctave (*v, x, true); } },
    { "octaveMax", "oct max", Kind::steps, kNumOctaves, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (double) v->octaveMax.load(); },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept { writeOctave (*v, x, false); } },
    voiceSteps<&VoiceParameters::sequenceLength, kMinLength, kMaxLength - kMinLength + 1> ("length", "pattern length"),
    voiceToggle<&VoiceParameters::isMuted> ("mute", "mute"),
    voiceToggle<&VoiceParameters::isSolo> ("solo", "solo"),
    voiceToggle<&VoiceParameters::followsKeys> ("followsKeys", "follows keys"),

    // The rhythm, under the names its settings have in the set-up file.
    { "swing", "swing", Kind::level, 0, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept
      { return ((double) v->rhythm.swing.load() - VoiceRhythm::kStraight) / (VoiceRhythm::kMaxSwing - VoiceRhythm::kStraight); },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
      { v->rhythm.swing = (float) (VoiceRhythm::kStraight + std::clamp (x, 0.0, 1.0) * (VoiceRhythm::kMaxSwing - VoiceRhythm::kStraight)); } },
    { "gateMode", "Euclidean gate", Kind::toggle, 2, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return v->rhythm.isEuclidean() ? 1.0 : 0.0; },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
      { v->rhythm.gateMode = x >= 0.5 ? VoiceRhythm::euclideanGate : VoiceRhythm::probabilityGate; } },
    // Hits and rotation cover the longest pattern; a value beyond the voice's length is its last.
    { "euclidHits", "hits", Kind::steps, kMaxLength + 1, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (double) v->rhythm.euclidHits.load(); },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
      { v->rhythm.euclidHits = std::min (toIndex (x, kMaxLength + 1), v->sequenceLength.load()); } },
    { "euclidRotation", "rotation", Kind::steps, kMaxLength, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (double) v->rhythm.euclidRotation.load(); },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
      { v->rhythm.euclidRotation = std::min (toIndex (x, kMaxLength), std::max (0, v->sequenceLength.load() - 1)); } },
    { "ratchetProbability", "ratchets", Kind::level, 0, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (double) v->rhythm.ratchetProbability.load(); },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
      { v->rhythm.ratchetProbability = (float) std::clamp (x, 0.0, 1.0); } },
    { "ratchetCount", "ratchet count", Kind::steps, VoiceRhythm::kMaxRatchetCount - VoiceRhythm::kMinRatchetCount + 1,
      true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept
      { return (double) (v->rhythm.ratchetCount.load() - VoiceRhythm::kMinRatchetCount); },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
      {
          // Item 0 is the smallest count. The + 1 counts both ends of the range and must match the
          // number of items given at the top of the entry.
          v->rhythm.ratchetCount = VoiceRhythm::kMinRatchetCount
                                   + toIndex (x, VoiceRhythm::kMaxRatchetCount - VoiceRhythm::kMinRatchetCount + 1);
      } },
    { "ratchetDecay", "ratchet decay", Kind::level, 0, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept
      { return (double) v->rhythm.ratchetDecay.load() / VoiceRhythm::kMaxRatchetDecay; },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept
      { v->rhythm.ratchetDecay = (float) (std::clamp (x, 0.0, 1.0) * VoiceRhythm::kMaxRatchetDecay); } },
    { "direction", "direction", Kind::steps, 4, true, false,
      [] (const SequencerEngine&, const VoiceParameters* v) noexcept { return (double) v->rhythm.direction.load(); },
      [] (SequencerEngine&, VoiceParameters* v, double x) noexcept { v->rhythm.direction = toIndex (x, 4); } },
};
} // namespace

// Taken from the table itself, so a new entry needs no count to be updated.
int BindableControls::size() noexcept { return (int) std::size (kControls); }

const BindableControls::Control& BindableControls::get (int index) noexcept
{
    // An index out of range gives the first entry, tempo, so the reference is valid for any input.
    // The -1 that indexOf() returns for an unknown key would therefore act on the tempo; callers
    // need to test for it first.
    return kControls[index >= 0 && index < size() ? index : 0];
}

int BindableControls::indexOf (const juce::String& key) noexcept
{
    // A plain search in table order; the comparison is case-sensitive, so "octavemin" does not
    // find "octaveMin". Captions are not searched.
    for (int i = 0; i < size(); ++i)
        if (key == kControls[i].key)
            return i;
    return -1;
}
