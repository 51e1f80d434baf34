// The image exports: the C header compiled by the system compiler, Intel
// HEX read back by the firmware files' reader, JSON parsed, and the export
// command on a sample device.

#include "review/image_exports.h"
#include "fwlibs/intel_hex.h"
#include "params/register_image.h"
#include "tests/app/cli_run.h"
#include "tests/params/params_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Byte 0 holds a list's two bits and the low bits of a numeric entry whose
// field runs on into byte 1; a hidden parameter fills byte 2, a hexadecimal
// entry bytes 4 and 5, and an entry that only the list's third entry enables
// byte 6.
const QByteArray kDevice =
    "[P0]\nDisplay=1\nDisplayType=0\nName_in_List=Mode\nName_in_Setting=Mode\nAddr=0\nBitMask=03\n"
    "Result=Index(0)\nItem0=[1],,D4\nItem1=[2],,D4\nItem2=[3],,E4\n"
    "[P1]\nDisplay=1\nDisplayType=1\nName_in_List=Gain\nName_in_Setting=Gain\nUnit=dB\nAddr=0\nBitMask=3FC\n"
    "Result=Value(1)\nFormat=999\nDefault=200\n" +
    Hidden(2, "2", "FF", "90") +
    "[P3]\nDisplay=1\nDisplayType=1\nName_in_List=Address\nName_in_Setting=Address\nAddr=4\nBitMask=FFFF\n"
    "Result=Value(3)\nFormat=hhhh\nDefault=0x1A2B\n"
    "[P4]\nDisplay=1\nDisplayType=1\nName_in_List=Spare\nName_in_Setting=Spare\nAddr=6\nBitMask=FF\n"
    "Result=Value(4)\nFormat=99\nDefault=7\n";

class ImageExportTest : public ParamsTest {
protected:
    void SetUp() override {
        ParamsTest::SetUp();
        Load(kDevice, QStringLiteral("T-1"));
        OpenNewProject();
        set->ChooseEntry(0, 2);
    }
    // Exports through the same call as the command line and the page.
    QByteArray Export(ImageExportFormat format) {
        const QString path = tree.Path(QStringLiteral("out"));
        EXPECT_TRUE(ExportImage(*set, state, format, path));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
};

}  // namespace

TEST_F(ImageExportTest, CHeaderCompilesAndHoldsTheImage) {
    const QByteArray header = Export(ImageExportFormat::CHeader);
    const QByteArray image = state.ProgramImage;
    ASSERT_EQ(image.left(3), QByteArray::fromHex("22035A"));
    EXPECT_TRUE(sink.Messages().empty());

    EXPECT_TRUE(header.contains("0x22, /* 0: Mode Gain */"));
    EXPECT_TRUE(header.contains("0x03, /* 1: Gain */"));
    EXPECT_TRUE(header.contains("0x5a, /* 2: P2 */"));
    EXPECT_TRUE(header.contains("0x00, /* 3: - */"));

    // The header as host firmware includes it: the array and both defines.
    tree.Write(QStringLiteral("c/image.h"), header);
    const QString program = tree.Write(QStringLiteral("c/main.cpp"),
                                       "#include \"image.h\"\n#include <cstdio>\nint main() {\n"
                                       "  for (uint8_t byte : T_1_image) std::printf(\"%02X\", byte);\n"
                                       "  std::printf(\" %04X %04X\", T_1_DATA_CHECKSUM, T_1_FILE_CHECKSUM);\n}\n");
    const QString binary = tree.Path(QStringLiteral("c/main"));
    QProcess compiler;
    compiler.start(QStringLiteral("c++"), {"-Wall", "-Werror", "-o", binary, program});
    ASSERT_TRUE(compiler.waitForFinished(60000));
    ASSERT_EQ(compiler.exitCode(), 0) << compiler.readAllStandardError().toStdString();
    QProcess run;
    run.start(binary);
    ASSERT_TRUE(run.waitForFinished(10000));
    const QString expected =
        QString::fromLatin1(image.toHex().toUpper()) + QStringLiteral(" %1 %2")
                                                           .arg(ImageChecksum(image), 4, 16, QLatin1Char('0'))
                                                           .arg(set->FileChecksum(), 4, 16, QLatin1Char('0'))
                                                           .toUpper();
    EXPECT_EQ(QString::fromLatin1(run.readAllStandardOutput()), expected);
}

TEST_F(ImageExportTest, IntelHexReadsBackAcrossA64KBoundary) {
    set->BuildProgramImage();
    const QByteArray image = state.ProgramImage;
    // 32 bytes from here run into the next 64 KB range: the extended
    // address record must come in between.
    const std::uint32_t start = 0x1FFF0;
    intel_hex::Image read;
    std::string error;
    ASSERT_TRUE(intel_hex::Read(IntelHexExport(image, start).toStdString(), 1 << 20, read, error)) << error;
    EXPECT_EQ(read.base, start);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.bytes.data()), qsizetype(read.bytes.size())), image);
}

