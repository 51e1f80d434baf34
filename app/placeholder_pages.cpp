#include "placeholder_pages.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

CWriterMessagesPage::CWriterMessagesPage(QWidget* parent)
    : CSheetPage(parent), m_messages(new QPlainTextEdit(this)) {
    m_messages->setObjectName(QStringLiteral("WriterMessages"));
    m_messages->setReadOnly(true);
    (new QVBoxLayout(this))->addWidget(m_messages);
}

void CWriterMessagesPage::AppendMessage(const QString& text) { m_messages->appendPlainText(text); }
