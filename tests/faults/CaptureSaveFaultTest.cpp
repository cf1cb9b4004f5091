// A capture saved onto a file system that refuses the rename, through the save the Capture button
// calls. rename() here is this binary's own (FailingRename).

#include "capture/CaptureMidiFile.h"
#include "tests/faults/FailingRename.h"
#include "tests/support/OneNoteCapture.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST (CaptureSaveFaults, RefusedRenameKeepsTheEarlierCaptureAndSaysWhy)
{
    const auto snapshot = oneNoteCapture();

    for (const int error : { EXDEV, EBUSY })
    {
        SCOPED_TRACE (std::strerror (error));
        ScratchFolder scratch;
        const auto target = scratch / "earlier.mid";
        const std::string earlier = "MThd the user's earlier capture";
        ASSERT_TRUE (writeBytesTo (target, earlier));

        FailingRename::clearCalls();
        FailingRename::arm (error);
        const auto outcome = CaptureMidiFile::save (snapshot, {}, target);
        FailingRename::arm (0);

        EXPECT_EQ (FailingRename::getCalls().size(), 1u) << "the save did not go through a rename";
        EXPECT_EQ (outcome.kind, CaptureOutcome::Kind::failed);
        EXPECT_EQ (outcome.getTitle(), "Capture failed");
        EXPECT_TRUE (outcome.getText().contains (std::strerror (error))) << outcome.getText();
        EXPECT_EQ (bytesOf (target), earlier);
        EXPECT_EQ (scratch.names(), juce::StringArray { "earlier.mid" }) << "a temporary file was left behind";

        // The same save on a file system that renames: the new capture replaces the old one.
        EXPECT_EQ (CaptureMidiFile::save (snapshot, {}, target).kind, CaptureOutcome::Kind::saved);
        EXPECT_EQ (bytesOf (target).substr (0, 4), "MThd");
        EXPECT_NE (bytesOf (target), earlier);
    }
}
