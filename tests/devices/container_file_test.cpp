/*
 * Exercises the container format through its public calls: ScrambleByte and UnscrambleByte per
 * index, EncodeContainerFile and DecodeContainerFile between paths, and DecodeToTempFile for a
 * short-lived decoded copy. The tests fix a file that is the content length plus four bytes and
 * starts with "CFG", a sum check over the bytes from the fourth one on, and a byte-exact format.
 * They also fix error codes for missing sources and uncreatable destinations, and require that a
 * destination is written only when decoding succeeds. ContainerTest keeps its files at fixed paths
 * in one TempTree, so each helper call overwrites the last one's file.
 */
#include "devices/container_file.h"
#include "tests/support/temp_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A fixed seed makes the bytes the same on every run, so a failure names an input that can be
// reproduced. Qt::Uninitialized skips zero filling, since every byte is set below.
QByteArray RandomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// Points the system's temporary folder elsewhere for one test.
class TempFolderOverride {
public:
    // Saves the old value and, separately, whether TMPDIR existed at all, so that an empty
    // variable can be told apart from an absent one.
    explicit TempFolderOverride(const QString& folder)
        : m_old(qgetenv("TMPDIR")), m_had(qEnvironmentVariableIsSet("TMPDIR")) {
        qputenv("TMPDIR", folder.toLocal8Bit());
    }
    // Restores the earlier state exactly: the old value if there was one, otherwise the variable
    // is removed.
    ~TempFolderOverride() {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray m_old;
    bool m_had;
};

class ContainerTest : public ::testing::Test {
protected:
    QString Plain(const QByteArray& content) const { return tree.Write("Config/plain.ini", content); }
    QString Container(const QByteArray& content) const { return tree.Write("Config/project.efs", content); }
    // Encodes through the plain file and reads the container back. A failed encode is recorded by
    // the EXPECT, but whatever was read is still returned, "<missing>" if there is no file.
    QByteArray Encoded(const QByteArray& plain) const {
        EXPECT_EQ(EncodeContainerFile(Plain(plain), tree.Path("Config/project.efs")), ContainerCode::Ok);
        return ReadAll(tree.Path("Config/project.efs"));
    }
    ContainerCode Decode(const QByteArray& container) const {
        // Removing the last output first means a failed decode cannot leave an older result that
        // looks like success. The no-output checks below depend on this.
        QFile::remove(tree.Path("Config/decoded.ini"));
        return DecodeContainerFile(Container(container), tree.Path("Config/decoded.ini"));
    }

    TempTree tree;
};

}  // namespace

TEST(ContainerTransform, IsReversibleForEveryByteAndIndex) {
    int unchanged = 0;
    for (unsigned index = 0; index < kContainerIndexCount; ++index)
        for (int plain = 0; plain < 256; ++plain) {
            const std::uint8_t scrambled = ScrambleByte(std::uint8_t(plain), index);
            ASSERT_EQ(UnscrambleByte(scrambled, index), plain) << "index " << index;
            // Counts the pairs that map to themselves over all kContainerIndexCount × 256 cases.
            // Fewer than 128 are allowed.
            unchanged += scrambled == plain;
        }
    // A transform that leaves the bytes as they are would pass the line above.
    EXPECT_LT(unchanged, 8 * 16);
}

TEST_F(ContainerTest, KeepsItsFormatAcrossReleases) {
    // Changing the tables or the start index must break this: shipped driver
    // files and users' projects were written with them.
    const QByteArray expected = QByteArray::fromHex("43464799b694d0ab50ced3b928");
    // The nine input bytes give a 13-byte container. Any change to the scrambling or to the
    // starting index shows here as a different hex string.
    EXPECT_EQ(Encoded("[IC]\nv=7\n").toHex(), expected.toHex());
}

