// The device session: every source a configuration is opened from, and
// snapshots that leave the session's own configuration as it was.

#include "session/device_session.h"
#include "params/project_file.h"
#include "params/ps_com_box.h"
#include "tests/gui/staged_engine_test.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Tests that the device session opens a configuration from a project that does not exist yet, from
// a saved project with its program file, and from raw image bytes. They also check that a damaged
// program file changes nothing, and that snapshots of another image or of a chip leave the
// session's shared state and modified flag as they were. The fixture reaches the session,
// parameter set, shared state and message sink through StagedEngineTest. Position finds a control
// by its list name, Choose picks a combo entry through it, and OpenFskProject chains both after
// opening a project.
class DeviceSessionTest : public StagedEngineTest {
protected:
    // The file need not exist: the first test opens a project under a name nothing has written
    // yet.
    QString ProjectPath(const QString& name) const { return QDir(projects.path()).filePath(name); }

    // TQ3307 with FSK and a deviation of 25 kHz, its image built.
    void OpenFskProject(const QString& name) {
        // An ASSERT inside a void helper only returns from the helper, so a failure here is
        // recorded but the calling test goes on.
        ASSERT_EQ(session->OpenProject("TQ3307", ProjectPath(name)), CParameterSet::ProjectOpening::Opened);
        Choose("Modulation", "FSK");
        const int deviation = Position("Deviation");
        set->TypeText(deviation, "25");
        // Typing alone does not commit the text; leaving the entry does, and its true result shows
        // the 25 was accepted, later read back as "25.0 kHz".
        ASSERT_TRUE(set->LeaveEntry(deviation));
        // Fills state.ProgramImage with the FSK bytes that the tests copy, save and compare.
        ASSERT_TRUE(set->BuildCompleteProgramImage());
    }
    int Position(const QString& listName) const {
        // Returns the first control whose list name matches, or -1 when none does.
        for (int position = 0; position < set->ControlCount(); ++position) {
            if (set->ControlAt(position)->GetListName() == listName)
                return position;
        }
        return -1;
    }
    void Choose(const QString& listName, const QString& entry) {
        const int position = Position(listName);
        ASSERT_GE(position, 0) << listName.toStdString();
        // A dynamic_cast to a reference throws std::bad_cast when the control is not a CPSComBox,
        // so Choose only fits combo-box parameters.
        const int index = dynamic_cast<CPSComBox&>(*set->ControlAt(position)).FindEntry(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        set->ChooseEntry(position, index);
    }
    // A name that is absent gives a null QString, so comparing it with an expected text fails
    // rather than matches.
    static QString ValueOf(const ConfigSnapshot& snapshot, const QString& listName) {
        for (const ConfigSnapshot::Value& value : snapshot.values) {
            if (value.listName == listName)
                return value.text;
        }
        return {};
    }
};

TEST_F(DeviceSessionTest, OpensEverySourceUnderThePagesRules) {
    // A project that does not exist yet: every default, the device loaded.
    const QString project = ProjectPath("a.efs");
    ASSERT_EQ(session->OpenProject("TQ3307", project), CParameterSet::ProjectOpening::Opened);
    EXPECT_EQ(session->Device(), "TQ3307");
    EXPECT_EQ(state.CurrentProjectPath, project);
    EXPECT_FALSE(state.ProgramFileLoaded);
    // A new project starts from the defaults, where Modulation is OOK rather than the FSK chosen
    // later.
    EXPECT_EQ(ValueOf(session->Snapshot(), "Modulation"), "OOK");

    // The saved project and its program file come back as saved.
    OpenFskProject("a.efs");
    ASSERT_TRUE(set->SaveProject(project));
    // Copied before reopening, so the image loaded from the program file can be compared with it
    // byte for byte.
    const QByteArray image = state.ProgramImage;
    ASSERT_EQ(session->OpenProject("TQ3307", project), CParameterSet::ProjectOpening::Opened);
    // Reopening brings back the saved parameters even before the program file is loaded.
    EXPECT_EQ(ValueOf(session->Snapshot(), "Modulation"), "FSK");
    ASSERT_EQ(session->OpenProgramFile(ProgramFilePath(project)), ProgramFileLoad::Loaded);
    EXPECT_TRUE(state.ProgramFileLoaded);
    // Hex with separators makes a mismatch print as readable bytes.
    EXPECT_EQ(state.ProgramImage.toHex(' '), image.toHex(' '));
    EXPECT_EQ(ValueOf(session->Snapshot(), "Deviation"), "25.0 kHz");
    // A saved pair loads unmodified, unlike the raw image below.
    EXPECT_FALSE(set->IsModified());

    // Bytes from a chip or a board: the parameters they hold, marked modified.
    ASSERT_EQ(session->OpenProject("TQ3307", ProjectPath("b.efs")), CParameterSet::ProjectOpening::Opened);
    session->OpenImage("TQ3307", image);
    EXPECT_EQ(state.ProgramImage.toHex(' '), image.toHex(' '));
    EXPECT_EQ(ValueOf(session->Snapshot(), "Modulation"), "FSK");
    EXPECT_TRUE(set->IsModified());
    // The streamed text is only evaluated when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(sink.Messages().empty()) << sink.Texts().front().toStdString();
}

TEST_F(DeviceSessionTest, AnUnreadableProgramFileChangesNothing) {
    OpenFskProject("a.efs");
    const ConfigSnapshot before = session->Snapshot();
    const QString damaged = ProjectPath("damaged.rfp");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program file");
    file.close();
    EXPECT_EQ(session->OpenProgramFile(damaged), ProgramFileLoad::Unreadable);
    // Exactly one message reports the failure.
    EXPECT_EQ(sink.Messages().size(), 1u);
    const ConfigSnapshot after = session->Snapshot();
    EXPECT_EQ(after.image, before.image);
    EXPECT_EQ(ValueOf(after, "Deviation"), ValueOf(before, "Deviation"));
    EXPECT_EQ(state.CurrentProjectPath, ProjectPath("a.efs"));
}

TEST_F(DeviceSessionTest, SnapshotsLeaveTheSessionAsItWas) {
    OpenFskProject("a.efs");
    // Kept before switching to b.efs, whose defaults give a different image.
    const QByteArray fsk = state.ProgramImage;
    ASSERT_EQ(session->OpenProject("TQ3307", ProjectPath("b.efs")), CParameterSet::ProjectOpening::Opened);
    // Builds b's image so that before.image holds b's bytes for the final comparison.
    ASSERT_TRUE(set->BuildCompleteProgramImage());
    const ConfigSnapshot before = session->Snapshot();
    // A copy of the shared configuration, compared field by field once both snapshots are taken.
    const Configuration shared = state;
    const bool modified = set->IsModified();

    const ConfigSnapshot other = session->SnapshotOfImage(fsk);
    EXPECT_EQ(ValueOf(other, "Modulation"), "FSK");
    EXPECT_EQ(ValueOf(other, "Deviation"), "25.0 kHz");
    EXPECT_EQ(other.image, fsk);

    // A blank chip has bytes and nothing else to compare.
    const QByteArray blank(fsk.size(), '\0');
    const ConfigSnapshot chip = session->SnapshotOfChip(blank);
    // A chip snapshot carries bytes and a device, but no decoded parameter values.
    EXPECT_TRUE(chip.values.empty());
    EXPECT_EQ(chip.image, blank);
    EXPECT_EQ(chip.device, "TQ3307");

    // Nothing of the session moved, and its engine answers its own set again.
    EXPECT_EQ(state.CurrentDevice, shared.CurrentDevice);
    EXPECT_EQ(state.CurrentProjectPath, shared.CurrentProjectPath);
    EXPECT_EQ(state.ProgramFileLoaded, shared.ProgramFileLoaded);
    EXPECT_EQ(state.ProgramImage, shared.ProgramImage);
    EXPECT_EQ(set->IsModified(), modified);
    const ConfigSnapshot after = session->Snapshot();
    EXPECT_EQ(ValueOf(after, "Modulation"), ValueOf(before, "Modulation"));
    // Rebuilding must reproduce b's image, which shows the engine is working on the session's own
    // set again.
    ASSERT_TRUE(set->BuildCompleteProgramImage());
    EXPECT_EQ(state.ProgramImage, before.image);
}

}  // namespace
