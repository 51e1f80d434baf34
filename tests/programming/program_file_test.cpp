// Every sample device through its program file: what a saved project writes
// is what Load File brings back.

#include "programming/program_file.h"
#include "devices/device_file.h"
#include "params/parameter_set.h"
#include "params/ps_com_box.h"
#include "params/register_image.h"
#include "programming/burn_data.h"
#include "tests/gui/staged_engine_test.h"
#include "tests/programming/program_file_records.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Runs on the staged engine and adds what a round trip needs: a restart of the session, and a
// snapshot of what the page shows, to compare before a save and after a load.
class ProgramFileTest : public StagedEngineTest {
protected:
    // A fresh session (as after a restart).
    void NewSession() {
        session.reset();
        session = std::make_unique<CDeviceSession>(state, sink);
        ASSERT_TRUE(session->LoadEngine());
        // Taken again from the new session, so later calls reach its parameters and not those of
        // the session just reset.
        set = &session->Parameters();
    }
    // Each visible parameter's value; numbers by value, as read back from an
    // image they take their entry's format ("0" comes back as "0.0").
    QStringList Values() const {
        QStringList values;
        set->ForEachVisible([&](CPSCtrl& control) {
            bool number = false;
            // Text that parses as a number is written back through QString::number, so "0" and
            // "0.0" both become "0" and compare equal; any other text stays as shown.
            const double value = control.GetText().toDouble(&number);
            values << control.GetListName() + u'=' + (number ? QString::number(value) : control.GetText());
        });
        return values;
    }
};

}  // namespace

// Each device file's project is opened, its lists are moved off their defaults, and it is written
// to a program file; a fresh session showing another device then loads that file and must show the
// same device, image and values.
TEST_F(ProgramFileTest, EverySampleDeviceComesBackFromItsProgramFile) {
    for (const QString& file : ListDeviceFiles(state.folders.DeviceFolders)) {
        const QString device = QFileInfo(file).completeBaseName();
        SCOPED_TRACE(device.toStdString());
        // Cleared each round so the project opens as a project, whatever an earlier round left in
        // the flag.
        state.ProgramFileLoaded = false;
        state.CurrentDevice = device;
        state.CurrentProjectPath = QDir(projects.path()).filePath(device + ".efs");
        ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
        // Not the defaults: every enabled list at its last entry but the CRC.
        for (int position = 0; position < set->ControlCount(); ++position) {
            // Controls other than lists cast to null and are skipped; the empty check keeps size()
            // - 1 from being -1.
            auto* list = dynamic_cast<CPSComBox*>(set->ControlAt(position));
            if (list && list->IsVisible() && !list->IsDisabled() && !list->Entries().empty())
                set->ChooseEntry(position, int(list->Entries().size()) - 1);
        }
        const QString rfp = QDir(projects.path()).filePath(device + ".rfp");
        CProgramFileWriter writer(state, sink, *set);
        ASSERT_TRUE(writer.Write(rfp, 0)) << sink.Texts().front().toStdString();
        const QByteArray image = state.ProgramImage;
        const QStringList values = Values();

        NewSession();
        state.CurrentDevice = "TQ4620" == device ? "TQ2105" : "TQ4620";  // another device shown before
        // The page takes that other device first, so the load has to switch it back to the file's
        // device.
        set->OnDeviceChange();
        ASSERT_EQ(session->OpenProgramFile(rfp), ProgramFileLoad::Loaded);
        EXPECT_EQ(state.CurrentDevice, device);
        EXPECT_EQ(state.ProgramImage.toHex(' '), image.toHex(' '));
        EXPECT_EQ(Values(), values);
        EXPECT_FALSE(set->IsModified());
        // Building again from the loaded values must give an image with the same checksum as the
        // written one.
        ASSERT_TRUE(set->BuildProgramImage());
        EXPECT_EQ(ImageChecksum(state.ProgramImage), ImageChecksum(image));
        EXPECT_TRUE(sink.Messages().empty());
    }
}

