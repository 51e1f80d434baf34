// paramora-screens: pictures of the main window for people to look at, one
// per page and language, of the approval sheet's print preview and of the
// user-specified data dialogs and of the comparison with a chip, taken offscreen on the staged program folder
// with the real engine, and of the evaluation board dialog with and without
// an emulated board, and of the firmware update dialog as it opens and in an
// update. The pages are driven through their widgets as a user would drive
// them, so a picture shows what the program shows.
//
//   paramora-screens FOLDER [LANGUAGE...]
//
// LANGUAGE is a section of rf.lang; all three when none is given. Projects
// go to a throw-away folder: nothing in the stage is written. A wrong
// command line exits with 64, a picture that could not be taken with 1.

#include "app/program_parts.h"
#include "devices/container_file.h"
#include "emulators/program/emulator_program.h"
#include "evboard/emulated_dlg.h"
#include "fwlibs/fw_updaters.h"
#include "fwupdate/fw_update_dlg.h"
#include "params/parameters_page.h"
#include "printing/print_frame.h"
#include "programming/compare_chip_dlg.h"
#include "programming/driver_file.h"
#include "programming/smart_program_dlg.h"
#include "shell/about_dlg.h"
#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "shell/paramora_dlg.h"
#include "userdata/sp_set_expression.h"
#include "userdata/user_data_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

constexpr int kUsageError = 64;
constexpr int kProjectsPage = 1;
constexpr int kProgrammingPage = 3;

// Tells what went wrong; false, so that a step can end with it.
bool Fail(const QString& what) {
    std::fprintf(stderr, "paramora-screens: %s\n", qPrintable(what));
    return false;
}

// Layouts and resize requests travel as posted events.
void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// FOLDER/NAME_LANGUAGE.png
QString PicturePath(const QString& folder, const QString& language, const char* name) {
    return QDir(folder).filePath(QStringLiteral("%1_%2.png").arg(QLatin1String(name), language));
}

bool SavePicture(QWidget& widget, const QString& path) {
    if (!widget.grab().save(path))
        return Fail(QStringLiteral("cannot write %1").arg(path));
    std::printf("%s\n", qPrintable(path));
    return true;
}

// One start of the program: its parts, pages and main window of its own, so
// that no picture inherits another's unsaved or invalid entries.
class Session {
public:
    Session(AppState& state, MessageSink& sink) : m_parts(state, sink) {
        state.CurrentDevice.clear();
        state.CurrentProjectPath.clear();
        m_loaded = m_parts.LoadEngine() && m_parts.InitWriterLink();
        m_window = std::make_unique<CParamoraDlg>(state, sink, m_parts.MakePages(), &m_parts.Presence());
        m_parameters = m_parts.ParametersPage();
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        Settle();
    }

    bool Loaded() const { return m_loaded || Fail(QStringLiteral("the engine or the writer library did not load")); }

    bool PickDevice(const QString& name) {
        auto* list = Find<QTreeWidget>(QStringLiteral("DeviceList"));
        const QList<QTreeWidgetItem*> rows = list ? list->findItems(name, Qt::MatchExactly) : QList<QTreeWidgetItem*>();
        if (rows.size() != 1)
            return Fail(QStringLiteral("no device %1 in the list").arg(name));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(rows[0]).center());
        Settle();
        return true;
    }

    bool ShowPage(int index) {
        m_window->Sheet().Tabs()->setCurrentIndex(index);
        Settle();
        return m_window->Sheet().ActiveIndex() == index || Fail(QStringLiteral("page %1 stays hidden").arg(index));
    }

    // The last row of the project list stands for a new project.
    bool OpenNewProject() {
        auto* list = Find<QTreeWidget>(QStringLiteral("ProjectList"));
        if (!list || !ShowPage(kProjectsPage))
            return false;
        QTreeWidgetItem* row = list->topLevelItem(list->topLevelItemCount() - 1);
        if (!row)
            return Fail(QStringLiteral("the project list is empty"));
        // The row reaches past the view's right edge; its name is in sight.
        const QPoint at(list->columnWidth(0) / 2, list->visualItemRect(row).center().y());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        Settle();
        return m_window->Sheet().ActivePage() == m_parameters || Fail(QStringLiteral("the new project did not open"));
    }

    bool Choose(const QString& listName, const QString& text) {
        auto* list = Find<QComboBox>(listName);
        const int index = list ? list->findText(text) : -1;
        if (index < 0)
            return Fail(QStringLiteral("%1 offers no %2").arg(listName, text));
        list->setCurrentIndex(index);
        emit list->activated(index);
        Settle();
        return true;
    }

    // Typing ends with a click on the page's free area, which leaves the
    // entry and so validates it.
    bool Type(const QString& entryName, const QString& text) {
        auto* entry = Find<QLineEdit>(entryName);
        if (!entry)
            return false;
        entry->setFocus();
        entry->selectAll();
        QTest::keyClicks(entry, text);
        QTest::mouseClick(m_parameters, Qt::LeftButton, {},
                          QPoint(m_parameters->width() / 2, m_parameters->height() - 3));
        Settle();
        return true;
    }

    bool Save(const QString& path) { return SavePicture(*m_window, path); }

    // Print on the saved project: the preview stands in for the main window
    // until it is closed again.
    bool SavePrintPreview(const QString& path) {
        if (!m_parts.Parameters().SaveProject(m_parts.Parameters().ProjectPath()))
            return Fail(QStringLiteral("the project could not be saved"));
        m_parameters->PrintButton()->click();
        Settle();
        CPrintFrame* preview = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* frame = qobject_cast<CPrintFrame*>(window); frame && frame->isVisible())
                preview = frame;
        if (!preview)
            return Fail(QStringLiteral("Print showed no preview"));
        const bool saved = SavePicture(*preview, path);
        preview->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return saved;
    }

    CParameterSet& Parameters() { return m_parts.Parameters(); }
    CProgramParts& Parts() { return m_parts; }

