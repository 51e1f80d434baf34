/*
 * Builds the package drop-down from the device's names and the low four bits of the mode. On OK it
 * turns the chosen entry's text back into a configuration index and a 3 V flag. AskPackage runs
 * the dialog modally and returns the index only after OK.
 */
#include "programming/select_pack_dlg.h"

#include "programming/driver_file.h"
#include "shell/language_table.h"
#include "shell/page_layout.h"

#include <QComboBox>
#include <QPushButton>

CSelectPackDlg::CSelectPackDlg(const CLanguageTable& language, const QStringList& names, int mode, QWidget* parent)
    : QDialog(parent), m_names(names), m_mode(mode & 0x0F), m_list(new QComboBox(this)) {
    setWindowTitle(language.Lookup(QStringLiteral("S_P4_SelectPackage")));
    m_list->setObjectName(QStringLiteral("PackageList"));
    m_list->addItems(PackageEntries(m_names, m_mode));
    // OK with no change takes the first entry.
    m_list->setCurrentIndex(0);
    auto* ok = new QPushButton(language.Lookup(QStringLiteral("S_OK")), this);
    auto* cancel = new QPushButton(language.Lookup(QStringLiteral("S_CANCEL")), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Sizes and positions are in dialog units measured from the font, so the layout grows with the
    // font.
    const DialogUnits units(fontMetrics());
    setFixedSize(units.Size(159, 69));
    m_list->setGeometry(units.Rect(7, 11, 145, 14));
    ok->setGeometry(units.Rect(19, 40, 50, 14));
    cancel->setGeometry(units.Rect(86, 40, 50, 14));
}

void CSelectPackDlg::accept() {
    // Two entries can stand for one configuration, at 3 V and at 5 V, so the index comes from the
    // entry's text, not from its place in the list.
    const QString entry = m_list->currentText();
    m_threeVolt = entry.contains(QLatin1String("3V"));
    m_chosenIndex = PackageIndexOf(entry, m_names, m_mode);
    QDialog::accept();
}

std::optional<int> AskPackage(const CLanguageTable& language, const QStringList& names, int mode, QWidget* parent) {
    CSelectPackDlg dialog(language, names, mode, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.ChosenIndex();
}
