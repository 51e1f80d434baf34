/*
 * Builds the board dialog's controls and ties the port list and both buttons to exchanges with the
 * session. Every exchange goes through RunExchange, which keeps the follow-up, starts the job on
 * m_jobs with m_observer and disables the controls. The observer's finished callback brings
 * OnExchangeFinished, which enables the controls again by the session's connection state, runs the
 * follow-up and closes the dialog if a close came meanwhile. m_exchangeRunning and
 * m_closeAfterExchange are the state that reject and that end share.
 */
#include "evboard/emulated_dlg.h"

#include "evboard/image_button.h"
#include "shell/folders.h"
#include "shell/language_table.h"
#include "shell/page_layout.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <utility>

// The observer, the sink that wraps it and the session each take the one before by reference, so
// they must stay in this order here and in the header.
CEmulatedDlg::CEmulatedDlg(const CLanguageTable& language, const Folders& folders, MessageSink& sink, QByteArray& image,
                           std::uint16_t frameLength, const QString& device, QWidget* parent)
    : QDialog(parent),
      m_language(language),
      m_programFolder(folders.ProgramFolder),
      m_image(image),
      m_observer(*this, sink, {.finished = [this](bool ok) { OnExchangeFinished(ok); }}),
      m_boardSink(m_observer),
      m_board(folders.SettingsFile, device, frameLength, m_boardSink),
      m_portLabel(new QLabel(QStringLiteral("Com:"), this)),
      m_ports(new QComboBox(this)),
      m_write(new QPushButton(this)),
      m_read(new QPushButton(this)),
      m_connection(new QLabel(this)),
      m_version(new QLabel(this)),
      m_picture(new CImageButton(m_programFolder + QStringLiteral("/unConnected.bmp"), this)) {
    setWindowTitle(language.Lookup(QStringLiteral("Emulated")));
    // The board's look: white all over, the texts straight on it.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    m_ports->setObjectName(QStringLiteral("PortList"));
    m_write->setObjectName(QStringLiteral("WriteToBoard"));
    m_read->setObjectName(QStringLiteral("ReadFromBoard"));
    m_connection->setObjectName(QStringLiteral("Connection"));
    m_version->setObjectName(QStringLiteral("BoardVersion"));
    m_picture->setObjectName(QStringLiteral("ConnectionPicture"));

    m_ports->addItems(m_board.PortNames());
    m_ports->setPlaceholderText(language.Lookup(QStringLiteral("Select com...")));
    // With no current item the placeholder shows, and nothing connects until the user picks a
    // port.
    m_ports->setCurrentIndex(-1);
    m_write->setText(language.Lookup(QStringLiteral("Write to EV Board")));
    m_read->setText(language.Lookup(QStringLiteral("Read from EV Board")));
    // Enter in the port list must not start an exchange: neither button is
    // the dialog's default.
    m_write->setAutoDefault(false);
    m_read->setAutoDefault(false);

    connect(m_ports, &QComboBox::activated, this, &CEmulatedDlg::OnPortChosen);
    connect(m_write, &QPushButton::clicked, this, &CEmulatedDlg::OnWrite);
    connect(m_read, &QPushButton::clicked, this, &CEmulatedDlg::OnRead);

    // Starts disconnected: both buttons off, version 0 and the unconnected picture.
    ShowConnection(false);
    PlaceControls();
}

CEmulatedDlg::~CEmulatedDlg() {
    // Nobody answers the job's message any more; the exchange is waited for.
    m_observer.Abandon();
    m_jobs.Wait();
}

void CEmulatedDlg::OnPortChosen(int index) {
    // The port name is copied now, so the worker never touches the combo box.
    RunExchange([this, port = m_ports->itemText(index)] { return m_board.Connect(port); },
                [this](bool connected) { ShowConnection(connected); });
}

void CEmulatedDlg::OnWrite() {
    // The job writes its own copy of the image, so the UI thread may change m_image while it runs.
    RunExchange([this, image = m_image] { return m_board.Write(image); }, {});
}

void CEmulatedDlg::OnRead() {
    // The program image is the UI thread's: the board's bytes come over a copy.
    auto read = std::make_shared<QByteArray>(m_image);
    // Both lambdas share one buffer. It starts as the image, so bytes the board does not cover
    // keep their values, and it is copied back only when the read succeeded.
    RunExchange([this, read] { return m_board.Read(*read); },
                [this, read](bool ok) {
                    if (ok)
                        m_image = *read;
                });
}

// If the runner refuses the job, nothing is disabled and no exchange counts as running.
void CEmulatedDlg::RunExchange(std::function<bool()> exchange, std::function<void(bool ok)> then) {
    m_afterExchange = std::move(then);
    if (!m_jobs.Start([exchange = std::move(exchange)](JobContext&) { return exchange(); }, m_observer))
        return;
    m_exchangeRunning = true;
    for (QWidget* control : std::initializer_list<QWidget*>{m_ports, m_write, m_read})
        control->setEnabled(false);
}

void CEmulatedDlg::OnExchangeFinished(bool ok) {
    m_exchangeRunning = false;
    m_ports->setEnabled(true);
    // After a failed connect the buttons stay off; a successful one is shown by ShowConnection in
    // the follow-up.
    m_write->setEnabled(m_board.IsConnected());
    m_read->setEnabled(m_board.IsConnected());
    // The follow-up is taken out before it runs, so a follow-up that starts another exchange keeps
    // that exchange's own follow-up.
    if (const auto then = std::exchange(m_afterExchange, {}))
        then(ok);
    // A close that came during the exchange is carried out now; with no exchange running, reject
    // closes at once.
    if (m_closeAfterExchange)
        reject();
}

void CEmulatedDlg::reject() {
    if (m_exchangeRunning)
        m_closeAfterExchange = true;
    else
        QDialog::reject();
}

void CEmulatedDlg::ShowConnection(bool connected) {
    if (connected)
        m_connection->setText(m_language.Lookup(QStringLiteral("Connected")) + u' ' + m_board.Device());
    else
        m_connection->setText(m_language.Lookup(QStringLiteral("Not connected")));
    const unsigned version = connected ? m_board.BoardVersion() : 0;
    m_version->setText(m_language.Format(QStringLiteral("EV Board Ver.%02x"), {version}));
    m_write->setEnabled(connected);
    m_read->setEnabled(connected);
    m_picture->SetImage(m_programFolder +
                        (connected ? QStringLiteral("/Connected.bmp") : QStringLiteral("/unConnected.bmp")));
    update();
}

void CEmulatedDlg::PlaceControls() {
    const DialogUnits units(fontMetrics());
    // Sizes and places are in dialog units, scaled by the dialog's font.
    setFixedSize(units.Size(233, 77));
    const auto line = [&](QWidget* widget, int x, int y, int width) {
        // A text line is as high as its font needs, at least the 8 units drawn.
        QRect rect = units.Rect(x, y, width, 8);
        rect.setHeight(qMax(rect.height(), widget->sizeHint().height()));
        widget->setGeometry(rect);
    };
    line(m_portLabel, 13, 9, 17);
    // The combo box gets a zero height in units and then its own size hint's height.
    m_ports->setGeometry(units.Rect(34, 7, 84, 0).adjusted(0, 0, 0, m_ports->sizeHint().height()));
    m_write->setGeometry(units.Rect(132, 1, 89, 19));
    m_read->setGeometry(units.Rect(132, 22, 89, 19));
    m_picture->setGeometry(units.Rect(129, 45, 17, 14));
    line(m_connection, 150, 48, 65);
    line(m_version, 150, 63, 61);
}
