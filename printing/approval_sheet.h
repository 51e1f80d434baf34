#pragma once
// The option approval sheet: the one page a customer signs, listing the
// options that will be burned with the device, the project file, the
// versions and both checksums. What the sheet says is worked out here, as
// plain text lines, so that paper, preview and PDF all say the same and the
// layout rules can be checked without painting; sheet_drawing.h places the
// lines on a page.

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CParameterSet;

// One visible parameter as the sheet lists it.
struct ApprovalSheetRow {
    QString listName;
    bool disabled = false;
    QString value;  // the value text, as projects store it
    QString unit;

    friend bool operator==(const ApprovalSheetRow&, const ApprovalSheetRow&) = default;
};

// Everything the sheet shows, taken when the user prints. It is a copy, not
// a view of the parameters: the preview repaints whenever it likes and must
// keep showing what was asked for.
struct ApprovalSheetData {
    QString mcuName;
    QString fileName;
    QString softwareVersion;
    QString deviceFileVersion;
    std::uint16_t fileChecksum = 0;
    std::uint16_t dataChecksum = 0;
    std::vector<ApprovalSheetRow> parameters;  // the visible ones, in page order
};

// Fills the data from the parameter set: its device, project and version,
// the visible parameters in list order, and both checksums. Computing the
// data checksum builds the program image afresh, as building does.
ApprovalSheetData CollectApprovalSheetData(CParameterSet& set);

// A footer line and the row it stands on; rows left out stay blank, for the
// signatures.
struct FooterLine {
    int row = 0;
    QString text;
};

struct ApprovalSheetText {
    QString title;
    QString date;
    QStringList body;  // one per row, each one line pitch below the last
    std::vector<FooterLine> footer;
};

ApprovalSheetText ComposeApprovalSheet(const ApprovalSheetData& data, const QDate& today);
