// Every command that reads a program file refuses a damaged one with the
// reason, as Load File does, and leaves it byte for byte: a cut or damaged
// file is never read as the device's defaults or as another image.

#include "tests/app/cli_run.h"
#include "tests/programming/program_file_records.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace program_file_records;

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ProgramFileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No writer answers here: the file is refused before one is looked for.
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        const CliRun saved = RunCli({"project", "save", "TQ2105", project});
        ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();
        good = Bytes(tree.Path("Config/link.rfp"));
        ASSERT_EQ(Split(good).size(), 6u);
    }
    // The saved program file with an image of `length` bytes in sound records.
    QByteArray WithImage(int length) const {
        std::vector<Rec> records = Split(good);
        QByteArray& payload = FindImage(records).payload;
        payload = payload.left(4) + QByteArray(length, '\x5A');
        return Join(records);
    }

    QTemporaryDir sockets;
    TempTree tree;
    const QString project = tree.Path("Config/link.efs");
    QByteArray good;
};

}  // namespace

TEST_F(ProgramFileCommandsTest, EveryReaderRefusesADamagedFileAndLeavesIt) {
    const QString damagedPath = tree.Path("Config/damaged.rfp");
    const QString damaged =
        QStringLiteral("Cannot read the file %1: it is damaged or not a valid file.").arg(damagedPath);
    const auto lengthText = [](int length) {
        return QStringLiteral("The register image has %1 bytes, but the driver file expects 24 bytes.").arg(length);
    };
    const int imageStart = Split(good)[4].end;
    QByteArray longerLength = good;
    longerLength[imageStart + 1] = char(longerLength[imageStart + 1] + 1);
    struct Damage {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const Damage damages[] = {
        {"empty", {}, damaged},
        {"cut after its settings", good.left(imageStart), damaged},
        {"cut inside its image", good.left(good.size() - 1), damaged},
        {"image length word too large", longerLength, damaged},
        {"image of 100 bytes", WithImage(100), lengthText(100)},
        {"image of 10 bytes", WithImage(10), lengthText(10)},
    };
    struct Front {
        const char* name;
        QStringList arguments;
        int exitCode;
    };
    const Front fronts[] = {
        {"rfp show", {"rfp", "show", damagedPath}, 1},
        {"program --rfp", {"program", "--rfp", damagedPath, "--yes"}, 1},
        {"verify --rfp", {"verify", "--rfp", damagedPath}, 1},
        // A side diff cannot read is an error, not a difference.
        {"diff", {"diff", damagedPath, project}, 2},
        {"smart show", {"smart", "show", damagedPath}, 1},
        {"smart set", {"smart", "set", damagedPath, "--steps", "blank,program,verify"}, 1},
    };
    for (const Damage& damage : damages) {
        tree.Write("Config/damaged.rfp", damage.bytes);
        const QStringList files = QDir(tree.Path("Config")).entryList(QDir::Files);
        for (const Front& front : fronts) {
            SCOPED_TRACE(std::string(damage.name) + " through " + front.name);
            const CliRun run = RunCli(front.arguments);
            EXPECT_EQ(run.exitCode, front.exitCode) << run.errors.toStdString();
            EXPECT_TRUE(run.errors.contains(damage.expected)) << run.errors.toStdString();
            EXPECT_TRUE(run.lines.isEmpty()) << run.lines.join(u'|').toStdString();
            EXPECT_EQ(Bytes(damagedPath), damage.bytes);
            EXPECT_EQ(QDir(tree.Path("Config")).entryList(QDir::Files), files);
        }
    }
}
