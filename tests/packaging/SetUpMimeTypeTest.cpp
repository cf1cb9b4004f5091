// The set-ups' MIME type as the desktop sees it: xdg-mime, over a MIME database made in a scratch
// XDG data folder from the type's shared-mime-info file, names a saved set-up by its content and
// leaves other JSON files, and a set-up's content under another name, alone.
#include "setup/ConfigurationFile.h"
#include "tests/support/EngineRig.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace
{
/** Runs `arguments` to its end; its standard output, or "" with `ok` false when it failed. */
juce::String run (const juce::StringArray& arguments, bool& ok)
{
    juce::ChildProcess process;
    ok = process.start (arguments, juce::ChildProcess::wantStdOut);
    const auto output = ok ? process.readAllProcessOutput() : juce::String();
    ok = ok && process.waitForProcessToFinish (30000) && process.getExitCode() == 0;
    return output.trim();
}
} // namespace

TEST (SetUpMimeType, XdgMimeKnowsASavedSetUpByItsContent)
{
    ScratchFolder scratch;
    const auto data = scratch / "data";
    ASSERT_TRUE (data.getChildFile ("mime/packages").createDirectory());
    ASSERT_TRUE (juce::File (ZENDREL_MIME_XML).copyFileTo (data.getChildFile ("mime/packages/org.zendrel.Zendrel.xml")));
    bool ok = false;
    const auto built = run ({ "update-mime-database", data.getChildFile ("mime").getFullPathName() }, ok);
    ASSERT_TRUE (ok) << "update-mime-database (shared-mime-info) failed: " << built;

    EngineRig rig;
    const auto setUp = scratch / "my set-up.json";
    ASSERT_EQ (ConfigurationFile::save (*rig.engine, setUp).kind, ConfigurationOutcome::Kind::saved);
    const auto pretty = scratch / "pretty.json"; // as an editor may leave it
    ASSERT_TRUE (pretty.replaceWithText ("{\n  \"version\": \"1.1\",\n  \"voices\": []\n}\n"));
    const auto other = scratch / "other.json"; // a version, but not first
    ASSERT_TRUE (other.replaceWithText (R"({"name":"a package","version":"1.1"})"));
    const auto renamed = scratch / "set-up.txt";
    ASSERT_TRUE (setUp.copyFileTo (renamed));

    const struct
    {
        juce::File file;
        const char* type;
    } cases[] = {
        { setUp, "application/x-zendrel-setup" },
        { pretty, "application/x-zendrel-setup" },
        { other, "application/json" },
        { renamed, "text/plain" },
    };
    for (const auto& c : cases)
    {
        // Without a desktop xdg-mime asks `file`, which knows nothing of the database: name one,
        // so that it asks GIO.
        const auto type = run ({ "env", "XDG_CURRENT_DESKTOP=GNOME", "XDG_DATA_HOME=" + data.getFullPathName(),
                                 "XDG_DATA_DIRS=/usr/share", "xdg-mime", "query", "filetype", c.file.getFullPathName() },
                               ok);
        ASSERT_TRUE (ok) << "xdg-mime (xdg-utils) failed";
        EXPECT_EQ (type, c.type) << c.file.getFileName();
    }
}
