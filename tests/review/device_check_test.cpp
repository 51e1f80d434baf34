/*
 * Plants one fault at a time in a small three-parameter device, runs CheckDevice on it, and
 * compares the findings, reduced to "SECTION KEY" strings with warnings marked, against exactly
 * the set the row expects. Each row also checks that the check leaves the defaults and the program
 * image as they were. Two command-line tests run the check over every sample device, and over a
 * copy of one sample whose formula is cut short, placed beside a link to the staged program.
 */
#include "review/device_check.h"

#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "tests/app/cli_run.h"
#include "tests/params/params_fixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <set>

namespace {

// A clean device: a list whose first entry disables a second list sharing
// its byte, and an entry with a range check that keeps it to what its byte
// holds.
const QByteArray kDevice =
    "[P0]\nDisplay=1\nDisplayType=0\nName_in_List=Mode\nName_in_Setting=Mode\n"
    "Addr=0\nBitMask=03\nResult=Index(0)\nItem0=[\"Slow\"],,D2\nItem1=[\"Fast\"],,E2\n"
    "[P1]\nDisplay=1\nDisplayType=1\nName_in_List=Level\nName_in_Setting=Level\n"
    "Addr=1\nBitMask=FF\nResult=Value(1)\nFormat=999\nDefault=100\n"
    "Check0=[1],[Value(1)>=0 && Value(1)<=200],S_Chk_Range\n"
    "[P2]\nDisplay=1\nDisplayType=0\nName_in_List=Extra\nName_in_Setting=Extra\n"
    "Addr=0\nBitMask=0C\nResult=Index(2)\nItem0=[\"A\"]\nItem1=[\"B\"]\n";

// One planted fault: `before` and `after` edit the clean device, and `expected` is the whole set
// the check must report, so an extra finding fails the row as surely as a missing one.
struct FaultRow {
    const char* name;
    QByteArray before;  // replaced in the clean device; empty: `after` is appended
    QByteArray after;
    std::set<QString> expected;  // "SECTION KEY", a warning as "SECTION KEY warning"
};

// Rows with an empty expectation (Clean, OverlapKeptApartByTheList, NegativeValueThroughSignRule,
// KeyInOtherCaseIsFound) check that the checker stays quiet where a case looks like a fault but is
// not one.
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
    {"NegativeValueWithoutSignRule", "Value(1)>=0 ", "Value(1)>=-50 ", {"P1 BitMask"}},
    {"NegativeValueThroughSignRule",
     "Value(1)>=0 && Value(1)<=200],S_Chk_Range\n",
     "Value(1)>=-50 && Value(1)<=100],S_Chk_Range\nAddResult=-((ReadReg(1)&0x80)<<1)\n",
     {}},
    {"AddResultFails", "Result=Value(1)\n", "Result=Value(1)\nAddResult=Value(\n", {"P1 AddResult"}},
    {"DisabledResultDoesNotParse", "Result=Index(2)\n", "Result=Index(2)+\n", {"P2 Result"}},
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
        // The third source is the staged rf.lang, so the message keys in the Check and Tips rows
        // are read from the program's own language file.
        const DeviceFileSources sources{DeviceFilePath(state.folders.DeviceFolders, QStringLiteral("T")),
                                        ReadImageLength(state.folders.DeviceFolders, QStringLiteral("T")),
                                        StagedProgramFolder() + QStringLiteral("/rf.lang")};
        std::set<QString> found;
        // Unlike `found`, these keep the finding's text, so two findings on one key with different
        // texts are not taken for a repeat.
        std::set<QString> lines;
        const std::vector<DeviceFinding> findings = CheckDevice(*set, state, sources);
        for (const DeviceFinding& finding : findings) {
            const bool warning = finding.severity == DeviceFinding::Severity::Warning;
            found.insert(finding.section + u' ' + finding.key + (warning ? QStringLiteral(" warning") : QString()));
            lines.insert(finding.section + u' ' + finding.key + u' ' + finding.text);
        }
        // A finding repeated with the same section, key and text collapses in the set and makes
        // the sizes differ.
        EXPECT_EQ(lines.size(), findings.size()) << "a finding more than once";
        return found;
    }
};

TEST_P(DeviceCheckTest, FindsThePlantedFaultAndNothingElse) {
    const FaultRow& row = GetParam();
    QByteArray device = kDevice;
    // An empty `before` means the fault is a new section, as in the Overlap and CrcWithoutTable
    // rows, appended after P2.
    if (row.before.isEmpty())
        device += row.after;
    else
        device.replace(row.before, row.after);
    Load(device);
    OpenNewProject();
    // Set equality, so both an unexpected finding and a missing one fail.
    EXPECT_EQ(Check(), row.expected);
    // The probing leaves every default and the program image as it found them.
    EXPECT_EQ(Entry(1).GetText(), QStringLiteral("100"));
    EXPECT_EQ(List(0).GetCurSel(), 0);
    EXPECT_EQ(state.ProgramImage, QByteArray(32, '\0'));
}

// Each test is named after its row, so row names must stay unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(Faults, DeviceCheckTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceCheckTest, WithoutAnImageLengthThatIsAllItSays) {
    // With a [Driver] section appended, the only expected finding is keyed Driver 4 and no
    // parameter check reports.
    Load(kDevice + "[Driver]\n0=1,00\n");
    OpenNewProject();
    EXPECT_EQ(Check(), std::set<QString>{"Driver 4"});
}

TEST(DeviceCheckCli, EverySampleDevicePasses) {
    const CliRun run = RunCli({QStringLiteral("check"), QStringLiteral("--all")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // A sample passes only with exit code 0 and no output lines at all.
    EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join(u'\n').toStdString();
}

TEST(DeviceCheckCli, ABrokenFormulaOfADisabledParameterIsOneFindingAndEachMessageShowsOnce) {
    // The staged program over a device folder of its own: TQ3307 with the
    // result of Deviation, disabled at the defaults, cut short.
    QTemporaryDir root;
    // The link puts the staged program under root, so RunCliOn reads devices from root's own Body
    // folder rather than the staged samples.
    ASSERT_TRUE(QFile::link(StagedProgramFolder(), root.filePath(QStringLiteral("bin"))));
    QFile sample(StagedProgramFolder() + QStringLiteral("/../Body/TQ3307.rfg"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray device = sample.readAll();
    // Exactly one occurrence, so the replace below drops the closing parenthesis of one formula
    // only.
    ASSERT_EQ(device.count("Result=Round(Value(2)/0.5)"), 1);
    device.replace("Result=Round(Value(2)/0.5)", "Result=Round(Value(2)/0.5");
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("Body")));
    QFile changed(root.filePath(QStringLiteral("Body/TQ3307.rfg")));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly) && changed.write(device) == device.size());
    changed.close();

    const CliRun run = RunCliOn(root.path(), {QStringLiteral("check"), QStringLiteral("TQ3307")});
    EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
    // Though the broken formula belongs to a parameter disabled at the defaults, it must still be
    // reported, and only once.
    ASSERT_EQ(run.lines.size(), 1) << run.lines.join(u'\n').toStdString();
    EXPECT_TRUE(run.lines[0].startsWith("P2 Result: Round(Value(2)/0.5 does not parse: "))
        << run.lines[0].toStdString();
    const QStringList messages = run.errors.split(u'\n', Qt::SkipEmptyParts);
    // A set no smaller than the list means no error message was printed twice.
    EXPECT_EQ(QSet<QString>(messages.begin(), messages.end()).size(), messages.size()) << run.errors.toStdString();
}

}  // namespace