private:
    template <class Widget>
    Widget* Find(const QString& name) {
        auto* widget = m_window->findChild<Widget*>(name);
        if (!widget)
            Fail(QStringLiteral("no %1 in the window").arg(name));
        return widget;
    }

    CProgramParts m_parts;
    bool m_loaded = false;
    CParametersPage* m_parameters = nullptr;
    std::unique_ptr<CParamoraDlg> m_window;
};

// A few projects of one device, so the list has rows and columns to show.
bool WriteSampleProjects(const QString& folder) {
    const QByteArray device = "[version]\nv=1.1\n[IC]\nv=TQ3307\n";
    const std::pair<const char*, QByteArray> projects[] = {
        {"Remote key 433",
         "[Modulation]\nv=OOK\n[Band]\nv=433.92\nu=MHz\n[TxPower]\nv=10\nu=dBm\n"
         "[DataRate]\nv=4.8\nu=kbps\n[Crystal]\nv=26\nu=MHz\n"},
        {"Gate opener 868",
         "[Modulation]\nv=FSK\n[Band]\nv=868.3\nu=MHz\n[Deviation]\nv=25\nu=kHz\n"
         "[TxPower]\nv=13\nu=dBm\n[DataRate]\nv=9.6\nu=kbps\n"},
        {"TQ3307_Noname1", "[Modulation]\nv=OOK\n[Band]\nv=315\nu=MHz\n[TxPower]\nv=0\nu=dBm\n"},
        {"Sensor 915",
         "[Modulation]\nv=FSK\n[Band]\nv=915\nu=MHz\n[Deviation]\nv=50\nu=kHz\n"
         "[FreqOffset]\nv=-5\nu=kHz\n[SyncId]\nv=74565\n"},
    };
    for (const auto& [name, values] : projects) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name) + ".efs");
        if (EncodeContainerData(device + values, path) != ContainerCode::Ok)
            return Fail(QStringLiteral("cannot write %1").arg(path));
    }
    return true;
}

