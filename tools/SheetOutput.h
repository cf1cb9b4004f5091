#pragma once

#include <juce_graphics/juce_graphics.h>

#include <iostream>

/** Writes `image` as a PNG to `path` (relative to the working folder), replacing any file there,
    and prints the file's full path. Returns the program's exit status: 0, or 1 when it cannot. */
inline int writeSheet (const juce::Image& image, const char* path)
{
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
    output.getParentDirectory().createDirectory();
    output.deleteFile();

    juce::FileOutputStream stream (output);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    std::cout << output.getFullPathName() << "\n";
    return 0;
}
