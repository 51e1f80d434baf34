#pragma once
// A stand-in for the programming page while its subsystem is being built: it
// takes its place in the sheet and shows the writer's messages and labels.

#include "shell/sheet_page.h"
#include "shell/window_contracts.h"

class QLabel;
class QPlainTextEdit;

class CWriterMessagesPage : public CSheetPage, public WriterPane {
    Q_OBJECT
public:
    explicit CWriterMessagesPage(WriterPresence& writer, QWidget* parent = nullptr);
    void AppendMessage(const QString& text) override;
    void SetWriterConnected(bool connected) override;

private:
    WriterPresence& m_writer;
    QLabel* m_hardware;
    QLabel* m_firmware;
    QPlainTextEdit* m_messages;
};
