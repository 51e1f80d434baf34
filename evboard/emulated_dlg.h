#pragma once
// CEmulatedDlg: the evaluation board dialog of the Chip Programming page. The
// user picks the board's port; the dialog shows whether a board of the
// device answers there and offers to write the program image to it and to
// read an image back into the program image. Everything it does with the
// board is the session's (ev_board_session.h); the dialog shows the state.
// After it closes, the opener asks whether a read succeeded.
//
// Each exchange runs as a job on a runner of the dialog's own, so the dialog
// keeps painting during the board's time-outs; the port list and both
// buttons are disabled until it ends, and a close waits for that end. A
// board job leaves the writer alone: the connection monitor goes on.

#include "evboard/ev_board_session.h"
#include "jobs/posted_job_observer.h"

#include <QDialog>

#include <functional>

struct Folders;
class CImageButton;
class CLanguageTable;
class QComboBox;
class QLabel;
class QPushButton;

class CEmulatedDlg : public QDialog {
    Q_OBJECT
public:
    // `image` is the program image: what a write sends and what a read replaces.
    CEmulatedDlg(const CLanguageTable& language, const Folders& folders, MessageSink& sink, QByteArray& image,
                 std::uint16_t frameLength, const QString& device, QWidget* parent = nullptr);

    ~CEmulatedDlg() override;

    // Data came back from the board while the dialog was open.
    bool ReadDone() const { return m_board.ReadDone(); }
    // An exchange runs (until the dialog has taken over its end).
    bool ExchangeRunning() const { return m_exchangeRunning; }

    // Escape and the close box: once the running exchange has ended.
    void reject() override;

private:
    // The session tells how an exchange went from the job's worker: its
    // messages go through the observer, to be shown on the dialog's thread.
    class ObserverSink : public MessageSink {
    public:
        explicit ObserverSink(JobObserver& observer) : m_observer(observer) {}
        MessageAnswer Show(const Message& message) override { return m_observer.Ask(message); }

    private:
        JobObserver& m_observer;
    };

    // `exchange` on the worker; `then` takes its result over here.
    void RunExchange(std::function<bool()> exchange, std::function<void(bool ok)> then);
    void OnExchangeFinished(bool ok);
    void OnPortChosen(int index);
    void OnWrite();
    void OnRead();
    void ShowConnection(bool connected);
    void PlaceControls();

    const CLanguageTable& m_language;
    const QString m_programFolder;
    QByteArray& m_image;
    CPostedJobObserver m_observer;
    ObserverSink m_boardSink;
    CEvBoardSession m_board;
    std::function<void(bool ok)> m_afterExchange;
    bool m_exchangeRunning = false;
    bool m_closeAfterExchange = false;

    QLabel* m_portLabel;
    QComboBox* m_ports;
    QPushButton* m_write;
    QPushButton* m_read;
    QLabel* m_connection;
    QLabel* m_version;
    CImageButton* m_picture;
    CJobRunner m_jobs;  // last: it waits for the exchange before the rest goes
};
