#include "printing/approval_sheet.h"

#include "params/parameter_set.h"
#include "platform/number_text.h"

namespace {

// The rules between the blocks keep the CR LF that ended them when the
// sheet was a line printer's text; drawn, it takes no room.
const QString kRule = QString(92, u'-') + QStringLiteral("\r\n");

// The name column is 40 characters wide, a blank before the value included;
// a longer name pushes its value right rather than losing characters, and
// keeps the blank that tells name from value.
constexpr int kNameColumn = 40;

QString Checksum(std::uint16_t sum) { return QStringLiteral("[ %1H ]").arg(platform::HexText(sum, 4)); }

QString ValueColumn(const ApprovalSheetRow& row) {
    if (row.disabled)
        return QStringLiteral("This parameter is disabled");
    return row.unit.isEmpty() ? row.value : row.value + u' ' + row.unit;
}

}  // namespace

ApprovalSheetData CollectApprovalSheetData(CParameterSet& set) {
    ApprovalSheetData data;
    data.mcuName = set.DeviceName();
    data.fileName = set.ProjectPath();
    data.softwareVersion = QStringLiteral(PARAMORA_VERSION);
    data.deviceFileVersion = set.DeviceFileVersion();
    data.fileChecksum = set.FileChecksum();
    data.dataChecksum = set.DataChecksum();
    set.ForEachVisible([&](CPSCtrl& control) {
        const bool disabled = control.IsDisabled();
        data.parameters.push_back(
            {control.GetListName(), disabled, disabled ? QString() : control.GetText(), control.GetUnit()});
    });
    return data;
}

ApprovalSheetText ComposeApprovalSheet(const ApprovalSheetData& data, const QDate& today) {
    ApprovalSheetText text;
    text.title = QStringLiteral("Option Approval Sheet");
    text.date = QString::asprintf("%4d/%.2d/%.2d", today.year(), today.month(), today.day());
    text.body = {
        QStringLiteral("Product    Name : ____________"),
        QStringLiteral("MCU        Name : ") + data.mcuName,
        QStringLiteral("File       Name : ") + data.fileName,
        QStringLiteral("RF S/W    Ver.  : V") + data.softwareVersion,
        QStringLiteral("RFG       Ver.  : V") + data.deviceFileVersion,
        kRule,
        QStringLiteral("File Checksum    : ") + Checksum(data.fileChecksum),
        QStringLiteral("Data Checksum    : ") + Checksum(data.dataChecksum),
        kRule,
    };
    for (const ApprovalSheetRow& row : data.parameters)
        text.body << row.listName.leftJustified(kNameColumn - 1) + u' ' + ValueColumn(row);
    text.body << kRule;
    text.footer = {
        {1, QStringLiteral("The Above Option Table Is                    Prepared By : ( QUOVIX )")},
        {2, QStringLiteral("Confirmed By : ( Customer )")},
        {6, QStringLiteral("------------------------------               ------------------------------")},
        {7, QStringLiteral("( Name , Date & Company Chop )               ( Name & Date )")},
    };
    return text;
}