TEST_F(ContainerTest, RoundTripsFilesOfManySizes) {
    for (const qsizetype size : {1, 2, 7, 8, 9, 255, 256, 4095, 65535, 65536, 65537, 200000}) {
        const QByteArray plain = RandomBytes(size, quint32(size));
        const QByteArray container = Encoded(plain);
        // Every size gets four bytes on top of its content, from 1 byte through the sizes around
        // 64 KiB up to 200000.
        ASSERT_EQ(container.size(), size + 4);
        EXPECT_TRUE(container.startsWith("CFG"));
        ASSERT_EQ(Decode(container), ContainerCode::Ok) << size;
        EXPECT_EQ(ReadAll(tree.Path("Config/decoded.ini")), plain) << size;
    }
}

TEST_F(ContainerTest, EmptyFileIsAHeaderOnlyContainer) {
    // With no content, the fourth byte keeps its starting value '0'. "CFG1" differs only in that
    // byte and is refused.
    EXPECT_EQ(Encoded(""), QByteArray("CFG0"));
    ASSERT_EQ(Decode("CFG0"), ContainerCode::Ok);
    EXPECT_EQ(ReadAll(tree.Path("Config/decoded.ini")), QByteArray());
    EXPECT_EQ(Decode("CFG1"), ContainerCode::NotAContainer);
}

TEST_F(ContainerTest, OneByteFileGivesFiveBytes) {
    const QByteArray container = Encoded("A");
    ASSERT_EQ(container.size(), 5);
    // With one content byte, the fourth byte is 0x30 minus that byte, modulo 256. So the two add
    // up to 0x30, the '0' that an empty container carries.
    EXPECT_EQ(std::uint8_t(container[3]), std::uint8_t(0x30 - std::uint8_t(container[4])));
    ASSERT_EQ(Decode(container), ContainerCode::Ok);
    EXPECT_EQ(ReadAll(tree.Path("Config/decoded.ini")), QByteArray("A"));
}

TEST_F(ContainerTest, AnySingleChangedByteIsRejectedAndNothingIsWritten) {
    const QByteArray container = Encoded(RandomBytes(64, 7));
    // Starts at index 3 to cover the check byte and every content byte. Adding 0x01, 0x80 or 0xFF
    // always changes the byte, since none of them is 0 modulo 256. The header bytes are covered by
    // a later test.
    for (qsizetype at = 3; at < container.size(); ++at)
        for (const char delta : {char(0x01), char(0x80), char(0xFF)}) {
            QByteArray damaged = container;
            damaged[at] = char(damaged[at] + delta);
            EXPECT_EQ(Decode(damaged), ContainerCode::NotAContainer) << "byte " << at;
            EXPECT_FALSE(QFileInfo::exists(tree.Path("Config/decoded.ini"))) << "byte " << at;
        }
    // Two changes that cancel out in the sum pass the check: it is a check
    // against accidents, not a seal.
    QByteArray compensated = container;
    // Plus one here and minus one there leave the byte sum unchanged modulo 256, so this file
    // still decodes.
    compensated[10] = char(compensated[10] + 1);
    compensated[20] = char(compensated[20] - 1);
    EXPECT_EQ(Decode(compensated), ContainerCode::Ok);
}

TEST_F(ContainerTest, ShortOrWrongHeadersAreNoContainers) {
    const QByteArray valid = Encoded("x=1\n");
    // Covers inputs shorter than the header, a bare header with no check byte, lowercase and
    // near-miss magic, and a plain INI file that starts with a UTF-8 byte order mark.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("C"), QByteArray("CF"), QByteArray("CFG"), QByteArray("cfg") + valid.mid(3),
          QByteArray("CFH") + valid.mid(3), QByteArray("\xEF\xBB\xBF[IC]\nv=1\n")})
        EXPECT_EQ(Decode(bad), ContainerCode::NotAContainer) << bad.toHex().constData();
}

