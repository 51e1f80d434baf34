/*
 * Runs the Chip Programming page: it shows the device, the program image's checksum and its
 * parameter list, with a message pane beside them, and its buttons start the writer operations of
 * CChipProgrammer through the job runner. RunOperation starts an operation's job, locks the button
 * box and keeps the operation's finish and the page's follow-up. OnJobFinished runs both on the
 * page's thread once the job's observer reports its end. Which buttons are enabled comes from the
 * free UpdateButtons rules, fed with the current Read, Blank Check and Verify states.
 * PlaceControls lays everything out again after each change of text, content or size.
 */
#include "programming/programming_page.h"

#include "devices/driver_catalogue.h"
#include "evboard/emulated_dlg.h"
#include "params/parameter_set.h"
#include "params/project_file.h"
#include "params/register_image.h"
#include "platform/number_text.h"
#include "programming/compare_chip_dlg.h"
#include "programming/select_pack_dlg.h"
#include "programming/smart_program_dlg.h"
#include "session/device_session.h"
#include "shell/app_state.h"
#include "shell/page_layout.h"
#include "userdata/user_data_record.h"
#include "writer/writer_link.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

#include <iterator>
#include <memory>
#include <utility>

namespace {

// Pixels between the bottom edge and the bottom of both the list and the message pane.
constexpr int kBottomGap = 12;
// Pixels between the list's right edge and the button and message column.
constexpr int kPaneGap = 26;

// The suffix of the chosen file later decides whether OnLoadFile opens it as a program file or as
// a project. An empty path means the dialog was cancelled.
QString AskWithFileDialog(QWidget* parent, const QString& caption, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, caption, folder,
                                        QStringLiteral("Program file (*.rfp);;Project file (*.efs)"));
}

// The writer model UpdateButtons expects: None without a writer, otherwise the link's download or
// direct model.
WriterModel ModelOf(CWriterLink& link) {
    if (!link.IsWriter())
        return WriterModel::None;
    return link.IsDownloadModel() ? WriterModel::Download : WriterModel::Direct;
}

}  // namespace

