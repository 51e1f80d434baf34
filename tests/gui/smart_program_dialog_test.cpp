// The Smart Programming dialog's Auto as a user drives it: a production run
// whose values come from the station's serial store, against a real writer
// emulator.

#include "programming/smart_program_dlg.h"

#include "production/serial_store.h"
#include "shell_fixture.h"
#include "tests/programming/smart_programmer_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class SmartProgramDialogTest : public SmartProgrammerTest {
protected:
    void SetUp() override {
        SmartProgrammerTest::SetUp();
        ASSERT_TRUE(platform::WriteProfileString(state.folders.SettingsFile, "production", "serials", StorePath()));
    }
    QString StorePath() const { return tree.Path("line.sqlite"); }
    std::unique_ptr<CDlgSmartProgram> OpenDialog() {
        auto dialog = std::make_unique<CDlgSmartProgram>(state, sink, link, drivers, *set, writer, "TQ8808", true);
        dialog->show();
        return dialog;
    }
    // A job the click starts runs to its end, and what follows it too.
    static void Click(CDlgSmartProgram& dialog, const char* button) {
        ASSERT_TRUE(dialog.Button(button)->isEnabled()) << button;
        dialog.Button(button)->click();
        while (dialog.JobRunning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
    }
    // Program and User data, the packet address N+1 from 0x1234 over 16 bits.
    static void ChooseStepsWithUserData(CDlgSmartProgram& dialog, AppState& state) {
        for (int row : {1, 3}) {
            dialog.AvailableList()->setCurrentRow(row);
            dialog.Button("Add")->click();
        }
        UserDataItem packetAddress;
        packetAddress.seed = {SeedMode::PlusOne, 1};
        packetAddress.addr = 0x40;
        packetAddress.bits = 16;
        packetAddress.value = 0x1234;
        state.UserSpecifiedData = BuildUserDataRecord({packetAddress});
    }
    QByteArray ChipBytes(int number, int at, int count) const {
        QFile file(QDir(chips.path()).filePath(QStringLiteral("chip-%1.bin").arg(number, 4, 10, QChar(u'0'))));
        return file.open(QIODevice::ReadOnly) ? file.readAll().mid(at, count) : QByteArray();
    }
    QString LastChip(const char* value) const {
        return state.language.Format("S_SP_LastChip", {QStringLiteral("packet address ") + QLatin1String(value)});
    }

    QTemporaryDir chips;
    FakeWriter writer;
};

}  // namespace

// Two chips in one session, a third in the next: each value once, in the
// store the dialog names, and the next session goes on after them although
// Set Writer starts the writer again at the project's seed.
TEST_F(SmartProgramDialogTest, AutoTakesEveryChipsValueFromTheStoreItNames) {
    EmulatorProcess emulator(Writer({"--chips", chips.path()}));
    Plug();
    {
        const auto dialog = OpenDialog();
        EXPECT_EQ(dialog->SerialStoreLine(), state.language.Format("S_SP_SerialStore", {StorePath()}));
        ChooseStepsWithUserData(*dialog, state);
        dialog->Button("SaveConfig")->click();
        Click(*dialog, "SetWriter");
        EXPECT_TRUE(dialog->LastChipLine().isEmpty());
        Click(*dialog, "Auto");
        EXPECT_EQ(dialog->LastChipLine(), LastChip("0x1234"));
        Click(*dialog, "Auto");
        EXPECT_EQ(dialog->StatusLine(), Text("S_SP_WRITER_OK"));
        EXPECT_EQ(dialog->LastChipLine(), LastChip("0x1235"));
        dialog->Button("Quit")->click();
    }
    {
        const auto dialog = OpenDialog();
        Click(*dialog, "SetWriter");
        Click(*dialog, "Auto");
        EXPECT_EQ(dialog->StatusLine(), Text("S_SP_WRITER_OK"));
        EXPECT_EQ(dialog->LastChipLine(), LastChip("0x1236"));
        dialog->Button("Quit")->click();
    }
    const QByteArray values[] = {QByteArray("\x34\x12", 2), QByteArray("\x35\x12", 2), QByteArray("\x36\x12", 2)};
    for (int chip = 1; chip <= 3; ++chip)
        EXPECT_EQ(ChipBytes(chip, 0x40, 2), values[chip - 1]) << chip;
    EXPECT_EQ(ChipBytes(4, 0x40, 2), QByteArray()) << "three chips, no more";

    Message error;
    const auto store = OpenSerialStore(StorePath(), &error);
    ASSERT_TRUE(store) << error.text.toStdString();
    const auto summaries = store->Summaries();
    ASSERT_TRUE(summaries);
    ASSERT_EQ(summaries->size(), 1u);
    EXPECT_EQ((*summaries)[0].pool, "TQ8808/packet address");
    EXPECT_EQ(std::tuple((*summaries)[0].issued, (*summaries)[0].programmed), std::tuple(3, 3));
}

// A store that cannot serve is the user's to fix: its message, and no chip.
TEST_F(SmartProgramDialogTest, AutoRefusedByTheStoreStartsNothing) {
    tree.Write("line.sqlite", "the line's notes\n");
    EmulatorProcess emulator(Writer({"--chips", chips.path()}));
    Plug();
    const auto dialog = OpenDialog();
    ChooseStepsWithUserData(*dialog, state);
    Click(*dialog, "SetWriter");
    const QString total = dialog->findChild<QLineEdit*>("Total")->text();
    sink.Clear();
    Click(*dialog, "Auto");
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "S_Serial_NotAStore");
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{StorePath()});
    EXPECT_TRUE(QDir(chips.path()).isEmpty());
    EXPECT_EQ(dialog->StatusLine(), Text("S_SP_WRITER_OK"));
    EXPECT_TRUE(dialog->Button("Auto")->isEnabled());
    EXPECT_EQ(dialog->findChild<QLineEdit*>("Total")->text(), total);
}

// A line's server is named as the settings file has it, less its password.
TEST_F(SmartProgramDialogTest, TheStoreLineKeepsAServersPasswordOut) {
    ASSERT_TRUE(platform::WriteProfileString(state.folders.SettingsFile, "production", "serials",
                                             "postgresql://line:secret@db.line.lan:5433/serials"));
    const auto dialog = OpenDialog();
    EXPECT_EQ(
        dialog->SerialStoreLine(),
        state.language.Format("S_SP_SerialStore", {QStringLiteral("postgresql://line@db.line.lan:5433/serials")}));
}
