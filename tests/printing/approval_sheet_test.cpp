// What the approval sheet says: its lines from the data, and the data from
// a parameter set.

#include "printing/approval_sheet.h"
#include "tests/params/params_fixture.h"

#include <QFile>

// Lets googletest print a row readably when a comparison of rows fails.
void PrintTo(const ApprovalSheetRow& row, std::ostream* out) {
    *out << '{' << row.listName.toStdString() << (row.disabled ? ", disabled, " : ", ") << row.value.toStdString()
         << ", " << row.unit.toStdString() << '}';
}

namespace {

// A rule is 92 dashes with its own CR LF, kept as one body entry.
const QString kRule = QString(92, u'-') + "\r\n";

// Fixed header values; the checksums show as four upper-case hexadecimal digits and an H, 1A2BH
// and 00F0H.
ApprovalSheetData Header() {
    ApprovalSheetData data;
    data.mcuName = "TQ8808";
    data.fileName = "/p/remote.efs";
    data.softwareVersion = "1.65.2";
    data.deviceFileVersion = "1.1";
    data.fileChecksum = 0x1A2B;
    data.dataChecksum = 0x00F0;
    return data;
}

}  // namespace

TEST(ApprovalSheetText, WithoutVisibleParametersNineLinesAndTheClosingRule) {
    const ApprovalSheetText text = ComposeApprovalSheet(Header(), QDate(2024, 5, 7));
    EXPECT_EQ(text.title, "Option Approval Sheet");
    // The labels are padded so that the colons line up, and both versions gain a V in front.
    EXPECT_EQ(text.body, QStringList({
                             "Product    Name : ____________",
                             "MCU        Name : TQ8808",
                             "File       Name : /p/remote.efs",
                             "RF S/W    Ver.  : V1.65.2",
                             "RFG       Ver.  : V1.1",
                             kRule,
                             "File Checksum    : [ 1A2BH ]",
                             "Data Checksum    : [ 00F0H ]",
                             kRule,
                             kRule,
                         }));
    std::vector<int> footerRows;
    for (const FooterLine& line : text.footer)
        footerRows.push_back(line.row);
    EXPECT_EQ(footerRows, (std::vector<int>{1, 2, 6, 7}));  // rows 3 to 5 stay free for the signatures
}

TEST(ApprovalSheetText, ParameterLines) {
    struct Row {
        const char* name;
        ApprovalSheetRow parameter;
        QString line;
    };
    // Names are padded to 40 characters. Frequency has 9, so 31 blanks follow. A name of 39 or
    // more gets a single blank before its value and keeps every character.
    const Row rows[] = {
        {"name padded to 40, value, blank, unit",
         {"Frequency", false, "433.92", "MHz"},
         "Frequency" + QString(31, u' ') + "433.92 MHz"},
        {"no unit, no trailing blank", {"Modulation", false, "FSK", ""}, "Modulation" + QString(30, u' ') + "FSK"},
        {"disabled: the notice without value or unit",
         {"Deviation", true, "0", "kHz"},
         "Deviation" + QString(31, u' ') + "This parameter is disabled"},
        {"a name of 39 fills the column with one blank",
         {QString(39, u'N'), false, "7", "dB"},
         QString(39, u'N') + " 7 dB"},
        {"a name of 40 keeps a blank before its value",
         {QString(40, u'N'), false, "7", "dB"},
         QString(40, u'N') + " 7 dB"},
        {"a longer name keeps every character and the blank",
         {QString(43, u'N'), false, "7", "dB"},
         QString(43, u'N') + " 7 dB"},
    };
    for (const Row& row : rows) {
        ApprovalSheetData data = Header();
        // A second row follows, so the row under test is never the last before the closing rule.
        data.parameters = {row.parameter, {"Last", false, "1", ""}};
        const ApprovalSheetText text = ComposeApprovalSheet(data, QDate(2024, 5, 7));
        // Nine header lines, the two parameter lines and the closing rule make 12, and body[9] is
        // the first parameter.
        ASSERT_EQ(text.body.size(), 12) << row.name;
        EXPECT_EQ(text.body[9], row.line) << row.name;
        EXPECT_EQ(text.body[10], "Last" + QString(36, u' ') + "1") << row.name;
        EXPECT_EQ(text.body[11], kRule) << row.name;
    }
}

