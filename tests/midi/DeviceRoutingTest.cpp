// Which listed device a voice is on, from the identifier and name it keeps.
#include "midi/DeviceRouting.h"

#include <gtest/gtest.h>

// The kept identifier decides only while the device listed under it also carries the kept name;
// with no name kept, the identifier alone is enough. Otherwise the list is searched for the name,
// and the first match wins. An empty kept identifier gives none, even when the kept name is
// listed.
TEST (DeviceRouting, DecidesFromTheKeptIdentifierAndNameAndTheList)
{
    using Kind = DeviceRouting::Kind;
    const auto device = [] (const char* name, const char* identifier) {
        return juce::MidiDeviceInfo { name, identifier };
    };

    struct Case
    {
        const char* what;
        juce::Array<juce::MidiDeviceInfo> listed;
        juce::String keptIdentifier, keptName;
        Kind kind;
        juce::String identifier; // where it plays (listed and moved)
        // Position in the row's own list, or -1 when nothing plays. The "renumbered" row expects 1
        // because Synth B is the second entry.
        int index;
    };
    const juce::Array<juce::MidiDeviceInfo> standard { device ("Synth A", "24-0"), device ("Synth B", "25-0") };
    const Case cases[] = {
        { "listed", standard, "25-0", "Synth B", Kind::listed, "25-0", 1 },
        { "renumbered", standard, "old", "Synth B", Kind::moved, "25-0", 1 },
        { "away", standard, "gone", "Gone", Kind::away, {}, -1 },
        { "no identifier", standard, "", "Synth A", Kind::none, {}, -1 },
        { "nothing kept", standard, "", "", Kind::none, {}, -1 },
        { "no name kept: the identifier alone", standard, "24-0", "", Kind::listed, "24-0", 0 },
        { "no name kept, not listed", standard, "gone", "", Kind::away, {}, -1 },
        { "nothing listed", {}, "24-0", "Synth A", Kind::away, {}, -1 },
        { "its identifier handed to another device",
          { device ("Synth B", "24-0") },
          "24-0",
          "Synth A",
          Kind::away,
          {},
          -1 },
        { "... and it returns elsewhere",
          { device ("Synth B", "24-0"), device ("Synth A", "28-0") },
          "24-0",
          "Synth A",
          Kind::moved,
          "28-0",
          1 },
        { "of twins its own", { device ("Twin", "t1"), device ("Twin", "t2") }, "t2", "Twin", Kind::listed, "t2", 1 },
        { "of twins, its own gone: the first",
          { device ("Twin", "t1"), device ("Twin", "t3") },
          "t2",
          "Twin",
          Kind::moved,
          "t1",
          0 },
        { "names compare exactly", { device ("synth a", "24-0") }, "24-0", "Synth A", Kind::away, {}, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto d = DeviceRouting::decide (c.keptIdentifier, c.keptName, c.listed);
        EXPECT_EQ (d.kind, c.kind);
        EXPECT_EQ (d.identifier, c.identifier);
        EXPECT_EQ (d.index, c.index);
        // Away and none must not play, and their rows expect an empty identifier and index -1 with
        // it.
        EXPECT_EQ (d.plays(), c.kind == Kind::listed || c.kind == Kind::moved);
        // The guard keeps -1 from being used as a list index. The name comes from the list entry,
        // so the row that keeps only "24-0" still has to yield "Synth A".
        if (d.plays())
        {
            EXPECT_EQ (d.name, c.listed[d.index].name);
        }
    }
}
