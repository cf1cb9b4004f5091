// What the set-up save and the capture save do with a chosen path that is not a plain file: both
// replace through AtomicFile, so one table of targets serves both.

#include "base/AtomicFile.h"
#include "base/SafeJson.h"
#include "capture/CaptureMidiFile.h"
#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"
#include "tests/support/OneNoteCapture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <unistd.h>

namespace
{
namespace fs = std::filesystem;

/** Everything in `folder` and below, links not followed: each entry's path inside it with its
    kind and, for a link, where it points, for a file, its bytes. */
void addTreeOf (const fs::path& root, const fs::path& folder, std::map<std::string, std::string>& tree)
{
    for (const auto& entry : fs::directory_iterator (folder))
    {
        const auto name = entry.path().lexically_relative (root).string();
        const auto status = entry.symlink_status();

        if (fs::is_symlink (status))
            tree[name] = "link to " + fs::read_symlink (entry.path()).string();
        else if (fs::is_regular_file (status))
            tree[name] = "file " + bytesOf (juce::File (entry.path().string()));
        else if (fs::is_directory (status))
        {
            tree[name] = "folder";
            addTreeOf (root, entry.path(), tree);
        }
        else
            tree[name] = "other (" + std::to_string ((int) status.type()) + ")";
    }
}

std::map<std::string, std::string> treeOf (const juce::File& folder)
{
    const fs::path root (folder.getFullPathName().toStdString());
    std::map<std::string, std::string> tree;
    addTreeOf (root, root, tree);
    return tree;
}

/** A save as a command makes it, and what its box would say. */
struct Saved
{
    bool failed;
    juce::String title, text;
};

struct Saver
{
    const char* name;
    const char* extension;
    const char* failedTitle;
    std::string newBytes;
    std::function<Saved (const juce::File&)> save;
};
} // namespace

TEST (SaveTargets, ThroughLinksTheFileIsReplacedAndWhatIsNoFileIsRefused)
{
    EngineRig rig;
    rig.engine->setTempo (97.0f);

    const auto snapshot = oneNoteCapture();

    const Saver savers[] = {
        { "set-up", ".json", "Save Failed", SafeJson::toText (rig.engine->getState()).toStdString(),
          [&] (const juce::File& chosen)
          {
              const auto outcome = ConfigurationFile::save (*rig.engine, chosen);
              return Saved { outcome.isFailure(), outcome.getTitle(), outcome.getText() };
          } },
        { "capture", ".mid", "Capture failed",
          [&]
          {
              const auto bytes = CaptureMidiFile::toBytes (CaptureMidiFile::build (snapshot, {}));
              return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
          }(),
          [&] (const juce::File& chosen)
          {
              const auto outcome = CaptureMidiFile::save (snapshot, {}, chosen);
              return Saved { outcome.isFailure(), outcome.getTitle(), outcome.getText() };
          } },
    };

    struct Link
    {
        const char* from; // in the scratch folder
        const char* to; // as the link holds it
    };

    enum class Make
    {
        nothing,
        file,
        pipe,
        folder
    };

    struct Case
    {
        const char* name;
        std::vector<Link> links; // the chosen file "here/take" first
        const char* made; // what else the scratch folder holds, besides "here" and "there"
        Make make;
        const char* written; // the file that gets the new content; nullptr: refused
        const char* captureReason; // part of the capture's failure box
    };

    const Case cases[] = {
        { "a link to a file in another folder",
          { { "here/take", "../there/real" } },
          "there/real",
          Make::file,
          "there/real",
          "" },
        { "a chain of links",
          { { "here/take", "middle" }, { "here/middle", "SCRATCH/there/real" } },
          "there/real",
          Make::file,
          "there/real",
          "" },
        { "a link to nothing",
          { { "here/take", "../there/real" } },
          "",
          Make::nothing,
          nullptr,
          "is a link that leads to no file" },
        { "a loop of links",
          { { "here/take", "other" }, { "here/other", "take" } },
          "",
          Make::nothing,
          nullptr,
          "is a link that leads to no file" },
        { "a named pipe", {}, "here/take", Make::pipe, nullptr, "is not a file but a pipe or a device" },
        { "a link to a named pipe",
          { { "here/take", "../there/pipe" } },
          "there/pipe",
          Make::pipe,
          nullptr,
          "is not a file but a pipe or a device" },
        // Only ever read here: the save must stop before it writes anything.
        { "a link to a device",
          { { "here/take", "/dev/null" } },
          "",
          Make::nothing,
          nullptr,
          "is not a file but a pipe or a device" },
        { "a link to a folder",
          { { "here/take", "../there/folder" } },
          "there/folder",
          Make::folder,
          nullptr,
          "A folder named \"take" },
    };

    for (const auto& saver : savers)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (saver.name) + ", " + c.name);
            ScratchFolder scratch;
            const auto at = [&] (juce::String name) { return scratch.folder.getChildFile (name + saver.extension); };
            ASSERT_TRUE ((scratch / "here").createDirectory() && (scratch / "there").createDirectory());

            const std::string earlier = "the user's earlier file";
            const auto made = at (c.made);
            switch (c.make)
            {
                case Make::nothing:
                    break;
                case Make::file:
                    ASSERT_TRUE (writeBytesTo (made, earlier));
                    break;
                case Make::pipe:
                    ASSERT_EQ (::mkfifo (made.getFullPathName().toRawUTF8(), 0600), 0);
                    break;
                case Make::folder:
                    ASSERT_TRUE (made.createDirectory() && writeBytesTo (made.getChildFile ("keep"), earlier));
                    break;
            }

            for (const auto& link : c.links)
            {
                // Links within the scratch folder lead to names with the saver's extension.
                const juce::String held (link.to);
                const auto to = held.startsWith ("/dev/")
                                    ? held
                                    : held.replace ("SCRATCH", scratch.folder.getFullPathName()) + saver.extension;
                ASSERT_EQ (::symlink (to.toRawUTF8(), at (link.from).getFullPathName().toRawUTF8()), 0) << link.from;
            }

            auto expected = treeOf (scratch.folder);
            const auto saved = saver.save (at ("here/take"));

            if (c.written != nullptr)
            {
                EXPECT_FALSE (saved.failed) << saved.title << ": " << saved.text;
                expected[std::string (c.written) + saver.extension] = "file " + saver.newBytes;
            }
            else
            {
                EXPECT_TRUE (saved.failed) << "the box says " << saved.title << ": " << saved.text;
                EXPECT_EQ (saved.title, saver.failedTitle);

                if (juce::String (saver.name) == "capture")
                {
                    EXPECT_TRUE (saved.text.contains (c.captureReason)) << saved.text;
                }
            }

            // The links are still links, nothing else was made, replaced or left behind.
            EXPECT_EQ (treeOf (scratch.folder), expected);
        }
    }

    struct stat device = {};
    ASSERT_EQ (::stat ("/dev/null", &device), 0);
    EXPECT_TRUE (S_ISCHR (device.st_mode));
}
#endif
