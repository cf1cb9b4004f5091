// Renders the program's icon, with the same drawing as the window and the header, into an icon
// theme folder:
//   zendrel_render_icons FOLDER NAME SIZE...
// writes FOLDER/<SIZE>x<SIZE>/apps/NAME.png for each size and FOLDER/scalable/apps/NAME.svg.
#include "packaging/icons/SvgRecordingContext.h"
#include "ui/widgets/AppIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>

namespace
{
/** The scalable icon's canvas: the size the window icon is painted at, so that the lines of fixed
    thickness keep the proportions they have there. */
constexpr int kSvgCanvas = 256;

bool writeFile (const juce::File& file, const std::function<bool (juce::OutputStream&)>& write)
{
    if (! file.getParentDirectory().createDirectory())
        return false;

    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && write (stream) && (stream.flush(), stream.getStatus().wasOk());
}

bool writePng (const juce::File& file, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        drawAppIcon (g, 0.0f, 0.0f, (float) size);
    }
    return writeFile (file,
                      [&] (juce::OutputStream& out) { return juce::PNGImageFormat().writeImageToStream (image, out); });
}

bool writeSvg (const juce::File& file)
{
    SvgRecordingContext recording (kSvgCanvas, kSvgCanvas);
    {
        juce::Graphics g (recording);
        drawAppIcon (g, 0.0f, 0.0f, (float) kSvgCanvas);
    }

    if (! recording.isComplete())
    {
        std::cerr << "the icon uses what SVG paths cannot show: "
                  << recording.getProblems().joinIntoString (", ").toStdString() << "\n";
        return false;
    }

    const auto svg = recording.toSvg();
    return writeFile (file, [&] (juce::OutputStream& out) { return out.writeText (svg, false, false, "\n"); });
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: zendrel_render_icons FOLDER NAME SIZE...\n";
        return 2;
    }

    // Graphics keeps font and thread singletons; the initialiser's end releases them again.
    const juce::ScopedJuceInitialiser_GUI juce;

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::String name (argv[2]);

    for (int i = 3; i < argc; ++i)
    {
        const int size = juce::String (argv[i]).getIntValue();
        if (size < 1 || size > 4096 || juce::String (size) != argv[i])
        {
            std::cerr << "not an icon size: " << argv[i] << "\n";
            return 2;
        }

        const auto file = folder.getChildFile (juce::String (size) + "x" + juce::String (size))
                              .getChildFile ("apps")
                              .getChildFile (name + ".png");
        if (! writePng (file, size))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    const auto svgFile = folder.getChildFile ("scalable").getChildFile ("apps").getChildFile (name + ".svg");
    if (! writeSvg (svgFile))
    {
        std::cerr << "cannot write " << svgFile.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
