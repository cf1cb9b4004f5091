#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** A fresh folder for a test's files, removed with everything in it. Its name is unique across
    processes: ctest runs tests side by side, and a name that is merely unused when it is chosen
    can be chosen by two of them at once. */
struct ScratchFolder
{
    ScratchFolder()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("zendrel-configuration-" + juce::Uuid().toDashedString());
        folder.createDirectory();
    }

    ~ScratchFolder()
    {
        folder.setReadOnly (false);
        folder.deleteRecursively();
    }

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

    /** The names of the files in the folder, hidden ones included, sorted. */
    juce::StringArray names() const
    {
        juce::StringArray result;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            result.add (f.getFileName());
        result.sort (false);
        return result;
    }

    juce::File folder;
};

/** The file's bytes, exactly; empty when it cannot be read. */
inline std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

/** Writes `bytes` as the file's whole content; false when that fails. */
inline bool writeBytesTo (const juce::File& file, const std::string& bytes)
{
    return file.replaceWithData (bytes.data(), bytes.size());
}
