#pragma once
// CEmulatedDlg: the evaluation board dialog of the Chip Programming page. The
// user picks the board's port; the dialog shows whether a board of the
// device answers there and offers to write the program image to it and to
// read an image back into the program image. Everything it does with the
// board is the session's (ev_board_session.h); the dialog shows the state.
// After it closes, the opener asks whether a read succeeded.

#include "evboard/ev_board_session.h"

#include <QDialog>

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

    // Data came back from the board while the dialog was open.
    bool ReadDone() const { return m_board.ReadDone(); }

private:
    void OnPortChosen(int index);
    void OnWrite();
    void OnRead();
    void ShowConnection(bool connected);
    void PlaceControls();

    const CLanguageTable& m_language;
    const QString m_programFolder;
    QByteArray& m_image;
    CEvBoardSession m_board;

    QLabel* m_portLabel;
    QComboBox* m_ports;
    QPushButton* m_write;
    QPushButton* m_read;
    QLabel* m_connection;
    QLabel* m_version;
    CImageButton* m_picture;
};
