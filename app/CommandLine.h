#pragma once

#include <juce_core/juce_core.h>

/** What the program was asked on its command line: `zendrel [--play] [--no-virtual-ports] [FILE]`,
    or `--help`.

    A relative FILE is taken from the folder the program was started in. Unknown options and a
    second file are refused with a message for the terminal (the desktop passes at most one file).
*/
struct CommandLine final
{
    juce::File setUpFile; // none when no file was named
    bool play = false;
    bool virtualPorts = true; // false: --no-virtual-ports, the program makes no MIDI ports of its own
    bool help = false;
    juce::String error; // not empty: refused, say this and end

    static CommandLine parse (const juce::StringArray& arguments, const juce::File& startFolder);

    /** The --help text (also the refusal's hint). */
    static juce::String usage();
};
