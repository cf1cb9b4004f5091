// Saves onto file systems that refuse the rename, onto nearly full disks and onto folders, through
// the save the Save button calls. rename() here is this binary's own (FailingRename).

#include "base/AtomicFile.h"
#include "setup/ConfigurationFile.h"
#include "base/SafeJson.h"
#include "tests/faults/FailingRename.h"
#include "tests/support/EngineRig.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace
{
using Kind = ConfigurationOutcome::Kind;

/** Arms FailingRename for its lifetime and starts its record afresh. */
struct ArmedRename
{
    explicit ArmedRename (int error)
    {
        FailingRename::clearCalls();
        FailingRename::arm (error);
    }

    ~ArmedRename() { FailingRename::arm (0); }
};
} // namespace

TEST (SaveFaults, FailedReplacementKeepsWhatWasThereAndSaysSo)
{
    const std::string previous = R"({"voices": []} the user's earlier set-up)";

    enum class Before
    {
        file,
        nothing,
        emptyFolder,
        fullFolder
    };

    struct Case
    {
        const char* name;
        Before before;
        int renameError; // 0: the file system renames
        std::optional<rlim_t> fileSizeLimit; // a nearly full disk
        Kind outcome;
        int renames;
    };

    const Case cases[] = {
        { "a plain save", Before::file, 0, {}, Kind::saved, 1 },
        { "a first save", Before::nothing, 0, {}, Kind::saved, 1 },
        // JUCE's replacement fell back to deleting the old file and copying, unchecked.
        { "rename refused across devices", Before::file, EXDEV, {}, Kind::saveFailed, 1 },
        { "rename refused across devices, first save", Before::nothing, EXDEV, {}, Kind::saveFailed, 1 },
        { "rename refused, target busy", Before::file, EBUSY, {}, Kind::saveFailed, 1 },
        { "rename refused on a nearly full disk", Before::file, EXDEV, 300, Kind::saveFailed, 0 },
        // A folder at the path is refused at once, before anything is written or renamed.
        { "an empty folder", Before::emptyFolder, 0, {}, Kind::saveFailed, 0 },
        { "a folder holding a file", Before::fullFolder, 0, {}, Kind::saveFailed, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch;
        EngineRig rig;
        const auto target = scratch / "song.json";
        const auto inside = target.getChildFile ("keep.txt");

        switch (c.before)
        {
            case Before::file:
                ASSERT_TRUE (writeBytesTo (target, previous));
                break;
            case Before::nothing:
                break;
            case Before::emptyFolder:
                ASSERT_TRUE (target.createDirectory());
                break;
            case Before::fullFolder:
                ASSERT_TRUE (target.createDirectory() && writeBytesTo (inside, previous));
                break;
        }

        ConfigurationOutcome outcome;
        {
            ArmedRename armed (c.renameError);
            std::optional<FileSizeLimit> limit;
            if (c.fileSizeLimit)
                limit.emplace (*c.fileSizeLimit);

            outcome = ConfigurationFile::save (*rig.engine, target);
        }

        EXPECT_EQ (outcome.kind, c.outcome);
        const auto renames = FailingRename::getCalls();
        EXPECT_EQ ((int) renames.size(), c.renames);

        // The only rename moves a temporary file, named after the target and this program, onto
        // the target.
        for (const auto& r : renames)
        {
            const auto from = juce::File (r.from);
            EXPECT_TRUE (AtomicFile::isTemporaryFileOf (from, target)) << r.from;
            EXPECT_TRUE (from.getFileName().startsWith (".song.json.zendrel-save-")) << r.from;
            EXPECT_EQ (r.to, target.getFullPathName().toStdString());
        }

        if (outcome.kind == Kind::saved)
        {
            EXPECT_EQ (scratch.names(), juce::StringArray ("song.json"));
            EXPECT_EQ (bytesOf (target), SafeJson::toText (rig.engine->getState()).toStdString());
            continue;
        }

        // Failed: whatever was at the path is there as it was, and no temporary file is left.
        switch (c.before)
        {
            case Before::file:
                EXPECT_EQ (bytesOf (target), previous);
                EXPECT_EQ (scratch.names(), juce::StringArray ("song.json"));
                break;
            case Before::nothing:
                EXPECT_TRUE (scratch.names().isEmpty()) << scratch.names().joinIntoString (" ").toStdString();
                break;
            case Before::emptyFolder:
            case Before::fullFolder:
                EXPECT_TRUE (target.isDirectory());
                EXPECT_EQ (scratch.names(), juce::StringArray ("song.json"));
                EXPECT_EQ (inside.existsAsFile(), c.before == Before::fullFolder);
                if (c.before == Before::fullFolder)
                {
                    EXPECT_EQ (bytesOf (inside), previous);
                }
                break;
        }
    }
}
