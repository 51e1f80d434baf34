/*
 * Builds the dialog that shows, before a burn, how the chip in the writer differs from what would
 * be programmed. A summary label is picked from the comparison, and a flat table gets one row per
 * changed parameter, one per changed byte and a last row for the two checksums. Every caption is
 * looked up in the language table by key. Program accepts the dialog and Close rejects it.
 */
#include "programming/compare_chip_dlg.h"

#include "platform/number_text.h"
#include "shell/language_table.h"
#include "shell/page_layout.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// As the Chip Programming page writes bytes and checksums: "1AH".
QString PageHex(unsigned value, int digits) { return platform::HexText(value, digits) + u'H'; }

}  // namespace

CCompareChipDlg::CCompareChipDlg(const CLanguageTable& language, const ChipComparison& comparison, QWidget* parent)
    : QDialog(parent), m_changes(new QTreeWidget(this)) {
    const auto text = [&language](const char* key) { return language.Lookup(QLatin1String(key)); };
    const ConfigDiff& diff = comparison.diff;
    setWindowTitle(text("S_CMP_Title"));

    // A blank chip wins over the diff: its summary is shown even when the diff lists changes.
    // Otherwise an equal diff gives "S_CMP_Same".
    const char* summary = comparison.chipBlank ? "S_CMP_Blank" : diff.Equal() ? "S_CMP_Same" : "S_CMP_Changes";
    auto* summaryLabel = new QLabel(text(summary), this);
    summaryLabel->setObjectName(QStringLiteral("Summary"));
    summaryLabel->setWordWrap(true);

    m_changes->setObjectName(QStringLiteral("Changes"));
    m_changes->setRootIsDecorated(false);
    m_changes->setHeaderLabels({text("S_P4_Col0"), text("S_CMP_Chip"), text("S_CMP_Burn")});
    // Rows are parented to m_changes, so the tree owns and deletes them.
    const auto addRow = [this](const QString& what, const QString& before, const QString& after) {
        new QTreeWidgetItem(m_changes, {what, before, after});
    };
    for (const ConfigDiff::Change& change : diff.parameters)
        addRow(change.listName, change.before, change.after);
    // A byte row names its address with "0x" and two hex digits, and shows both values page-style.
    // For example, address 0x1A going from 5 to 255 shows "0x1A", "05H" and "FFH".
    for (const ConfigDiff::ByteChange& byte : diff.bytes)
        addRow(
            language.Format(QStringLiteral("S_CMP_Byte"), {QStringLiteral("0x") + platform::HexText(byte.address, 2)}),
            PageHex(byte.before, 2), PageHex(byte.after, 2));
    // The checksum row is added every time, also when both sums are equal, so the user always sees
    // the sums.
    addRow(text("S_P4_Checksum"), PageHex(diff.checksumBefore, 4), PageHex(diff.checksumAfter, 4));
    WidenColumnsToCells(m_changes);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* program = buttons->addButton(text("S_P4_Program"), QDialogButtonBox::AcceptRole);
    QPushButton* close = buttons->addButton(text("S_CMP_Close"), QDialogButtonBox::RejectRole);
    program->setObjectName(QStringLiteral("Program"));
    close->setObjectName(QStringLiteral("Close"));
    // Looking is the safe default: Enter must not burn a chip.
    close->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel);
    layout->addWidget(m_changes, 1);
    layout->addWidget(buttons);
    const DialogUnits units(fontMetrics());
    // The size is given in dialog units taken from the font's metrics, so the starting size
    // follows the font.
    resize(units.Size(300, 220));
}