// The programmer receives the page itself as its MessagePane, so every line an operation's finish
// writes goes through Append. The observer's line and finished callbacks route the job's reports
// back onto this page.
CProgrammingPage::CProgrammingPage(AppState& state, MessageSink& sink, CWriterLink& link, CDriverCatalogue& drivers,
                                   CDeviceSession& session, WriterPresence& writer, CJobRunner& runner, QWidget* parent)
    : CSheetPage(parent),
      m_state(state),
      m_sink(sink),
      m_link(link),
      m_drivers(drivers),
      m_session(session),
      m_parameters(session.Parameters()),
      m_writer(writer),
      m_runner(runner),
      m_programmer(state, sink, link, drivers, session.Parameters(), *this),
      m_observer(*this, sink,
                 {.line = [this](const QString& text) { Append(text); },
                  .finished = [this](bool jobSucceeded) { OnJobFinished(jobSucceeded); }}),
      m_chooseFile(AskWithFileDialog),
      m_choosePackage(
          [this](const QStringList& names, int mode) { return AskPackage(m_state.language, names, mode, this); }),
      m_deviceLabel(new QLabel(this)),
      m_device(new QLineEdit(this)),
      m_checksumLabel(new QLabel(this)),
      m_checksum(new QLineEdit(this)),
      m_listTitle(new QLabel(this)),
      m_list(new QTreeWidget(this)),
      m_messagesLabel(new QLabel(this)),
      m_messages(new QPlainTextEdit(this)),
      m_hardware(new QLabel(this)),
      m_firmware(new QLabel(this)),
      m_buttonBox(new QWidget(this)),
      m_loadFile(new QPushButton(m_buttonBox)),
      m_download(new QPushButton(m_buttonBox)),
      m_read(new QPushButton(m_buttonBox)),
      m_blankCheck(new QPushButton(m_buttonBox)),
      m_program(new QPushButton(m_buttonBox)),
      m_verify(new QPushButton(m_buttonBox)),
      m_compare(new QPushButton(m_buttonBox)),
      m_smart(new QPushButton(m_buttonBox)),
      m_emulation(new QPushButton(m_buttonBox)) {
    // The package dialog belongs to the page's thread; the download's job waits for the choice.
    m_programmer.SetPackageChooser([this](const QStringList& names, int mode) -> std::optional<int> {
        // Shared so that the copy of the lambda run by Call writes into the same optional the
        // waiting job returns.
        auto chosen = std::make_shared<std::optional<int>>();
        // When Call reports false, the download sees the same nullopt as a cancelled choice.
        if (!m_observer.Call([this, names, mode, chosen] { *chosen = m_choosePackage(names, mode); }))
            return std::nullopt;
        return *chosen;
    });

    m_device->setReadOnly(true);
    m_checksum->setReadOnly(true);
    m_messages->setReadOnly(true);
    m_messages->setObjectName(QStringLiteral("Messages"));
    m_list->setObjectName(QStringLiteral("ParameterList"));
    m_hardware->setObjectName(QStringLiteral("WriterName"));
    m_firmware->setObjectName(QStringLiteral("WriterFirmware"));
    // A flat list of three columns: the control's name, its text with its unit, and its value in
    // hex, as RefreshImage fills them.
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(3);
    m_list->header()->setStretchLastSection(false);
    const std::pair<QPushButton*, const char*> buttons[] = {
        {m_loadFile, "LoadFile"},     {m_download, "Download"}, {m_read, "Read"},
        {m_blankCheck, "BlankCheck"}, {m_program, "Program"},   {m_verify, "Verify"},
        {m_compare, "Compare"},       {m_smart, "Smart"},       {m_emulation, "Emulation"}};
    for (const auto& [button, name] : buttons)
        button->setObjectName(QLatin1String(name));
    connect(m_loadFile, &QPushButton::clicked, this, &CProgrammingPage::OnLoadFile);
    connect(m_download, &QPushButton::clicked, this, &CProgrammingPage::OnDownload);
    connect(m_read, &QPushButton::clicked, this, &CProgrammingPage::OnRead);
    connect(m_blankCheck, &QPushButton::clicked, this, &CProgrammingPage::OnBlankCheck);
    connect(m_program, &QPushButton::clicked, this, &CProgrammingPage::OnProgram);
    connect(m_verify, &QPushButton::clicked, this, &CProgrammingPage::OnVerify);
    connect(m_compare, &QPushButton::clicked, this, &CProgrammingPage::OnCompare);
    connect(m_smart, &QPushButton::clicked, this, &CProgrammingPage::OnSmartProgramming);
    connect(m_emulation, &QPushButton::clicked, this, &CProgrammingPage::OnEmulation);
    // Smart and Emulation stay off until UpdateButtons has applied its rules.
    m_smart->setEnabled(false);
    m_emulation->setEnabled(false);

    // The page starts without a program image, which OnCompare refuses to compare against.
    m_state.ProgramImage.clear();
    // These start off because UpdateButtons reads them back as the previous states, which the
    // direct model keeps.
    m_read->setEnabled(false);
    m_blankCheck->setEnabled(false);
    m_verify->setEnabled(false);
    m_compare->setEnabled(false);
    // The writer labels stay hidden until a connected writer is reported.
    ShowWriterInfo(std::nullopt);
    Relabel();
}

CProgrammingPage::~CProgrammingPage() {
    if (!m_jobRunning)
        return;
    // Nobody answers the job's questions any more: it takes the answers that
    // change nothing and ends at its next step, never inside a burn.
    m_observer.Abandon();
    // Cancel, then Wait, so the worker has ended before the observer and programmer it calls back
    // into are destroyed with the page.
    m_runner.Cancel();
    m_runner.Wait();
}

// Finds a button by the object name the constructor gave it; findChild returns null for an unknown
// name.
QPushButton* CProgrammingPage::Button(const char* name) const { return findChild<QPushButton*>(QLatin1String(name)); }

// Rows RefreshImage marked as disabled get the disabled text in the new language. Other rows keep
// their values, and the columns widen to fit the new headers.
void CProgrammingPage::Relabel() {
    const CLanguageTable& language = m_state.language;
    const auto text = [&language](const char* key) { return language.Lookup(QLatin1String(key)); };
    m_deviceLabel->setText(text("S_P4_DeviceName"));
    m_checksumLabel->setText(text("S_P4_Checksum"));
    m_listTitle->setText(text("S_P4_ParamListTitle"));
    m_list->setHeaderLabels({text("S_P4_Col0"), text("S_P4_Col1"), text("S_P4_Col2")});
    m_loadFile->setText(text("S_P4_LoadFile"));
    m_download->setText(text("S_P4_ImportFromSet"));
    m_read->setText(text("S_P4_ImportFromChip"));
    m_blankCheck->setText(text("S_P4_BlankCheck"));
    m_program->setText(text("S_P4_Program"));
    m_verify->setText(text("S_P4_Verity"));
    m_compare->setText(text("S_P4_Compare"));
    m_smart->setText(text("S_P4_SmartProgram"));
    m_messagesLabel->setText(text("S_P4_Msg"));
    m_emulation->setText(text("Emulated"));
    const QString disabled = text("S_P4_CtrlDisalbe");
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->data(0, Qt::UserRole).toInt() == 1)
            item->setText(1, disabled);
    }
    WidenColumnsToHeaders(m_list);
    // The main title follows whichever page is shown, so a hidden page leaves it alone.
    if (isVisible())
        RenewTitle();
    PlaceControls();
}

