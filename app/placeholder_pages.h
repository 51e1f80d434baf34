#pragma once
// Stand-ins for the pages whose subsystems are still being built: they take
// their place in the sheet, answer the main window as an idle page would and
// show the writer's messages and labels.

#include "shell/sheet_page.h"

class QLabel;
class QPlainTextEdit;

class CIdlePage : public CSheetPage {
    Q_OBJECT
public:
    using CSheetPage::CSheetPage;
};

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
