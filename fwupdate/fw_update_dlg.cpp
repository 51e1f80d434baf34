#include "fwupdate/fw_update_dlg.h"

#include "shell/app_state.h"
#include "shell/custom_events.h"
#include "shell/message_sink.h"
#include "shell/page_layout.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

CFWUpdateDlg::CFWUpdateDlg(const AppState& state, MessageSink& sink, CWriterLink& link, const FirmwareUpdateJob& job,
                           bool autoStart, QWidget* parent)
    : QDialog(parent),
      m_state(state),
      m_sink(sink),
      m_link(link),
      m_job(job),
      m_autoStart(autoStart),
      m_status(new QLabel(this)),
      m_progress(new QProgressBar(this)),
      m_ok(new QPushButton(this)),
      m_cancel(new QPushButton(this)),
      m_worker(state.language, *this) {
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

    if (m_autoStart)
        QTimer::singleShot(0, this, &CFWUpdateDlg::OnOk);
}

void CFWUpdateDlg::ShowProgress() {
    m_progress->setRange(m_display.minimum, m_display.maximum);
    m_progress->setValue(m_display.position);
}

void CFWUpdateDlg::SetButtonsEnabled(bool enabled) {
    m_ok->setEnabled(enabled);
    m_cancel->setEnabled(enabled);
}

void CFWUpdateDlg::OnOk() {
    if (!ConfirmUpdateStart(m_link, m_sink, m_job.fileVersion))
        return;
    SetButtonsEnabled(false);
    // A run after a failed one starts from an empty bar.
    m_display = {};
    ShowProgress();
    const UpdateRoute route = RouteFor(m_state, m_link, m_job);
    m_outcome = {true, route.writerRoute, false};
    m_worker.Start(route);
}

void CFWUpdateDlg::reject() {
    if (m_cancel->isEnabled())
        QDialog::reject();
}

bool CFWUpdateDlg::event(QEvent* event) {
    if (ApplyUpdateMessage(*event, m_state.language, m_display)) {
        ShowProgress();
        m_status->setText(m_display.status);
        return true;
    }
    switch (int(event->type())) {
    case events::ShowMessage:
        m_sink.Show(RenderedText(static_cast<events::TextNoticeEvent*>(event)->text));
        return true;
    case events::FirmwareButtons: {
        const auto* buttons = static_cast<events::FirmwareUpdateEvent*>(event);
        SetButtonsEnabled(buttons->wParam != 0);
        if (buttons->wParam == 0)
            return true;
        m_outcome.success = buttons->lParam == 0;
        if (m_autoStart && m_outcome.success)
            reject();
        return true;
    }
    default:
        break;
    }
    return QDialog::event(event);
}

UpdateOutcome RunFirmwareUpdateDialog(const AppState& state, MessageSink& sink, CWriterLink& link,
                                      const FirmwareUpdateJob& job, QWidget* parent) {
    CFWUpdateDlg dialog(state, sink, link, job, false, parent);
    dialog.exec();
    return dialog.Outcome();
}