void CProgrammingPage::RenewTitle() {
    emit MainTitleRequested(m_state.language.Lookup(QStringLiteral("S_PageName3")), false);
}

// The buttons are updated first because UpdateButtons clears the message pane. A hex dump appended
// afterwards by RefreshImage(true) therefore stays visible.
void CProgrammingPage::OnSetActive() {
    RenewTitle();
    m_programmer.SetDevice(m_state.CurrentDevice);
    UpdateButtons();
    if (m_state.CurrentProjectPath.isEmpty() || m_programmer.Device().isEmpty())
        ClearPage();
    else
        RefreshImage(true);
}

// The single path for lines: the programmer's pane and the observer's line callback both end here.
void CProgrammingPage::Append(const QString& line) {
    m_messages->appendPlainText(line);
    m_messages->ensureCursorVisible();
}

// An unknown firmware shows as zero. adjustSize updates the size hints PlaceControls reads for
// these labels.
void CProgrammingPage::ShowWriterInfo(const std::optional<ConnectedWriter>& writer) {
    if (writer) {
        m_hardware->setText(QStringLiteral("HW:%1").arg(writer->name));
        m_firmware->setText(QStringLiteral("FW:%1H").arg(platform::HexText(writer->firmware.value_or(0), 4)));
        m_hardware->adjustSize();
        m_firmware->adjustSize();
    }
    m_hardware->setVisible(writer.has_value());
    m_firmware->setVisible(writer.has_value());
    PlaceControls();
}

// Turning these four off before UpdateButtons means the direct model cannot keep states that
// belonged to the earlier writer.
void CProgrammingPage::SetWriterConnected(const std::optional<ConnectedWriter>& writer) {
    m_read->setEnabled(false);
    m_blankCheck->setEnabled(false);
    m_verify->setEnabled(false);
    m_compare->setEnabled(false);
    UpdateButtons();
    ShowWriterInfo(writer);
}

// Each update clears the message pane.
void CProgrammingPage::UpdateButtons() {
    m_messages->clear();
    ProgrammingButtons previous;
    // isEnabledTo(m_buttonBox) reads the button's own state. isEnabled would report false while
    // RunOperation has the whole box disabled.
    previous.read = m_read->isEnabledTo(m_buttonBox);
    previous.blankCheck = m_blankCheck->isEnabledTo(m_buttonBox);
    previous.verify = m_verify->isEnabledTo(m_buttonBox);
    const ProgrammingButtons buttons =
        ::UpdateButtons(m_programmer.Device(), ModelOf(m_link), m_link.GetFamily(), m_programmer.Downloaded(),
                        !m_state.CurrentProjectPath.isEmpty(), previous);
    // When the rules drop the downloaded flag, the programmer forgets its download too, so both
    // agree.
    if (!buttons.downloaded)
        m_programmer.ForgetDownload();
    m_download->setEnabled(buttons.download);
    m_program->setEnabled(buttons.program);
    m_smart->setEnabled(buttons.smart);
    m_read->setEnabled(buttons.read);
    m_blankCheck->setEnabled(buttons.blankCheck);
    m_verify->setEnabled(buttons.verify);
    // Comparing reads the chip as Verify does, under the same conditions.
    m_compare->setEnabled(buttons.verify);
    m_emulation->setEnabled(buttons.emulation);
}

