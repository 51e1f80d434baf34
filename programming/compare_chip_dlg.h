#pragma once
// What programming would change on the chip in the writer, shown before the
// burn: the parameters whose values differ, the bytes that differ and the
// two checksums, with Program to go ahead and Close to leave the chip as it is.

#include "review/config_diff.h"

#include <QDialog>

class CLanguageTable;
class QTreeWidget;

class CCompareChipDlg : public QDialog {
    Q_OBJECT
public:
    // Accepted when the user chose Program.
    CCompareChipDlg(const CLanguageTable& language, const ChipComparison& comparison, QWidget* parent = nullptr);

    QTreeWidget* Changes() const { return m_changes; }

private:
    QTreeWidget* m_changes;
};