TEST(ApprovalSheetText, DateIsYearMonthDayWithTwoDigitMonthAndDay) {
    // Month and day take two digits each, zero-padded.
    const std::pair<QDate, QString> rows[] = {
        {QDate(2024, 5, 7), "2024/05/07"},
        {QDate(2025, 12, 31), "2025/12/31"},
        {QDate(987, 1, 2), " 987/01/02"},  // a year of fewer digits is padded to four with blanks
    };
    for (const auto& [date, text] : rows)
        EXPECT_EQ(ComposeApprovalSheet(Header(), date).date, text) << text.toStdString();
}

// A list with a unit whose second entry disables a hexadecimal entry, and a
// hidden field that the sheet does not list but the data checksum counts.
TEST_F(ParamsTest, SheetDataComesFromTheSetAndTheProjectFile) {
    // Band lists two entries with a unit and two decimals, and SyncId is shown in hexadecimal with
    // a default of 0x1F.
    Load(
        "[version]\nv=2.3\n"
        "[P0]\nDisplay=1\nDisplayType=0\nName_in_List=Band\nName_in_Setting=Band\nUnit=MHz\nAddr=0\nBitMask=FF\n"
        "Result=Index(0)\nDecimal=2\nItem0=[433.92]\nItem1=[868.3],,D2\n" +
        Hidden(1, "1", "FF", "5") +
        "[P2]\nDisplay=1\nDisplayType=1\nName_in_List=SyncId\nName_in_Setting=SyncId\nAddr=2\nBitMask=FF\n"
        "Result=Value(2)\nFormat=hh\nDefault=0x1F\n");
    OpenNewProject();
    ASSERT_TRUE(set->SaveProject(state.CurrentProjectPath));
    QFile project(state.CurrentProjectPath);
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    // The file checksum is the byte sum of the saved project in 16 bits, and the sheet data must
    // report exactly that.
    std::uint16_t fileSum = 0;
    for (char byte : project.readAll())
        fileSum = std::uint16_t(fileSum + std::uint8_t(byte));

    ApprovalSheetData data = CollectApprovalSheetData(*set);
    EXPECT_EQ(data.mcuName, "T");
    EXPECT_EQ(data.fileName, state.CurrentProjectPath);
    EXPECT_EQ(data.softwareVersion, "1.65.2");
    EXPECT_EQ(data.deviceFileVersion, "2.3");
    EXPECT_EQ(data.fileChecksum, fileSum);
    // The data checksum adds the Band index 0, the 5 counted for the hidden field, and SyncId's
    // 0x1F, which is 36 in all.
    EXPECT_EQ(data.dataChecksum, 0 + 5 + 0x1F);
    // The entry's value as projects store it: decimal, whatever radix it shows.
    EXPECT_EQ(data.parameters,
              (std::vector<ApprovalSheetRow>{{"Band", false, "433.92", "MHz"}, {"SyncId", false, "31", ""}}));

    // Choosing Band's second entry disables SyncId, which then shows neither value nor unit.
    set->ChooseEntry(0, 1);
    data = CollectApprovalSheetData(*set);
    EXPECT_EQ(data.dataChecksum, 1 + 5);  // a disabled parameter writes nothing
    EXPECT_EQ(data.parameters,
              (std::vector<ApprovalSheetRow>{{"Band", false, "868.30", "MHz"}, {"SyncId", true, "", ""}}));
    // Collecting the data must report no messages.
    EXPECT_TRUE(sink.Messages().empty());
}
