/*
 * Builds the about dialog: an icon, the program and software versions, an optional firmware
 * version and an OK button laid out in one grid.
 */
#include "shell/about_dlg.h"

#include "shell/app_icon.h"
#include "shell/page_layout.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>

CAboutDlg::CAboutDlg(std::optional<quint16> firmwareVersion, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Paramora"));
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("AboutIcon"));
    // The icon is sized in dialog units, so it scales with the dialog's font.
    icon->setPixmap(ParamoraIcon().pixmap(DialogUnits(fontMetrics()).Size(20, 20)));
    // The icon spans rows 0 to 3 of column 0; the texts sit in columns 1 and 2, and the button row
    // 4 spans all three columns.
    grid->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(QStringLiteral("Paramora, Version 1.0"), this), 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("SW Version: "), this), 1, 1);
    auto* software = new QLabel(QString::fromLatin1(kSoftwareVersion), this);
    software->setObjectName(QStringLiteral("SoftwareVersion"));
    grid->addWidget(software, 1, 2);
    auto* firmwareCaption = new QLabel(QStringLiteral("FW Version:"), this);
    auto* firmware = new QLabel(this);
    firmware->setObjectName(QStringLiteral("FirmwareVersion"));
    // A firmware version shows as four zero-padded hex digits, 0x12 giving "0012"; without one the
    // caption is hidden and the value label stays empty.
    if (firmwareVersion)
        firmware->setText(QStringLiteral("%1").arg(*firmwareVersion, 4, 16, QLatin1Char('0')));
    else
        firmwareCaption->hide();
    grid->addWidget(firmwareCaption, 2, 1);
    grid->addWidget(firmware, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("Date: 2022/04/11"), this), 3, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, 4, 0, 1, 3);
}