bool TakePictures(AppState& state, MessageSink& sink, const QString& folder, const QString& language) {
    state.language.SetLanguage(language);
    {
        Session session(state, sink);
        if (!session.Loaded() || !session.PickDevice(QStringLiteral("TQ8808")) ||
            !session.Save(PicturePath(folder, language, "device_page")))
            return false;
    }
    {
        Session session(state, sink);
        if (!session.PickDevice(QStringLiteral("TQ3307")))
            return false;
        // The row of the project in use is the selected one.
        state.CurrentProjectPath = QDir(state.folders.ProjectFolder).filePath(QStringLiteral("Gate opener 868.efs"));
        if (!session.ShowPage(kProjectsPage) || !session.Save(PicturePath(folder, language, "configuration_list")))
            return false;
    }
    {
        // An out-of-range entry shows its reason under it.
        Session session(state, sink);
        if (!session.PickDevice(QStringLiteral("TQ8808")) || !session.OpenNewProject() ||
            !session.Type(QStringLiteral("Entry_P4"), QStringLiteral("250")) ||
            !session.Save(PicturePath(folder, language, "parameters_TQ8808")))
            return false;
    }
    {
        Session session(state, sink);
        if (!session.PickDevice(QStringLiteral("TQ3307")) || !session.OpenNewProject() ||
            !session.Choose(QStringLiteral("List_P0"), QStringLiteral("FSK")) ||
            !session.Type(QStringLiteral("Entry_P2"), QStringLiteral("60.0")) ||
            !session.Save(PicturePath(folder, language, "parameters_TQ3307")))
            return false;
    }
    {
        Session session(state, sink);
        if (!session.PickDevice(QStringLiteral("TQ8808")) || !session.OpenNewProject() ||
            !session.SavePrintPreview(PicturePath(folder, language, "print_preview")))
            return false;
    }
    // The new project's image and parameters, no writer attached.
    Session session(state, sink);
    return session.PickDevice(QStringLiteral("TQ3307")) && session.OpenNewProject() &&
           session.ShowPage(kProgrammingPage) && session.Save(PicturePath(folder, language, "programming"));
}

// Mass production on the TQ8808: the Smart Programming dialog with steps
// chosen and not saved yet, the User Specified Data dialog with both groups
// in its record, and the seed expression dialog of its device ID.
bool TakeMassProductionPictures(AppState& state, MessageSink& sink, const QString& folder, const QString& language) {
    Session session(state, sink);
    if (!session.PickDevice(QStringLiteral("TQ8808")) || !session.OpenNewProject() ||
        !session.Parameters().SaveProject(state.CurrentProjectPath))
        return false;
    CProgramParts& parts = session.Parts();
    CDlgSmartProgram smart(state, sink, parts.WriterLink(), parts.Drivers(), parts.Parameters(), parts.Presence(),
                           QStringLiteral("TQ8808"), true);
    smart.Model().AddStep(program_flags::kProgram);
    smart.Model().AddStep(program_flags::kUserData);
    smart.show();
    Settle();
    state.UserSpecifiedData = BuildUserDataRecord(
        {{{SeedMode::PlusOne, 1}, 0x40, 16, 0x1234, 0}, {{SeedMode::MinusK, 3}, 0x48, 32, 0x10000, 0}});
    CSpecialData userData(state, sink, session.Parameters());
    userData.show();
    Settle();
    CSPSetExpression expression(QStringLiteral("N-3"), sink);
    expression.show();
    Settle();
    state.UserSpecifiedData.clear();
    return SavePicture(smart, PicturePath(folder, language, "smart_programming")) &&
           SavePicture(userData, PicturePath(folder, language, "user_data")) &&
           SavePicture(expression, PicturePath(folder, language, "seed_expression"));
}

// What Program would change on a TQ3307 burnt with the new project's
// defaults, once FSK with another deviation is chosen.
bool TakeComparePicture(AppState& state, MessageSink& sink, const QString& folder, const QString& language) {
    Session session(state, sink);
    CParameterSet& set = session.Parameters();
    if (!session.PickDevice(QStringLiteral("TQ3307")) || !session.OpenNewProject() || !set.BuildProgramImage())
        return false;
    const QByteArray chip = state.ProgramImage;
    if (!session.Choose(QStringLiteral("List_P0"), QStringLiteral("FSK")) ||
        !session.Type(QStringLiteral("Entry_P2"), QStringLiteral("60.0")) || !set.BuildProgramImage())
        return false;
    CCompareChipDlg dialog(state.language, CompareWithChip(session.Parts().Session(), chip, state.ProgramImage));
    dialog.show();
    Settle();
    return SavePicture(dialog, PicturePath(folder, language, "compare_chip"));
}

// The staged board emulator for the TQ3307, announced under this name in a
// folder of its own for as long as the object lives.
const QString kBoardName = QStringLiteral("evboard-TQ3307");

class EmulatedBoard {
public:
    EmulatedBoard() {
        qputenv("PARAMORA_EVBOARD_DIR", m_announcements.path().toLocal8Bit());
        m_process.setProgram(QStringLiteral(PARAMORA_STAGE_DIR "/bin/") +
                             QLatin1String(emulator_program::kBoardProgram));
        m_process.setArguments({QStringLiteral("--name"), kBoardName});
        m_process.start();
        m_process.waitForReadyRead(5000);
    }
    ~EmulatedBoard() {
        m_process.terminate();
        m_process.waitForFinished();
    }
    bool Running() const {
        return m_process.state() == QProcess::Running || Fail(QStringLiteral("the board emulator did not start"));
    }

private:
    QTemporaryDir m_announcements;
    QProcess m_process;
};

