#include "review/device_check.h"

#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "tests/app/cli_run.h"
#include "tests/params/params_fixture.h"

#include <set>

namespace {

// A clean device: a list whose first entry disables a second list sharing
// its byte, and an entry with a range check.
const QByteArray kDevice =
    "[P0]\nDisplay=1\nDisplayType=0\nName_in_List=Mode\nName_in_Setting=Mode\n"
    "Addr=0\nBitMask=03\nResult=Index(0)\nItem0=[\"Slow\"],,D2\nItem1=[\"Fast\"],,E2\n"
    "[P1]\nDisplay=1\nDisplayType=1\nName_in_List=Level\nName_in_Setting=Level\n"
    "Addr=1\nBitMask=FF\nResult=Value(1)\nFormat=999\nDefault=100\n"
    "Check0=[1],[Value(1)<=200],S_Chk_Range\n"
    "[P2]\nDisplay=1\nDisplayType=0\nName_in_List=Extra\nName_in_Setting=Extra\n"
    "Addr=0\nBitMask=0C\nResult=Index(2)\nItem0=[\"A\"]\nItem1=[\"B\"]\n";

struct FaultRow {
    const char* name;
    QByteArray before;  // replaced in the clean device; empty: `after` is appended
    QByteArray after;
    std::set<QString> expected;  // "SECTION KEY", a warning as "SECTION KEY warning"
};

const FaultRow kRows[] = {
    {"Clean", "", "", {}},
    {"FormulaDoesNotParse", "Result=Value(1)\n", "Result=Value(1)+\n", {"P1 Result"}},
    {"FormulaFailsAtDefaults", "[P2]\n", "[P2]\nEnableExpr=Value(9)\n", {"P2 EnableExpr"}},
    {"OverlapWhileBothWrite", "", "[P3]\nDisplay=0\nAddr=1\nBitMask=80\nResult=0\n", {"P3 BitMask"}},
    {"OverlapNotShownExclusive", "", "[P3]\nDisplay=0\nAddr=0\nBitMask=08\nResult=0\n", {"P3 BitMask warning"}},
    {"OverlapKeptApartByTheList",
     "Item1=[\"Fast\"],,E2\n",
     "Item1=[\"Fast\"],,E2|D3\n[P3]\nDisplay=1\nDisplayType=0\nName_in_List=Other\nName_in_Setting=Other\n"
     "Addr=0\nBitMask=0C\nResult=Index(3)\nItem0=[\"C\"]\n",
     {}},
    {"FieldBeyondImage", "Addr=1\n", "Addr=40\n", {"P1 Addr"}},
    {"EntryDoesNotFitField", "Result=Index(0)\n", "Result=Index(0)+3\n", {"P0 Item1"}},
    {"ValueDoesNotReadBack", "Result=Value(1)\n", "Result=Value(1)*2\n", {"P1 BitMask"}},
    {"CheckMessageKeyMissing", "S_Chk_Range", "S_Chk_NoSuchKey", {"P1 Check0"}},
    {"KeyInOtherCaseIsFound", "S_Chk_Range", "s_chk_RANGE", {}},
    {"TipKeyMissing",
     "Item1=[\"Fast\"],,E2\n",
     "Item1=[\"Fast\"],,E2\nTips0=[0,1,1],S_Tip_NoSuchKey,1\n",
     {"P0 Tips0"}},
    {"CrcWithoutTable",
     "",
     "[P3]\nDisplay=1\nDisplayType=3\nName_in_List=CRC\nName_in_Setting=CRC\nAddr=2\nBitMask=FF\nResult=0\n"
     "TextExpr=1\n",
     {"P3 Name_in_List"}},
};

class DeviceCheckTest : public ParamsTest, public ::testing::WithParamInterface<FaultRow> {
protected:
    // "SECTION KEY" of each finding, a warning as "SECTION KEY warning".
    std::set<QString> Check() {
        const DeviceFileSources sources{DeviceFilePath(state.folders.DeviceFolders, QStringLiteral("T")),
                                        ReadImageLength(state.folders.DeviceFolders, QStringLiteral("T")),
                                        StagedProgramFolder() + QStringLiteral("/rf.lang")};
        std::set<QString> found;
        for (const DeviceFinding& finding : CheckDevice(*set, sources)) {
            const bool warning = finding.severity == DeviceFinding::Severity::Warning;
            found.insert(finding.section + u' ' + finding.key + (warning ? QStringLiteral(" warning") : QString()));
        }
        return found;
    }
};

TEST_P(DeviceCheckTest, FindsThePlantedFaultAndNothingElse) {
    const FaultRow& row = GetParam();
    QByteArray device = kDevice;
    if (row.before.isEmpty())
        device += row.after;
    else
        device.replace(row.before, row.after);
    Load(device);
    OpenNewProject();
    EXPECT_EQ(Check(), row.expected);
    // The probing leaves every default as it found it.
    EXPECT_EQ(Entry(1).GetText(), QStringLiteral("100"));
    EXPECT_EQ(List(0).GetCurSel(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, DeviceCheckTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceCheckTest, WithoutAnImageLengthThatIsAllItSays) {
    Load(kDevice + "[Driver]\n0=1,00\n");
    OpenNewProject();
    EXPECT_EQ(Check(), std::set<QString>{"Driver 4"});
}

TEST(DeviceCheckCli, EverySampleDevicePasses) {
    const CliRun run = RunCli({QStringLiteral("check"), QStringLiteral("--all")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join(u'\n').toStdString();
}

}  // namespace
