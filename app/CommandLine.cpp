/*
 * Walks the arguments once from left to right, filling a result that starts from the defaults, and
 * stops at the first refusal. After a refusal the other fields keep what was gathered so far, so a
 * caller has to look at the error before using them.
 */
#include "app/CommandLine.h"

CommandLine CommandLine::parse (const juce::StringArray& arguments, const juce::File& startFolder)
{
    CommandLine result;
    bool onlyFilesFollow = false;

    for (const auto& argument : arguments)
    {
        if (argument.isEmpty())
            continue;

        // After "--" every argument is a file name: `-- --play` names a file called "--play". The
        // test for a leading "-" comes after the known options, since it would refuse them too.
        if (! onlyFilesFollow && argument == "--")
            onlyFilesFollow = true;
        else if (! onlyFilesFollow && argument == "--play")
            result.play = true;
        else if (! onlyFilesFollow && argument == "--no-virtual-ports")
            result.virtualPorts = false;
        else if (! onlyFilesFollow && (argument == "--help" || argument == "-h"))
            result.help = true;
        else if (! onlyFilesFollow && argument.startsWith ("-"))
            result.error = "unknown option " + argument.quoted();
        else if (result.setUpFile != juce::File())
            result.error = "one set-up file at most";
        else
            result.setUpFile = startFolder.getChildFile (argument);

        // Stopping here keeps the first error from being overwritten by a later one.
        if (result.error.isNotEmpty())
            break;
    }

    return result;
}

juce::String CommandLine::usage()
{
    return "Usage: zendrel [--play] [--no-virtual-ports] [FILE]\n"
           "A generative MIDI sequencer.\n\n"
           "  FILE                a set-up saved by Zendrel, loaded at start\n"
           "  --play              start playing once it is loaded\n"
           "  --no-virtual-ports  make no MIDI ports of Zendrel's own (by default an output\n"
           "                      \"Zendrel\" and an input \"Zendrel in\", where the system allows)\n"
           "  --help              show this text\n";
}
