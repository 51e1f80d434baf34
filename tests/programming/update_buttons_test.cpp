// Which buttons the Chip Programming page offers, for every writer it may have.

#include "programming/operations.h"

#include <gtest/gtest.h>

// Without a writer or a device nothing is offered; a download model offers Download, and the rest
// only once downloaded; a direct model offers Smart, with Read, Blank Check and Verify on for
// family 0 and kept as they were for family 1.
TEST(ProgrammingButtons, FollowTheWriterAndTheDownload) {
    struct Row {
        const char* name;
        const char* device;
        WriterModel model;
        int family;
        bool downloaded;
        bool previousRead;  // Read, Blank Check and Verify before the update
        // Download, Program, Smart, Read/Blank/Verify, downloaded flag after
        bool download, program, smart, readBlankVerify, downloadedAfter;
    };
    const Row rows[] = {
        {"no writer", "TQ3307", WriterModel::None, -1, true, true, false, false, false, false, false},
        {"no device", "", WriterModel::Download, 1, true, true, false, false, false, false, false},
        {"download model, nothing downloaded", "TQ3307", WriterModel::Download, 1, false, true, true, false, false,
         false, false},
        {"download model, downloaded", "TQ3307", WriterModel::Download, 1, true, false, true, true, true, true, true},
        {"direct model, adapter family", "TQ3307", WriterModel::Direct, 0, false, false, false, true, false, true,
         false},
        {"direct model, writer family keeps Read off", "TQ3307", WriterModel::Direct, 1, false, false, false, true,
         false, false, false},
        {"direct model, writer family keeps Read on", "TQ3307", WriterModel::Direct, 1, false, true, false, true, false,
         true, false},
    };
    for (const Row& row : rows) {
        ProgrammingButtons previous;
        // Read, Blank Check and Verify start equal, the state a direct writer of family 1 keeps.
        previous.read = previous.blankCheck = previous.verify = row.previousRead;
        const ProgrammingButtons buttons =
            UpdateButtons(QString::fromLatin1(row.device), row.model, row.family, row.downloaded, true, previous);
        EXPECT_EQ(buttons.download, row.download) << row.name;
        EXPECT_EQ(buttons.program, row.program) << row.name;
        EXPECT_EQ(buttons.smart, row.smart) << row.name;
        EXPECT_EQ(buttons.read, row.readBlankVerify) << row.name;
        EXPECT_EQ(buttons.blankCheck, row.readBlankVerify) << row.name;
        EXPECT_EQ(buttons.verify, row.readBlankVerify) << row.name;
        // downloaded stays set only in the row for the download model that had downloaded; every
        // other row clears it.
        EXPECT_EQ(buttons.downloaded, row.downloadedAfter) << row.name;
    }
}

// Emulation is on only with a device named and a project open; every row has no writer.
TEST(ProgrammingButtons, EmulationWantsADeviceAndAProject) {
    for (const auto& [device, project, enabled] :
         {std::tuple{"TQ3307", true, true}, {"TQ3307", false, false}, {"", true, false}}) {
        const ProgrammingButtons buttons =
            UpdateButtons(QString::fromLatin1(device), WriterModel::None, -1, false, project, {});
        EXPECT_EQ(buttons.emulation, enabled) << device << project;
    }
}
