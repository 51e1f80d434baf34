// Where bits go: the fields in one byte and the bytes of one field, on a
// sample through the command line and on a small device.

#include "review/explain.h"
#include "tests/app/cli_run.h"
#include "tests/params/params_fixture.h"

namespace {

// Three fields share byte 0; the computed text's field runs on into byte 1
// and its text reads the other two.
const QByteArray kDevice =
    "[P0]\nDisplay=1\nDisplayType=0\nName_in_List=Mode\nName_in_Setting=Mode\nAddr=0\nBitMask=03\n"
    "Result=Index(0)\nItem0=[1]\nItem1=[2]\nItem2=[3]\n"
    "[P1]\nDisplay=1\nDisplayType=1\nName_in_List=Gain\nName_in_Setting=Gain\nAddr=0\nBitMask=3C\n"
    "Result=Value(1)\nFormat=99\nDefault=5\n"
    "[P2]\nDisplay=1\nDisplayType=3\nName_in_List=Sum\nName_in_Setting=Sum\nAddr=0\nBitMask=3C0\n"
    "Result=Value(2)\nTextExpr=Value(1)+Index(0)\n";

QStringList Lines(const std::vector<FieldInByte>& fields) {
    QStringList lines;
    for (const FieldInByte& field : fields)
        lines << FieldLine(field);
    return lines;
}

}  // namespace

TEST_F(ParamsTest, ExplainNamesEveryFieldOfAByteAndEveryByteOfAField) {
    Load(kDevice);
    OpenNewProject();
    set->ChooseEntry(0, 2);
    ASSERT_TRUE(set->BuildProgramImage());
    EXPECT_EQ(Lines(FieldsInByte(*set, 0)),
              QStringList({"Mode: byte 0x00 bits 0-1 (mask 0x03), field address 0x00 mask 0x0003, value 0x2",
                           "Gain: byte 0x00 bits 2-5 (mask 0x3C), field address 0x00 mask 0x003C, value 0x5",
                           "Sum: byte 0x00 bits 6-7 (mask 0xC0), field address 0x00 mask 0x03C0, value 0x7"}));
    const CPSCtrl& sum = *set->ControlAt(2);
    EXPECT_EQ(Lines(BytesOfField(sum)),
              QStringList({"Sum: byte 0x00 bits 6-7 (mask 0xC0), field address 0x00 mask 0x03C0, value 0x7",
                           "Sum: byte 0x01 bits 0-1 (mask 0x03), field address 0x00 mask 0x03C0, value 0x7"}));
    EXPECT_EQ(DependenciesOf(*set, sum), QStringList({"Mode", "Gain"}));
    EXPECT_TRUE(FieldsInByte(*set, 2).empty());
    EXPECT_TRUE(sink.Messages().empty());
}

TEST(ExplainCommand, ByteAndParameterOfASample) {
    const CliRun byte = RunCli({"explain", "TQ3307", "--byte", "0x00"});
    ASSERT_EQ(byte.exitCode, 0) << byte.errors.toStdString();
    ASSERT_EQ(byte.lines.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(byte.lines[i].startsWith(QStringList({"Modulation:", "Band:", "OOKDepth:"})[i]))
            << byte.lines[i].toStdString();
    const CliRun param = RunCli({"explain", "TQ3307", "--param", "PllWord"});
    ASSERT_EQ(param.exitCode, 0) << param.errors.toStdString();
    EXPECT_TRUE(param.lines.value(0).startsWith("PllWord: byte 0x05 ")) << param.lines.join(u'|').toStdString();
    EXPECT_TRUE(param.lines.back().startsWith("depends on: ")) << param.lines.join(u'|').toStdString();
    EXPECT_EQ(RunCli({"explain", "TQ3307", "--param", "NoSuch"}).exitCode, 2);
    EXPECT_EQ(RunCli({"explain", "TQ3307", "--byte"}).exitCode, 2);
    // Decimal with a leading zero is no octal: byte 10 is 0x0A.
    EXPECT_EQ(RunCli({"explain", "TQ3307", "--byte", "010"}).lines,
              RunCli({"explain", "TQ3307", "--byte", "0x0A"}).lines);
    const CliRun beyond = RunCli({"explain", "TQ3307", "--byte", "4096"});
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_TRUE(beyond.errors.contains("beyond the image")) << beyond.errors.toStdString();
}
