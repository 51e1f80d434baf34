/*
 * Builds a sheet page with the writer's hardware and firmware labels above a read-only message
 * log; its two WriterPane overrides append to the log and show or hide the labels.
 */
#include "placeholder_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CWriterMessagesPage::CWriterMessagesPage(WriterPresence& writer, QWidget* parent)
    : CSheetPage(parent),
      m_writer(writer),
      m_hardware(new QLabel(this)),
      m_firmware(new QLabel(this)),
      m_messages(new QPlainTextEdit(this)) {
    m_hardware->setObjectName(QStringLiteral("WriterHardware"));
    m_firmware->setObjectName(QStringLiteral("WriterFirmware"));
    m_messages->setObjectName(QStringLiteral("WriterMessages"));
    m_messages->setReadOnly(true);
    auto* labels = new QHBoxLayout;
    labels->addWidget(m_hardware);
    labels->addWidget(m_firmware);
    labels->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(labels);
    layout->addWidget(m_messages);
    // Starts hidden: false only hides the labels and never reads the writer.
    SetWriterConnected(false);
}

void CWriterMessagesPage::AppendMessage(const QString& text) { m_messages->appendPlainText(text); }

void CWriterMessagesPage::SetWriterConnected(bool connected) {
    if (connected) {
        m_hardware->setText(QStringLiteral("HW:%1").arg(m_writer.DeviceName()));
        // Four zero-padded hex digits, then upper-cased: version 418 gives "01a2", so "FW:01A2H".
        // No version shows 0000.
        m_firmware->setText(
            QStringLiteral("FW:%1H").arg(m_writer.FirmwareVersion().value_or(0), 4, 16, QLatin1Char('0')).toUpper());
    }
    // Hidden labels keep their last text; only a connect rewrites it.
    m_hardware->setVisible(connected);
    m_firmware->setVisible(connected);
}