// A device with a negative image length gets "S_Err25" and leaves the list, checksum and pane as
// they were.
void CProgrammingPage::RefreshImage(bool showHex) {
    const QString& device = m_programmer.Device();
    if (ReadImageLength(m_state.folders.DeviceFolders, device) < 0) {
        m_sink.Show({QStringLiteral("S_Err25")});
        return;
    }
    m_parameters.BuildProgramImage();
    m_list->clear();
    const QString disabled = m_state.language.Lookup(QStringLiteral("S_P4_CtrlDisalbe"));
    m_parameters.ForEachVisible([&](CPSCtrl& control) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, control.GetListName());
        // Disabled controls show only the disabled text, without a hex value. UserRole 1 lets
        // Relabel find these rows again.
        if (control.IsDisabled()) {
            item->setText(1, disabled);
            item->setData(0, Qt::UserRole, 1);
            return;
        }
        const QString unit = control.GetUnit();
        // A unit is appended after a space, and only when the control has one.
        item->setText(1, unit.isEmpty() ? control.GetText() : control.GetText() + u' ' + unit);
        item->setData(0, Qt::UserRole, 0);
        item->setText(2, control.GetValueHex());
    });
    WidenColumnsToCells(m_list);
    m_device->setText(device);
    // The checksum field shows the checksum in hex followed by "H".
    m_checksum->setText(platform::HexText(ImageChecksum(m_state.ProgramImage)) + u'H');
    if (showHex)
        Append(CChipProgrammer::HexDump(m_state.ProgramImage));
    PlaceControls();
}

void CProgrammingPage::ClearPage() {
    // Under the programmer's rule that another device forgets the download, clearing the device
    // also drops the downloaded flag.
    m_programmer.SetDevice(QString());
    m_device->clear();
    m_checksum->clear();
    m_messages->clear();
    m_list->clear();
    PlaceControls();
}

// When the runner refuses the job, nothing is stored and the buttons stay as they are, so finish
// and then never run.
void CProgrammingPage::RunOperation(ChipOperation operation, std::function<void(bool succeeded)> then) {
    if (!m_runner.Start(std::move(operation.job), m_observer))
        return;
    m_jobRunning = true;
    m_finish = std::move(operation.finish);
    m_then = std::move(then);
    // The whole box is locked, so no second operation can replace m_finish while a job still holds
    // it.
    m_buttonBox->setEnabled(false);
    setCursor(Qt::BusyCursor);
}

// The running flag, the buttons and the cursor are restored before finish runs, so a finish or
// follow-up that starts another operation finds the page free.
void CProgrammingPage::OnJobFinished(bool jobSucceeded) {
    m_jobRunning = false;
    m_buttonBox->setEnabled(true);
    unsetCursor();
    // Both are taken first: what follows may start the next operation.
    const std::function<bool(bool)> finish = std::exchange(m_finish, {});
    const std::function<void(bool)> then = std::exchange(m_then, {});
    const bool succeeded = finish(jobSucceeded);
    if (then)
        then(succeeded);
}

// A failed image build has already reported why, and nothing is sent to the writer.
void CProgrammingPage::OnDownload() {
    if (!m_programmer.BuildDownloadImage())
        return;
    RunOperation(m_programmer.DownloadImage(), [this](bool downloaded) {
        if (!downloaded)
            return;
        // After a good download these buttons are enabled directly, on top of UpdateButtons'
        // rules.
        for (QPushButton* button : {m_read, m_blankCheck, m_verify, m_compare, m_program, m_smart})
            button->setEnabled(true);
    });
}

// Blank Check, Program and Verify report only through their finish lines, with no follow-up on the
// page.
void CProgrammingPage::OnBlankCheck() { RunOperation(m_programmer.BlankCheck()); }

void CProgrammingPage::OnProgram() { RunOperation(m_programmer.Program()); }

void CProgrammingPage::OnVerify() { RunOperation(m_programmer.Verify()); }

void CProgrammingPage::OnCompare() {
    // Without a program image there is nothing to compare: "S_MSG7" is shown and no job starts.
    if (m_state.ProgramImage.isEmpty()) {
        Append(m_state.language.Lookup(QStringLiteral("S_MSG7")));
        return;
    }
    RunOperation(m_programmer.ReadChip([this](const std::optional<QByteArray>& chip) {
        // A failed read has already written its reason; false makes the operation fail.
        if (!chip)
            return false;
        Append(CChipProgrammer::HexDump(*chip));
        const ChipComparison comparison = CompareWithChip(m_session, *chip, m_state.ProgramImage);
        CCompareChipDlg dialog(m_state.language, comparison, this);
        // Accepting starts Program from within this finish. This works because OnJobFinished has
        // already freed the page.
        if (dialog.exec() == QDialog::Accepted)
            OnProgram();
        return true;
    }));
}