// A file written with description version 1.0, with one byte that no field covers changed, must
// load as the image this description builds, with that byte restored.
TEST_F(ProgramFileTest, AnOldTQ3307FileHasItsImageBuiltAnew) {
    state.CurrentDevice = "TQ3307";
    state.CurrentProjectPath = QDir(projects.path()).filePath("old.efs");
    ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
    ASSERT_TRUE(set->BuildProgramImage());
    const QByteArray built = state.ProgramImage;
    // The same values as the first description wrote them: a byte no field
    // of this description covers differs in the file.
    std::vector<bool> covered(std::size_t(built.size()), false);
    for (int position = 0; position < set->ControlCount(); ++position) {
        const CPSParam& record = set->ControlAt(position)->Record();
        // Each control marks the bytes from its address for its mask's byte count, skipping any
        // that lie past the image's end.
        for (int byte = 0; byte < GeometryOf(record.bitMask).byteCount; ++byte) {
            if (record.address + byte < built.size())
                covered[std::size_t(record.address + byte)] = true;
        }
    }
    const auto free = std::find(covered.begin(), covered.end(), false);
    ASSERT_NE(free, covered.end()) << "every byte of TQ3307 belongs to a field";
    QByteArray old = built;
    old[qsizetype(free - covered.begin())] = char(0x5A);
    CBurnData burn(state.folders.ProgramFolder, state.language, state.UserSpecifiedData);
    burn.SetDeviceName("TQ3307");
    burn.SetDescriptionVersion("1.0");
    burn.SetToolVersion("1.65.2");
    burn.SetImage(old);
    const QString rfp = QDir(projects.path()).filePath("old.rfp");
    ASSERT_TRUE(burn.WriteProgramFile(rfp)) << burn.ErrorText().toStdString();

    NewSession();
    ASSERT_EQ(session->OpenProgramFile(rfp), ProgramFileLoad::Loaded);
    // The loaded image is the built one, not the file's, so the changed byte did not come through.
    EXPECT_EQ(state.ProgramImage.toHex(' '), built.toHex(' '));
}

// Load File on a damaged program file: one box with the reason, and the page
// keeps what it showed, instead of the device's defaults or another image.
TEST_F(ProgramFileTest, ADamagedFileIsRefusedAndLeavesThePageAsItWas) {
    using namespace program_file_records;
    state.CurrentDevice = "TQ2105";
    state.CurrentProjectPath = QDir(projects.path()).filePath("link.efs");
    ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
    const QString rfp = QDir(projects.path()).filePath("link.rfp");
    CProgramFileWriter writer(state, sink, *set);
    ASSERT_TRUE(writer.Write(rfp, 0)) << sink.Texts().front().toStdString();
    QFile file(rfp);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    // The good file as its records: six whole ones, the image among them.
    const std::vector<Rec> records = Split(good);
    ASSERT_EQ(records.size(), 6u);
    // Keeps the first 4 payload bytes of the image record and puts length bytes of 0x5A after
    // them; Join writes each record with a sound length and check byte, so only the image's size
    // is wrong.
    const auto withImage = [&](int length) {
        std::vector<Rec> changed = records;
        QByteArray& payload = FindImage(changed).payload;
        payload = payload.left(4) + QByteArray(length, '\x5A');
        return Join(changed);
    };
    QByteArray longerLength = good;
    // records[4].end is where the sixth record starts, so the byte after it is the low byte of
    // that record's length word; adding one makes the word one larger.
    longerLength[records[4].end + 1] = char(longerLength[records[4].end + 1] + 1);

    const QString damaged = state.language.Format("S_Err53", {rfp});
    struct Row {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // "cut after its settings" keeps the first five records whole; "cut inside its image" drops
    // only the file's last byte.
    const Row rows[] = {
        {"empty", {}, damaged},
        {"cut after its settings", good.left(records[4].end), damaged},
        {"cut inside its image", good.left(good.size() - 1), damaged},
        {"image length word too large", longerLength, damaged},
        {"image of 100 bytes", withImage(100), state.language.Format("S_Err66", {100, 24})},
    };

    // What the page shows before: another device's project.
    state.CurrentDevice = "TQ4620";
    state.CurrentProjectPath = QDir(projects.path()).filePath("other.efs");
    NewSession();
    ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
    ASSERT_TRUE(set->BuildProgramImage());
    const QString device = state.CurrentDevice;
    const QString project = state.CurrentProjectPath;
    const QByteArray image = state.ProgramImage;
    const QStringList values = Values();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Truncate stops a shorter row from leaving the previous row's tail in the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(row.bytes);
        file.close();
        // Cleared so the texts hold only this load's box.
        sink.Clear();
        EXPECT_EQ(session->OpenProgramFile(rfp), ProgramFileLoad::Unreadable);
        EXPECT_EQ(sink.Texts(), std::vector<QString>{row.expected});
        EXPECT_FALSE(state.ProgramFileLoaded);
        EXPECT_EQ(state.CurrentDevice, device);
        EXPECT_EQ(state.CurrentProjectPath, project);
        EXPECT_EQ(state.ProgramImage, image);
        EXPECT_EQ(Values(), values);
        // The refused file is still there with the same bytes.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), row.bytes);
        file.close();
    }
}
