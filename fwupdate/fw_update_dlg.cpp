/*
 * Builds and drives the firmware update dialog. The observer's callbacks tie the run's events to
 * the widgets: a step sets the status line, progress reloads the bar from the run's Display, and
 * Finished enables the buttons again. OK starts the run and disables both buttons until Finished,
 * and reject closes the dialog only while Cancel is enabled.
 */
#include "fwupdate/fw_update_dlg.h"

#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "shell/page_layout.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

CFWUpdateDlg::CFWUpdateDlg(const AppState& state, MessageSink& sink, CWriterLink& link, const FirmwareUpdateJob& job,
                           bool autoStart, CJobRunner& runner, QWidget* parent)
    : QDialog(parent),
      m_job(job),
      m_autoStart(autoStart),
      m_status(new QLabel(this)),
      m_progress(new QProgressBar(this)),
      m_ok(new QPushButton(this)),
      m_cancel(new QPushButton(this)),
      m_observer(*this, sink,
                 {.step = [this](const QString& text) { m_status->setText(text); },
                  .progress = [this](int, int) { ShowProgress(); },
                  .finished = [this](bool succeeded) { OnFinished(succeeded); }}),
      m_run(state, link, runner, m_observer) {
    const CLanguageTable& language = state.language;
    // No close box: Cancel is the only way out (Escape and a close request
    // go through reject), and it is disabled while an update runs.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setWindowTitle(language.Lookup(QStringLiteral("S_UPFW_Title")));
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setText(language.Lookup(QStringLiteral("S_DLG_MSG")));
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_progress->setTextVisible(false);
    // Before any run, the display is the empty bar from 0 to 100.
    ShowProgress();
    m_ok->setText(language.Lookup(QStringLiteral("S_DLG_OK")));
    m_ok->setDefault(true);
    m_cancel->setText(language.Lookup(QStringLiteral("S_DLG_CANCEL")));
    connect(m_ok, &QPushButton::clicked, this, &CFWUpdateDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &CFWUpdateDlg::reject);

    const DialogUnits units(fontMetrics());
    setFixedSize(units.Size(214, 81));
    // Two lines: the opening text takes two in English, and so may a status.
    m_status->setGeometry(units.Rect(7, 5, 200, 24));
    m_progress->setGeometry(units.Rect(7, 31, 200, 13));
    m_ok->setGeometry(units.Rect(42, 56, 50, 14));
    m_cancel->setGeometry(units.Rect(122, 56, 50, 14));

    // A zero timeout delays OK until the event loop runs, that is, once exec has shown the dialog.
    if (m_autoStart)
        QTimer::singleShot(0, this, &CFWUpdateDlg::OnOk);
}

// Nobody answers the update's questions any more: a running update takes the
// answers that change nothing, and the run waits for its end.
CFWUpdateDlg::~CFWUpdateDlg() { m_observer.Abandon(); }

void CFWUpdateDlg::ShowProgress() {
    const UpdateDisplay display = m_run.Display();
    m_progress->setRange(display.minimum, display.maximum);
    m_progress->setValue(display.position);
}

void CFWUpdateDlg::SetButtonsEnabled(bool enabled) {
    m_ok->setEnabled(enabled);
    m_cancel->setEnabled(enabled);
}

void CFWUpdateDlg::OnOk() {
    // A busy runner refuses the start, and the buttons stay as they were.
    if (!m_run.Start(m_job))
        return;
    SetButtonsEnabled(false);
    // The run cleared its display on starting, so the bar restarts empty.
    ShowProgress();
}

void CFWUpdateDlg::reject() {
    // Cancel is disabled exactly while an update runs, so Escape and close requests do nothing
    // then.
    if (m_cancel->isEnabled())
        QDialog::reject();
}

void CFWUpdateDlg::OnFinished(bool succeeded) {
    SetButtonsEnabled(true);
    // Only a successful auto-started update closes the dialog; after a failure or a refused start,
    // the status line stays for the user.
    if (m_autoStart && succeeded)
        reject();
}

UpdateOutcome RunFirmwareUpdateDialog(const AppState& state, MessageSink& sink, CWriterLink& link,
                                      const FirmwareUpdateJob& job, CJobRunner& runner, QWidget* parent) {
    // Without autoStart the user must press OK; an outcome with started false means the dialog
    // closed without an update running.
    CFWUpdateDlg dialog(state, sink, link, job, false, runner, parent);
    dialog.exec();
    return dialog.Outcome();
}