// A read that succeeds refreshes the list without a hex dump, while one that fails clears the
// page.
void CProgrammingPage::OnRead() {
    RunOperation(m_programmer.Read(), [this](bool read) {
        // Once a chip was read, what the writer holds belongs to another image,
        // also when that image then fails its CRC check: a new download first.
        if (m_link.IsDownloadModel() && !m_programmer.Downloaded()) {
            for (QPushButton* button : {m_read, m_blankCheck, m_verify, m_compare, m_program, m_smart})
                button->setEnabled(false);
        }
        if (!read) {
            ClearPage();
            return;
        }
        RefreshImage(false);
    });
}

void CProgrammingPage::OnLoadFile() {
    // Unsaved changes are only offered for saving when a device is loaded. Failed aborts the load,
    // and Saved confirms the save with the project path.
    if (!m_programmer.Device().isEmpty()) {
        const SaveFirst saved = m_parameters.AskToSaveChanges();
        if (saved == SaveFirst::Failed)
            return;
        if (saved == SaveFirst::Saved)
            m_sink.Show({QStringLiteral("S_Err84"), {m_state.CurrentProjectPath}, kSuccessCaption});
    }
    const QString path =
        m_chooseFile(this, m_state.language.Lookup(QStringLiteral("S_P4_LoadFile")), m_state.folders.ProjectFolder);
    if (path.isEmpty())
        return;
    // The suffix test ignores case, so ".RFP" also opens as a program file. Every other file is
    // read as a project.
    if (QFileInfo(path).suffix().compare(u"rfp", Qt::CaseInsensitive) == 0) {
        switch (m_session.OpenProgramFile(path)) {
        case ProgramFileLoad::Unreadable:
            return;
        // A CRC mismatch has already been reported by the session; the page drops the half-loaded
        // device.
        case ProgramFileLoad::CrcMismatch:
            ClearPage();
            return;
        case ProgramFileLoad::Loaded:
            break;
        }
        m_messages->clear();
        m_programmer.SetDevice(m_state.CurrentDevice);
        RefreshImage(true);
        // The writer holds whatever was downloaded before, not this new image.
        m_programmer.ForgetDownload();
        UpdateButtons();
        return;
    }
    Message failure;
    // Only the device name is read here. On failure, `failure` holds the message to show.
    const std::optional<QString> device = ReadProjectDevice(path, m_state.folders.ProgramFolder, failure);
    if (!device) {
        m_sink.Show(failure);
        return;
    }
    // The device is set before opening so RefreshImage uses it; a CRC failure clears it again.
    m_programmer.SetDevice(*device);
    // Opening checks the CRC parameter and says so when it fails.
    if (m_session.OpenProject(*device, path) == CParameterSet::ProjectOpening::CrcMismatch) {
        ClearPage();
        return;
    }
    RefreshImage(true);
    m_programmer.ForgetDownload();
    UpdateButtons();
}

void CProgrammingPage::OnSmartProgramming() {
    const QString& path = m_state.CurrentProjectPath;
    // Smart programming works from the saved project file. When that file is missing, the user is
    // asked to save, and a No or a failed save aborts.
    if (!QFileInfo::exists(path)) {
        const MessageAnswer answer =
            m_sink.Show({QStringLiteral("S_Err57"), {path}, kQuestionCaption, MessageButtons::YesNo});
        if (answer != MessageAnswer::Yes || !m_parameters.SaveProject(path))
            return;
    }
    const QString& device = m_programmer.Device();
    CDlgSmartProgram dialog(m_state, m_sink, m_link, m_drivers, m_parameters, m_writer, device,
                            HasUserSpecifiedData(m_state.folders.DeviceFolders, device), this);
    dialog.exec();
}

void CProgrammingPage::OnEmulation() {
    const QString device = m_programmer.Device();
    if (device.isEmpty())
        return;
    // A device without a board length exchanges bare frames.
    const std::uint16_t frameLength = m_drivers.GetEvBoardLength(device).value_or(0);
    CEmulatedDlg dialog(m_state.language, m_state.folders, m_sink, m_state.ProgramImage, frameLength, device, this);
    dialog.exec();
    // Nothing changes unless the dialog finished a read. In that case ProgramImage as the dialog
    // left it is dumped, opened into the session as the device's parameters, and listed without a
    // second dump.
    if (!dialog.ReadDone())
        return;
    Append(CChipProgrammer::HexDump(m_state.ProgramImage));
    m_session.OpenImage(device, m_state.ProgramImage);
    RefreshImage(false);
}