TEST_F(ImageExportTest, JsonHoldsEveryVisibleParameterAsTheImageHoldsIt) {
    // The spare entry writes 9 into an image; then the list disables it and
    // it writes nothing more.
    set->TypeText(4, QStringLiteral("9"));
    ASSERT_TRUE(set->LeaveEntry(4));
    ASSERT_TRUE(set->BuildProgramImage());
    ASSERT_EQ(state.ProgramImage[6], 9);
    set->ChooseEntry(0, 0);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Export(ImageExportFormat::Json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = document.object();
    EXPECT_EQ(root["device"].toString(), "T-1");
    EXPECT_EQ(root["image"].toString(), QString::fromLatin1(state.ProgramImage.toHex().toUpper()));
    EXPECT_EQ(root["dataChecksum"].toString(),
              QStringLiteral("%1").arg(ImageChecksum(state.ProgramImage), 4, 16, QLatin1Char('0')).toUpper());
    const QJsonArray parameters = root["parameters"].toArray();
    ASSERT_EQ(parameters.size(), 4);  // the hidden parameter is not one a user sets
    const QJsonObject mode = parameters[0].toObject();
    EXPECT_EQ(mode["listName"].toString(), "Mode");
    EXPECT_EQ(mode["text"].toString(), "1");
    EXPECT_EQ(mode["fieldValue"].toInteger(), 0);
    const QJsonObject gain = parameters[1].toObject();
    EXPECT_EQ(gain["text"].toString(), "200");
    EXPECT_EQ(gain["unit"].toString(), "dB");
    EXPECT_TRUE(gain["enabled"].toBool());
    EXPECT_EQ(gain["fieldValue"].toInteger(), 200);
    // Hexadecimal digits say that they are.
    const QJsonObject address = parameters[2].toObject();
    EXPECT_EQ(address["text"].toString().toUpper(), "0X1A2B");
    EXPECT_EQ(address["fieldValue"].toInteger(), 0x1A2B);
    // Disabled: what the image holds, not what the entry last wrote.
    const QJsonObject spare = parameters[3].toObject();
    EXPECT_FALSE(spare["enabled"].toBool());
    EXPECT_EQ(spare["fieldValue"].toInteger(), 0);
    EXPECT_EQ(state.ProgramImage[6], 0);
}

TEST_F(ImageExportTest, InvalidEntryOrUnwritableFileRefusesAndKeepsTheOldFile) {
    const QString path = tree.Write(QStringLiteral("kept.h"), "old");
    set->SetErrorFlag(1, true);
    EXPECT_FALSE(ExportImage(*set, state, ImageExportFormat::CHeader, path));
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err61"});
    set->SetErrorFlag(1, false);
    EXPECT_FALSE(ExportImage(*set, state, ImageExportFormat::CHeader, tree.Path(QStringLiteral("no/such/x.h"))));
    EXPECT_EQ(sink.Texts().back(), "S_Err62");
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
}

TEST(ExportCommand, WritesEachFormatOfASampleAndRefusesUnknownOnes) {
    TempTree out;
    const CliRun image = RunCli({"image", "TQ3307", "--set", "Modulation=FSK", "--set", "Deviation=25"});
    ASSERT_EQ(image.exitCode, 0) << image.errors.toStdString();
    const QByteArray expected = QByteArray::fromHex(image.lines[0].toLatin1());

    const QString hexPath = out.Path(QStringLiteral("tq.hex"));
    const CliRun hex =
        RunCli({"export", "TQ3307", hexPath, "--format", "hex", "--set", "Modulation=FSK", "--set", "Deviation=25"});
    ASSERT_EQ(hex.exitCode, 0) << hex.errors.toStdString();
    QFile hexFile(hexPath);
    ASSERT_TRUE(hexFile.open(QIODevice::ReadOnly));
    intel_hex::Image read;
    std::string error;
    ASSERT_TRUE(intel_hex::Read(hexFile.readAll().toStdString(), 1 << 20, read, error)) << error;
    EXPECT_EQ(read.base, 0u);  // the shipped driver file's start address
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(read.bytes.data()), qsizetype(read.bytes.size())), expected);

    for (const char* format : {"c", "json"}) {
        const QString path = out.Path(QStringLiteral("tq.") + format);
        const CliRun run = RunCli({"export", "TQ3307", path, "--format", format});
        EXPECT_EQ(run.exitCode, 0) << format << run.errors.toStdString();
        EXPECT_TRUE(QFileInfo(path).size() > 0) << format;
    }
    for (const QStringList& bad :
         {QStringList{"export", "TQ3307", out.Path("x"), "--format", "asm"},
          QStringList{"export", "TQ3307", out.Path("x")}, QStringList{"export", "TQ3307", out.Path("x"), "--format"}}) {
        EXPECT_NE(RunCli(bad).exitCode, 0) << bad.join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(out.Path("x")));
    }
}