// The evaluation board dialog as it opens, and connected to the board.
bool TakeBoardPictures(AppState& state, MessageSink& sink, const QString& folder, const QString& language) {
    QByteArray image(0x20, '\0');
    CEmulatedDlg disconnected(state.language, state.folders, sink, image, 0x20, QStringLiteral("TQ3307"));
    CEmulatedDlg connected(state.language, state.folders, sink, image, 0x20, QStringLiteral("TQ3307"));
    auto* ports = connected.findChild<QComboBox*>(QStringLiteral("PortList"));
    const int index = ports->findText(kBoardName);
    if (index < 0)
        return Fail(QStringLiteral("the board dialog does not list the emulated board"));
    ports->setCurrentIndex(index);
    emit ports->activated(index);
    disconnected.show();
    connected.show();
    Settle();
    return SavePicture(disconnected, PicturePath(folder, language, "evboard_disconnected")) &&
           SavePicture(connected, PicturePath(folder, language, "evboard_connected"));
}

// The firmware update dialog as it opens, and in the middle of an update:
// the messages an updater sends, as it sends them.
bool TakeFirmwarePictures(AppState& state, MessageSink& sink, const QString& folder, const QString& language) {
    CWriterLink link(state, sink);
    const FirmwareUpdateJob job{state.folders.ProgramFolder + QStringLiteral("/WriterFW/ParamoraWriter_0012.hex"),
                                0x0012, 0x5D29, 0x5D43};
    CJobRunner jobs;
    CFWUpdateDlg opened(state, sink, link, job, false, jobs);
    CFWUpdateDlg updating(state, sink, link, job, false, jobs);
    // While an update runs both buttons are disabled.
    updating.OkButton()->setEnabled(false);
    updating.CancelButton()->setEnabled(false);
    updating.Run().Follow({FW_MSG_RANGE, 0, 100 << 16, {}});
    updating.Run().Follow({FW_MSG_STATUS_KEY, 0, 0, QStringLiteral("FWMSG_DOWNLOAD")});
    updating.Run().Follow({FW_MSG_POSITION, 0, 45, {}});
    opened.show();
    updating.show();
    Settle();
    return SavePicture(opened, PicturePath(folder, language, "firmware_update")) &&
           SavePicture(updating, PicturePath(folder, language, "firmware_updating"));
}

bool TakeAboutPicture(const QString& folder) {
    CAboutDlg about(quint16(0x0123), nullptr);
    about.show();
    QCoreApplication::processEvents();
    return SavePicture(about, QDir(folder).filePath(QStringLiteral("about.png")));
}

}  // namespace

int main(int argc, char* argv[]) {
    // The same pictures on every machine, with or without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first().startsWith(u'-')) {
        std::fprintf(stderr, "usage: paramora-screens FOLDER [LANGUAGE...]\n");
        return kUsageError;
    }
    const QString folder = arguments.takeFirst();
    const QStringList languages =
        arguments.isEmpty() ? QStringList{QStringLiteral("En"), QStringLiteral("Simp"), QStringLiteral("Tran")}
                            : arguments;

    QTemporaryDir projects;
    AppState state;
    state.folders = ComputeFolders(QStringLiteral(PARAMORA_STAGE_DIR "/bin/paramora"));
    state.folders.ProjectFolder = projects.path();
    state.language.LoadLanguage(state.folders);
    CStderrMessageSink sink(state.language);
    if (!QDir().mkpath(folder)) {
        Fail(QStringLiteral("cannot make %1").arg(folder));
        return 1;
    }
    if (!WriteSampleProjects(projects.path()))
        return 1;
    const EmulatedBoard board;
    if (!board.Running())
        return 1;
    for (const QString& language : languages)
        if (!TakePictures(state, sink, folder, language) ||
            !TakeMassProductionPictures(state, sink, folder, language) ||
            !TakeComparePicture(state, sink, folder, language) || !TakeBoardPictures(state, sink, folder, language) ||
            !TakeFirmwarePictures(state, sink, folder, language))
            return 1;
    return TakeAboutPicture(folder) ? 0 : 1;
}