void CProgrammingPage::resizeEvent(QResizeEvent* event) {
    CSheetPage::resizeEvent(event);
    PlaceControls();
}

// Everything is measured in dialog units of the current font, so the layout follows font changes.
void CProgrammingPage::PlaceControls() {
    const DialogUnits units(fontMetrics());
    const int left = units.Rect(7, 0, 0, 0).left();
    const int lineHeight = units.Size(0, 14).height();
    const int gap = units.Size(4, 4).width();

    // The top line: device and checksum, the writer's labels at the right.
    int x = left;
    // Each widget on the top line starts one gap to the right of the previous one.
    const auto placeLine = [&](QWidget* widget, int width) {
        widget->setGeometry(x, gap, width, lineHeight);
        x += width + gap;
    };
    placeLine(m_deviceLabel, m_deviceLabel->sizeHint().width());
    placeLine(m_device, units.Size(80, 0).width());
    placeLine(m_checksumLabel, m_checksumLabel->sizeHint().width());
    placeLine(m_checksum, units.Size(50, 0).width());
    placeLine(m_hardware, m_hardware->sizeHint().width());
    placeLine(m_firmware, m_firmware->sizeHint().width());

    const int titleTop = gap * 2 + lineHeight;
    m_listTitle->setGeometry(left, titleTop, m_listTitle->sizeHint().width(), lineHeight);
    const int listTop = titleTop + lineHeight + gap;
    // The list first takes 60% of the width minus 13. With a project open and rows in it, it
    // shrinks to its columns' width plus 40.
    int listRight = width() * 60 / 100 - 13;
    if (!m_state.CurrentProjectPath.isEmpty() && m_list->topLevelItemCount() > 0) {
        int needed = 40;
        for (int column = 0; column < m_list->columnCount(); ++column)
            needed += m_list->columnWidth(column);
        listRight = qMin(listRight, left + needed);
    }
    m_list->setGeometry(left, listTop, qMax(0, listRight - left), qMax(0, height() - kBottomGap - listTop));

    // Beside the list: the buttons in two rows, the message label and the pane.
    // The list gives way where the buttons' texts would be cut.
    QPushButton* const buttons[] = {m_loadFile, m_download, m_read,  m_blankCheck, m_program,
                                    m_verify,   m_compare,  m_smart, m_emulation};
    int widest = 0;
    for (QPushButton* button : buttons)
        widest = qMax(widest, button->sizeHint().width());
    // The list is then limited to what leaves room for four buttons at the widest width plus the
    // gaps, but never below 40% of the page. Example: width 1000, left 10, widest 100, gap 6 gives
    // min(587, 1000−10−26−400−18 = 546), so 546.
    listRight = qMax(width() * 40 / 100, qMin(listRight, width() - left - kPaneGap - 4 * widest - 3 * gap));
    m_list->setGeometry(left, listTop, qMax(0, listRight - left), qMax(0, height() - kBottomGap - listTop));
    const int paneLeft = listRight + kPaneGap;
    // Continuing the example: paneLeft 572, so the pane is 1000−10−572 = 418 wide.
    const int paneWidth = qMax(0, width() - left - paneLeft);
    // Four to a row where their texts fit, fewer where they would be cut.
    const int columns = qBound(1, (paneWidth + gap) / qMax(1, widest + gap), 4);
    const int buttonWidth = qMax(0, (paneWidth - (columns - 1) * gap) / columns);
    const int count = int(std::size(buttons));
    for (int i = 0; i < count; ++i)
        buttons[i]->setGeometry((i % columns) * (buttonWidth + gap), (i / columns) * (lineHeight + gap), buttonWidth,
                                lineHeight);
    // Rounded-up division: 9 buttons in 4 columns need 3 rows.
    const int rowCount = (count + columns - 1) / columns;
    // The box's height leaves out the gap after its last row.
    m_buttonBox->setGeometry(paneLeft, listTop, paneWidth, rowCount * (lineHeight + gap) - gap);
    const int labelTop = listTop + rowCount * (lineHeight + gap);
    m_messagesLabel->setGeometry(paneLeft, labelTop, paneWidth, lineHeight);
    const int paneTop = labelTop + lineHeight + gap;
    // The pane takes the rest of the height below its label, never less than zero.
    m_messages->setGeometry(paneLeft, paneTop, paneWidth, qMax(0, height() - kBottomGap - paneTop));
}
