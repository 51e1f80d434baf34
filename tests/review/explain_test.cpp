// Where bits go: the fields in one byte and the bytes of one field, with the
// values the image holds, on a small device and through the command line on
// the samples.

#include "review/explain.h"
#include "tests/app/cli_run.h"
#include "tests/params/params_fixture.h"

#include <QRegularExpression>

#include <bit>

namespace {

// Three fields share byte 0; the computed text's field runs on into byte 1
// and its text reads the other two. A hidden parameter and an entry that
// starts disabled read others in their result formulas only.
const QByteArray kDevice =
    "[P0]\nDisplay=1\nDisplayType=0\nName_in_List=Mode\nName_in_Setting=Mode\nAddr=0\nBitMask=03\n"
    "Result=Index(0)\nItem0=[1]\nItem1=[2]\nItem2=[3]\n"
    "[P1]\nDisplay=1\nDisplayType=1\nName_in_List=Gain\nName_in_Setting=Gain\nAddr=0\nBitMask=3C\n"
    "Result=Value(1)\nFormat=99\nDefault=5\n"
    "[P2]\nDisplay=1\nDisplayType=3\nName_in_List=Sum\nName_in_Setting=Sum\nAddr=0\nBitMask=3C0\n"
    "Result=Value(2)\nTextExpr=Value(1)+Index(0)\n" +
    Hidden(3, "2", "FF", "Value(1)*2") +
    "[P4]\nDisplay=1\nDisplayType=1\nName_in_List=Level\nName_in_Setting=Level\nAddr=3\nBitMask=FF\n"
    "Result=Value(4)+Index(0)\nFormat=99\nDefault=7\nEnableExpr=0\n";

QStringList Lines(const std::vector<FieldInByte>& fields, const QByteArray& image) {
    QStringList lines;
    for (const FieldInByte& field : fields)
        lines << FieldLine(field, image);
    return lines;
}

}  // namespace

TEST_F(ParamsTest, ExplainShowsWhatTheImageHoldsAndWhatTheFormulasRead) {
    Load(kDevice);
    OpenNewProject();
    set->ChooseEntry(0, 2);
    ASSERT_TRUE(set->BuildProgramImage());
    const QByteArray image = state.ProgramImage;
    EXPECT_EQ(Lines(FieldsInByte(*set, 0), image),
              QStringList({"Mode: byte 0x00 bits 0-1 (mask 0x03), field address 0x00 mask 0x0003, value 0x2",
                           "Gain: byte 0x00 bits 2-5 (mask 0x3C), field address 0x00 mask 0x003C, value 0x5",
                           "Sum: byte 0x00 bits 6-7 (mask 0xC0), field address 0x00 mask 0x03C0, value 0x7"}));
    const CPSCtrl& sum = *set->ControlAt(2);
    EXPECT_EQ(Lines(BytesOfField(sum), image),
              QStringList({"Sum: byte 0x00 bits 6-7 (mask 0xC0), field address 0x00 mask 0x03C0, value 0x7",
                           "Sum: byte 0x01 bits 0-1 (mask 0x03), field address 0x00 mask 0x03C0, value 0x7"}));
    EXPECT_TRUE(FieldsInByte(*set, 4).empty());

    // The value is what the image shows, whatever a field last wrote; a
    // disabled parameter's bits are whatever the image holds there.
    QByteArray chip = image;
    chip[0] = char(0xC1);
    chip[3] = char(0x12);
    EXPECT_EQ(FieldLine(FieldsInByte(*set, 0)[0], chip),
              "Mode: byte 0x00 bits 0-1 (mask 0x03), field address 0x00 mask 0x0003, value 0x1");
    EXPECT_EQ(Lines(FieldsInByte(*set, 3), chip),
              QStringList({"Level: byte 0x03 bits 0-7 (mask 0xFF), field address 0x03 mask 0x00FF, value 0x12 "
                           "(disabled: not written)"}));
    EXPECT_TRUE(
        FieldLine(FieldsInByte(*set, 3)[0], image.left(3)).endsWith("beyond the image (disabled: not written)"));

    // What a control shows and what it writes: a hidden parameter and a
    // disabled entry read others only in their result formulas.
    EXPECT_EQ(DependenciesOf(*set, *set->ControlAt(2)), QStringList({"Mode", "Gain"}));
    EXPECT_EQ(DependenciesOf(*set, *set->ControlAt(3)), QStringList({"Gain"}));
    EXPECT_EQ(DependenciesOf(*set, *set->ControlAt(4)), QStringList({"Mode"}));
    EXPECT_TRUE(DependenciesOf(*set, *set->ControlAt(1)).isEmpty());
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ParamsTest, ExplainSaysWhichBytesTheTableRuleWrites) {
    // TQ8808's rule: a Table value at bytes 12 and 13, its row chosen by the
    // list numbered 36 and its column by 37, once parameter 39 exists.
    QByteArray device = "[version]\nv=2.0\n[Table]\n0=1A21, 1A32\n1=2B21, 2B32\n";
    for (int n = 0; n < 40; ++n) {
        if (n == 36 || n == 37) {
            const QByteArray number = QByteArray::number(n);
            device += "[P" + number + "]\nDisplay=1\nDisplayType=0\nName_in_List=L" + number +
                      "\nName_in_Setting=L\nAddr=0\nBitMask=" + (n == 36 ? "03" : "0C") + "\nResult=Index(" + number +
                      ")\nItem0=[1]\nItem1=[2]\n";
        } else {
            device += Hidden(n, "0", "0", "0");
        }
    }
    Load(device, QStringLiteral("TQ8808"));
    OpenNewProject();
    set->ChooseEntry(36, 1);
    set->ChooseEntry(37, 1);
    ASSERT_TRUE(set->BuildProgramImage());
    const QByteArray image = state.ProgramImage;
    ASSERT_EQ(image.mid(12, 2), QByteArray::fromHex("322B"));
    const QString rule =
        "bytes 0x0C-0x0D hold value 0x2B32 of the device file's Table, row chosen by L36, column by "
        "L37, written over the fields' bits by the device's table rule";
    EXPECT_EQ(DeviceRuleLine(*set, image, 12), "byte 0x0C: " + rule);
    EXPECT_EQ(DeviceRuleLine(*set, image, 13), "byte 0x0D: " + rule);
    EXPECT_EQ(DeviceRuleLine(*set, image, 11), "");
    EXPECT_EQ(DeviceRuleLine(*set, image, 14), "");

    Load(device, QStringLiteral("T"));
    OpenNewProject();
    EXPECT_EQ(DeviceRuleLine(*set, image, 12), "");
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
    // A hidden parameter's result formula reads the sync word.
    EXPECT_EQ(RunCli({"explain", "TQ3307", "--param", "P11"}).lines.value(1), "depends on: SyncId");
    EXPECT_EQ(RunCli({"explain", "TQ3307", "--param", "NoSuch"}).exitCode, 2);
    EXPECT_EQ(RunCli({"explain", "TQ3307", "--byte"}).exitCode, 2);
    // Decimal with a leading zero is no octal: byte 10 is 0x0A.
    EXPECT_EQ(RunCli({"explain", "TQ3307", "--byte", "010"}).lines,
              RunCli({"explain", "TQ3307", "--byte", "0x0A"}).lines);
    const CliRun beyond = RunCli({"explain", "TQ3307", "--byte", "4096"});
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_TRUE(beyond.errors.contains("beyond the image")) << beyond.errors.toStdString();
}

