// The Smart Programming dialog's Auto as a user drives it: a production run
// whose values come from the station's serial store, against real writer
// emulators, one or several at once.

#include "programming/smart_program_dlg.h"

#include "production/serial_store.h"
#include "shell/custom_events.h"
#include "shell_fixture.h"
#include "tests/programming/smart_programmer_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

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
        const UserDataItem packetAddress{.seed = {SeedMode::PlusOne, 1}, .addr = 0x40, .bits = 16, .value = 0x1234};
        state.UserSpecifiedData = BuildUserDataRecord({packetAddress});
    }
    QByteArray ChipBytes(int number, int at, int count) const { return ChipBytesIn(chips, number, at, count); }
    static QByteArray ChipBytesIn(const QTemporaryDir& folder, int number, int at, int count) {
        QFile file(QDir(folder.path()).filePath(QStringLiteral("chip-%1.bin").arg(number, 4, 10, QChar(u'0'))));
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

// Two writers in the socket folder: a row each; Set Writer and Auto drive
// both, each chip with a value of its own. A writer pulled out in the middle
// of a chip marks its own row, and the other writer goes on.
TEST_F(SmartProgramDialogTest, SeveralWritersGetARowEachAndAutoRunsThemAll) {
    QTemporaryDir otherChips;
    const auto writerNamed = [&](const char* name, const QTemporaryDir& folder) {
        return Writer({"--name", name, "--chips", folder.path(), "--cycle-ms", "300"});
    };
    auto pulled = std::make_unique<EmulatorProcess>(writerNamed("line-a", chips));
    EmulatorProcess staying(writerNamed("line-b", otherChips));
    ASSERT_FALSE(pulled->SocketPath().isEmpty());
    ASSERT_FALSE(staying.SocketPath().isEmpty());
    Plug();
    ASSERT_TRUE(set->BuildProgramImage());
    ASSERT_TRUE(set->BuildCompleteProgramImage());
    const auto dialog = OpenDialog();
    dialog->SetPackageChooser([](const QStringList&, int) { return std::optional<int>(0); });
    QTableWidget* rows = dialog->WriterRows();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->rowCount(), 2);
    const auto cell = [&](int row, int column) {
        const QTableWidgetItem* item = rows->item(row, column);
        return item ? item->text() : QString();
    };
    const std::vector<PresentWriter> present = link.ListWriters();
    ASSERT_EQ(present.size(), 2u);
    EXPECT_EQ(std::tuple(present[0].path, present[1].path), std::tuple(pulled->SocketPath(), staying.SocketPath()));
    for (int row : {0, 1}) {
        const PresentWriter& writer = present[std::size_t(row)];
        EXPECT_EQ(cell(row, 0), state.language.Format("S_SP_WriterAt", {writer.name, writer.path}));
    }
    EXPECT_FALSE(dialog->Button("Auto")->isEnabled());
    dialog->Button("Reset")->click();

    ChooseStepsWithUserData(*dialog, state);
    // Every writer gets the saved steps: the ones shown must be saved first.
    sink.Clear();
    Click(*dialog, "SetWriter");
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, "S_SP_GangSaveFirst");
    EXPECT_FALSE(dialog->Button("Auto")->isEnabled());
    dialog->Button("SaveConfig")->click();
    Click(*dialog, "SetWriter");
    EXPECT_EQ(dialog->StatusLine(), Text("S_SP_WRITER_OK"));
    Click(*dialog, "Auto");
    EXPECT_EQ(dialog->StatusLine(), Text("S_SP_WRITER_OK"));
    for (int row : {0, 1}) {
        EXPECT_EQ(cell(row, 2), "1") << row;
        EXPECT_EQ(cell(row, 4), Text("S_SP_WRITER_OK")) << row;
    }
    EXPECT_EQ(dialog->findChild<QLineEdit*>("Success")->text(), "2");

    // Pulled out while its chip burns.
    QTimer::singleShot(150, [&] { pulled->Kill(); });
    Click(*dialog, "Auto");
    EXPECT_EQ(dialog->StatusLine(), Text("S_SP_GangIncomplete"));
    EXPECT_TRUE(cell(0, 1).startsWith(Text("S_SP_StationStopped"))) << cell(0, 1).toStdString();
    EXPECT_EQ(cell(0, 2), "1");
    EXPECT_EQ(cell(1, 1),
              state.language.Format("S_SP_StationState", {Text("S_SP_StationWaiting"), Text("S_SP_WRITER_OK")}));
    EXPECT_EQ(cell(1, 2), "2");
    EXPECT_TRUE(dialog->Button("Auto")->isEnabled()) << "the writer left can go on";

    QSet<QByteArray> values;
    int burnt = 0;
    for (const QTemporaryDir* folder : {&chips, &otherChips}) {
        for (int chip = 1; !ChipBytesIn(*folder, chip, 0x40, 2).isEmpty(); ++chip, ++burnt)
            values.insert(ChipBytesIn(*folder, chip, 0x40, 2));
    }
    EXPECT_GE(burnt, 3);
    EXPECT_EQ(values.size(), burnt) << "no value on two chips";
    dialog->Button("Quit")->click();
    EXPECT_EQ(platform::ReadProfileString(state.folders.SettingsFile, "smart_counter", "success"), "3");
}

// The monitor watches the first writer: its going marks that row only.
TEST_F(SmartProgramDialogTest, TheMonitorSeeingTheFirstWriterGoMarksItsRowOnly) {
    QTemporaryDir otherChips;
    EmulatorProcess first(Writer({"--name", "line-a", "--chips", chips.path()}));
    EmulatorProcess second(Writer({"--name", "line-b", "--chips", otherChips.path()}));
    Plug();
    const auto dialog = OpenDialog();
    QTableWidget* rows = dialog->WriterRows();
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->rowCount(), 2);
    QCoreApplication::postEvent(dialog.get(), new events::WriterConnectionEvent(std::nullopt));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows->item(0, 1)->text(),
              state.language.Format("S_SP_StationState", {Text("S_SP_StationRemoved"), Text("S_Err36")}));
    EXPECT_EQ(rows->item(1, 1)->text(), Text("S_SP_StationWaiting"));
}