TEST_F(ContainerTest, DestinationIsReplacedOnlyOnSuccess) {
    const QString previous = tree.Write("Config/previous.ini", "the previous project, a long one");
    QByteArray damaged = Encoded("[IC]\nv=TQ3307\n");
    // Flipping one bit of a content byte breaks the sum. The decode fails, and the existing
    // destination must keep its text.
    damaged[6] = char(damaged[6] ^ 0x10);
    EXPECT_EQ(DecodeContainerFile(Container(damaged), previous), ContainerCode::NotAContainer);
    EXPECT_EQ(ReadAll(previous), QByteArray("the previous project, a long one"));
    // A missing source also leaves the destination as it was.
    EXPECT_EQ(EncodeContainerFile(tree.Path("Config/missing.ini"), previous), ContainerCode::SourceNotOpened);
    EXPECT_EQ(ReadAll(previous), QByteArray("the previous project, a long one"));
    // A shorter file in its place leaves nothing of the old one behind.
    EXPECT_EQ(DecodeContainerFile(Container(Encoded("[IC]\n")), previous), ContainerCode::Ok);
    EXPECT_EQ(ReadAll(previous), QByteArray("[IC]\n"));
}

TEST_F(ContainerTest, ReportsFilesThatCannotBeOpenedOrCreated) {
    const QString plain = Plain("x=1\n");
    const QString container = tree.Write("Config/ok.efs", Encoded("x=1\n"));
    // The parent folder does not exist, so neither direction can create its output.
    const QString nowhere = tree.Path("NoSuchFolder/out");
    EXPECT_EQ(EncodeContainerFile(plain, nowhere), ContainerCode::DestinationNotCreated);
    EXPECT_EQ(DecodeContainerFile(container, nowhere), ContainerCode::DestinationNotCreated);
    EXPECT_EQ(EncodeContainerFile(tree.Path("Config/none.ini"), tree.Path("Config/out.efs")),
              ContainerCode::SourceNotOpened);
    EXPECT_EQ(DecodeContainerFile(tree.Path("Config/none.efs"), tree.Path("Config/out.ini")),
              ContainerCode::SourceNotOpened);
    // When the source cannot be read, no output file is created at all.
    EXPECT_FALSE(QFileInfo::exists(tree.Path("Config/out.efs")));
    EXPECT_FALSE(QFileInfo::exists(tree.Path("Config/out.ini")));
}

TEST_F(ContainerTest, DecodesIntoATemporaryFileThatGoesAwayAfterUse) {
    const QString container = tree.Write("Config/ok.efs", Encoded("[IC]\nv=TQ3307\n"));
    QTemporaryDir temp;
    const TempFolderOverride override(temp.path());
    QString path;
    {
        // The decoded copy lasts only as long as the DecodedTempFile. Leaving the block destroys
        // it, after which the file must be gone and TMPDIR must be empty.
        const std::optional<DecodedTempFile> decoded = DecodeToTempFile(container, tree.Path("bin"));
        ASSERT_TRUE(decoded);
        path = decoded->Path();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
        EXPECT_EQ(ReadAll(path), QByteArray("[IC]\nv=TQ3307\n"));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST_F(ContainerTest, DecodesIntoTheProgramFolderWhenThereIsNoTemporaryFolder) {
    const QString container = tree.Write("Config/ok.efs", Encoded("[IC]\nv=TQ8808\n"));
    // TMPDIR names a folder that does not exist, so the copy is expected in the folder passed as
    // the second argument.
    const TempFolderOverride override(tree.Path("NoSuchTemp"));
    QString path;
    {
        const std::optional<DecodedTempFile> decoded = DecodeToTempFile(container, tree.Path("bin"));
        ASSERT_TRUE(decoded);
        path = decoded->Path();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(tree.Path("bin")).absoluteFilePath());
        EXPECT_EQ(ReadAll(path), QByteArray("[IC]\nv=TQ8808\n"));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ContainerTest, FailedTemporaryDecodeLeavesNothingBehind) {
    QByteArray damaged = Encoded("[IC]\nv=TQ8808\n");
    // Adding 3 to one content byte breaks the sum check.
    damaged[5] = char(damaged[5] + 3);
    const QString container = Container(damaged);
    QTemporaryDir temp;
    const TempFolderOverride override(temp.path());
    // A damaged container and a missing source both return an empty optional. Neither may leave a
    // partial file in the temporary folder.
    EXPECT_FALSE(DecodeToTempFile(container, tree.Path("bin")));
    EXPECT_FALSE(DecodeToTempFile(tree.Path("Config/none.efs"), tree.Path("bin")));
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}