TEST(ExplainCommand, EveryByteOfASampleIsWhatItsEnabledFieldsShow) {
    // The fields' values put back together give the image the image command
    // prints, byte for byte; a disabled parameter's bits are left out.
    const CliRun image = RunCli({"image", "TQ2105"});
    ASSERT_EQ(image.exitCode, 0) << image.errors.toStdString();
    const QStringList bytes = image.lines.value(0).split(u' ');
    ASSERT_EQ(bytes.size(), 24);
    const QRegularExpression line(
        QStringLiteral(R"(^\S+: byte 0x(\w\w) bits \d-\d \(mask 0x(\w\w)\), field address 0x(\w+) mask 0x(\w+), )"
                       R"(value 0x(\w+)( \(disabled: not written\))?$)"));
    for (int address = 0; address < bytes.size(); ++address) {
        const CliRun run = RunCli({"explain", "TQ2105", "--byte", QString::number(address)});
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        unsigned shown = 0;
        unsigned written = 0;
        for (const QString& text : run.lines) {
            const QRegularExpressionMatch match = line.match(text);
            ASSERT_TRUE(match.hasMatch()) << text.toStdString();
            if (!match.captured(6).isEmpty())
                continue;
            const unsigned bits = match.captured(2).toUInt(nullptr, 16);
            const int offset = address - match.captured(3).toInt(nullptr, 16);
            const std::uint64_t mask = match.captured(4).toULongLong(nullptr, 16);
            const std::uint64_t value = match.captured(5).toULongLong(nullptr, 16);
            shown |= unsigned((value << std::countr_zero(mask)) >> (8 * offset)) & bits;
            written |= bits;
        }
        EXPECT_EQ(shown, bytes[address].toUInt(nullptr, 16) & written)
            << "byte " << address << ": " << run.lines.join(u'|').toStdString();
    }

    // A list whose entries count from 2400 MHz: the image holds 0x4C.
    const CliRun channel = RunCli({"explain", "TQ9150", "--param", "Channel"});
    EXPECT_TRUE(channel.lines.value(0).endsWith("value 0x4C")) << channel.lines.join(u'|').toStdString();
    const CliRun table = RunCli({"explain", "TQ8808", "--byte", "12"});
    EXPECT_EQ(table.exitCode, 0) << table.errors.toStdString();
    EXPECT_TRUE(table.lines.value(table.lines.size() - 1).startsWith("byte 0x0C: bytes 0x0C-0x0D hold value 0x"))
        << table.lines.join(u'|').toStdString();
}
