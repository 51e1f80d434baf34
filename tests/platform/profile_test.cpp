/*
 * Exercises the settings-file reader and writer on real files in a temporary tree. The reads cover
 * lookups that ignore case and keep the first match, trimming and quote removal, the caller's
 * buffer limit, three text encodings and every kind of line end. The write tests compare the raw
 * bytes afterwards. A write must change only the line it targets and keep the bytes and line end
 * of every other line. It must also keep the file's encoding, and leave the file untouched,
 * modification time included, when nothing changes. The last test drops root's rights so that a
 * read-only folder is really enforced.
 */
#include "platform/profile.h"
#include "tests/platform/ordinary_user.h"
#include "tests/support/temp_tree.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <gtest/gtest.h>

using platform::ReadProfileString;

namespace {

// UTF-16 little-endian text headed by the FF FE byte order mark.
QByteArray Utf16LeWithBom(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder(text));
}

// An unreadable or missing file compares as empty bytes rather than failing here.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Long enough ago that any write shows in the modification time.
const QDateTime kLongAgo = QDateTime::fromSecsSinceEpoch(1000000000);

// setFileTime needs an open file, hence the ReadWrite open; nothing is written through it.
void MakeOld(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(kLongAgo, QFileDevice::FileModificationTime);
}

// Each line is a trap. There is a comment holding '=', and a key repeated in another case. Some
// values carry blanks, quotes, a lone quote, nothing, or a second '='. The section is repeated in
// lower case, and a section name has blanks inside its brackets.
const QByteArray kSample =
    "; a comment = not a key\r\n"
    "[General]\r\n"
    "  Name  =  TQ8808  \r\n"
    "name=shadowed by the first\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Lone=\"\r\n"
    "Empty=\r\n"
    "Equals=a=b\r\n"
    "[general]\r\n"
    "Later=in the repeated section\r\n"
    "[ Driver ]\r\n"
    "4=1,120\r\n";

}  // namespace

TEST(Profile, ReadsWithWindowsSemantics) {
    TempTree tree;
    const QString file = tree.Write("a.ini", kSample);
    struct Row {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Row rows[] = {
        {"General", "Name", "TQ8808"},        // blanks around key and value trimmed
        {"GENERAL", "NAME", "TQ8808"},        // no case, first match wins
        {"General", "Quoted", "  spaced  "},  // one pair of quotes removed, inside kept
        {"General", "Single", "x"},
        {"General", "Lone", "\""},         // a single quote character is no pair
        {"General", "Empty", "fallback"},  // an empty value counts as missing
        {"General", "Equals", "a=b"},      // the first '=' splits
        {"General", "Later", "fallback"},  // a repeated section is shadowed
        {"Driver", "4", "1,120"},          // section names trimmed
        {"Missing", "4", "fallback"},
        {"General", "; a comment", "fallback"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ReadProfileString(file, row.section, row.key, "fallback"), QString::fromUtf8(row.expected))
            << row.section << "/" << row.key;
}

TEST(Profile, MissingFileReadsAsEmpty) {
    EXPECT_EQ(ReadProfileString("/nonexistent/x.ini", "a", "b", "d"), "d");
    EXPECT_TRUE(platform::ReadProfileKeys("/nonexistent/x.ini", "a").isEmpty());
}

TEST(Profile, ValueIsCutAtTheCallersBuffer) {
    TempTree tree;
    const QString file = tree.Write("long.ini", "[s]\nk=" + QByteArray(3000, 'x') + "\n");
    // The default size gives 2047 characters, one less than a 2048 buffer, so 3000 x's are cut. A
    // size of 4 cuts even the fallback to three characters.
    EXPECT_EQ(ReadProfileString(file, "s", "k").size(), 2047);
    EXPECT_EQ(ReadProfileString(file, "s", "k", {}, 1024).size(), 1023);
    EXPECT_EQ(ReadProfileString(file, "s", "nokey", "abcdef", 4), "abc");  // the fallback too
}

TEST(Profile, EncodingsAreRecognised) {
    TempTree tree;
    const QString text = QStringLiteral("[Simp]\r\nS_OK=确定\r\n");
    const QString plain = tree.Write("plain.lang", text.toUtf8());
    // EF BB BF is the UTF-8 byte order mark; the plain file has none and must still read as UTF-8.
    const QString bom = tree.Write("bom.lang", "\xEF\xBB\xBF" + text.toUtf8());
    const QString wide = tree.Write("wide.lang", Utf16LeWithBom(text));
    for (const QString& file : {plain, bom, wide})
        EXPECT_EQ(ReadProfileString(file, "simp", "s_ok"), QStringLiteral("确定")) << file.toStdString();
}

TEST(Profile, EnumeratesKeysAndSectionsInFileOrder) {
    TempTree tree;
    const QString file = tree.Write("a.ini", kSample);
    // Only the first [General] section counts, so Later, from the repeated section, is absent, and
    // the second spelling of name is not listed again.
    EXPECT_EQ(platform::ReadProfileKeys(file, "general"),
              QStringList({"Name", "Quoted", "Single", "Lone", "Empty", "Equals"}));
    // Section names come back trimmed and once each, in the spelling of their first appearance.
    EXPECT_EQ(platform::ReadProfileSections(file), QStringList({"General", "Driver"}));
}

TEST(Profile, WritingReplacesOneKeyAndKeepsEveryOtherLine) {
    TempTree tree;
    const QString file = tree.Write("a.ini", kSample);
    // Section and key match without case. The rewritten line takes the caller's spelling, loses
    // the blanks and keeps its CR LF end, while every other line stays byte for byte.
    ASSERT_TRUE(platform::WriteProfileString(file, "GENERAL", "name", "TQ3307"));
    QByteArray expected = kSample;
    expected.replace("  Name  =  TQ8808  \r\n", "name=TQ3307\r\n");
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_EQ(ReadProfileString(file, "General", "Name"), "TQ3307");  // the cache saw the write
}

TEST(Profile, WritingAddsKeysAndSections) {
    TempTree tree;
    const QString file = tree.Write("a.ini", "[A]\nx=1\n\n[B]\ny=2\n");
    // A new key goes after the section's last key, before the empty line that ends it; a new
    // section is appended at the end of the file.
    ASSERT_TRUE(platform::WriteProfileString(file, "A", "z", "3"));
    ASSERT_TRUE(platform::WriteProfileString(file, "C", "w", "4"));
    EXPECT_EQ(ReadAll(file), "[A]\nx=1\nz=3\n\n[B]\ny=2\n[C]\nw=4\n");
    const QString fresh = tree.Path("new.ini");
    // A file that does not exist is created holding just the one section and key.
    ASSERT_TRUE(platform::WriteProfileString(fresh, "Language", "v", "Simp"));
    EXPECT_EQ(ReadAll(fresh), "[Language]\nv=Simp\n");
}

TEST(Profile, DeletingAKeyOrASection) {
    TempTree tree;
    const QString file = tree.Write("a.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n");
    ASSERT_TRUE(platform::DeleteProfileKey(file, "a", "X"));
    ASSERT_TRUE(platform::DeleteProfileSection(file, "b"));
    // Deleting a section that is not there still reports success.
    ASSERT_TRUE(platform::DeleteProfileSection(file, "nothing"));
    EXPECT_EQ(ReadAll(file), "[A]\ny=2\n[C]\nw=4\n");
}

TEST(Profile, WritingKeepsTheEncoding) {
    TempTree tree;
    const QString wide = tree.Write("wide.ini", Utf16LeWithBom("[Language]\r\nv=En\r\n"));
    // The file was UTF-16LE with a byte order mark, so the whole file is written back in that
    // form.
    ASSERT_TRUE(platform::WriteProfileString(wide, "Language", "v", QStringLiteral("繁體")));
    EXPECT_EQ(ReadAll(wide), Utf16LeWithBom(QStringLiteral("[Language]\r\nv=繁體\r\n")));
    const QString bom = tree.Write("bom.ini", "\xEF\xBB\xBF[L]\nv=1\n");
    ASSERT_TRUE(platform::WriteProfileString(bom, "L", "v", "2"));
    EXPECT_EQ(ReadAll(bom), "\xEF\xBB\xBF[L]\nv=2\n");
}

TEST(Profile, AValueCannotStartALineOfItsOwn) {
    TempTree tree;
    const QString file = tree.Path("a.ini");
    // The line breaks inside the value must not start lines of their own, so no [Evil] section may
    // appear.
    ASSERT_TRUE(platform::WriteProfileString(file, "S", "k", "a\n[Evil]\nb=c"));
    EXPECT_TRUE(platform::ReadProfileSections(file) == QStringList{"S"});
}

TEST(Profile, AFailedWriteLeavesTheFile) {
    // The folder does not exist, so the file cannot be created and false comes back.
    EXPECT_FALSE(platform::WriteProfileString("/nonexistent/dir/a.ini", "S", "k", "v"));
}

TEST(Profile, EveryKindOfLineEndEndsALine) {
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // Every row holds the same two sections, S with a and b and T with c, under different line
    // ends.
    const Row rows[] = {
        {"LF", "[S]\na=1\nb=2\n[T]\nc=3\n"},
        {"CR LF", "[S]\r\na=1\r\nb=2\r\n[T]\r\nc=3\r\n"},
        {"lone CR, as old editors write", "[S]\ra=1\rb=2\r[T]\rc=3\r"},
        {"mixed, no end after the last line", "[S]\ra=1\r\nb=2\n[T]\n\rc=3"},
        {"stray CR inside an LF file", "[S]\na=1\rb=2\n[T]\nc=3\n"},
        {"UTF-16LE with lone CR", Utf16LeWithBom("[S]\ra=1\rb=2\r[T]\rc=3\r")},
    };
    for (const Row& row : rows) {
        TempTree tree;
        const QString file = tree.Write("a.ini", row.bytes);
        EXPECT_EQ(ReadProfileString(file, "S", "a"), "1") << row.name;
        EXPECT_EQ(ReadProfileString(file, "S", "b"), "2") << row.name;
        EXPECT_EQ(ReadProfileString(file, "T", "c"), "3") << row.name;
        EXPECT_EQ(platform::ReadProfileKeys(file, "S"), QStringList({"a", "b"})) << row.name;
        EXPECT_EQ(platform::ReadProfileSections(file), QStringList({"S", "T"})) << row.name;
    }
}

TEST(Profile, WritingChangesOneLineAndKeepsTheBytesOfEveryOther) {
    struct Row {
        const char* name;
        QByteArray before;
        const char* section;
        const char* key;
        QByteArray after;
    };
    // These files carry bytes that are not UTF-8, such as E4 in Latin-1 or a GBK name, and those
    // must come through a write unchanged. A new line takes the line end of the one before it. A
    // last line without an end gains one only when a line follows it. An odd trailing byte in
    // UTF-16LE comes back as the character A, completed to a full unit.
    const Row rows[] = {
        {"a device name in Latin-1", "[Device Column Name]\n0=Ger\xE4t\n[Language]\nv=En\n", "Language", "v",
         "[Device Column Name]\n0=Ger\xE4t\n[Language]\nv=Simp\n"},
        {"a device name in GBK", "[SX_ID]\r\n0=5D43, \xD0\xB4\xC6\xF7\r\n[Language]\r\nv=En\r\n", "Language", "v",
         "[SX_ID]\r\n0=5D43, \xD0\xB4\xC6\xF7\r\n[Language]\r\nv=Simp\r\n"},
        {"lone CR", "[A]\rx=1\r[B]\ry=\xE4\r", "A", "x", "[A]\rx=Simp\r[B]\ry=\xE4\r"},
        {"a new key takes the line end before it", "[A]\rx=1\r[B]\ry=2\r\n", "A", "z",
         "[A]\rx=1\rz=Simp\r[B]\ry=2\r\n"},
        {"each line keeps its own end", "[A]\r\nx=1\ry=\xFF\n", "A", "x", "[A]\r\nx=Simp\ry=\xFF\n"},
        {"a last line without end stays so", "[A]\nx=\xE4\ny=1", "A", "y", "[A]\nx=\xE4\ny=Simp"},
        {"a line after it gets one", "[A]\rx=\xE4", "B", "y", "[A]\rx=\xE4\r[B]\ry=Simp\r"},
        {"UTF-16LE with an unpaired surrogate",
         Utf16LeWithBom("[A]\rx=") + QByteArray("\x00\xD8", 2) + Utf16LeWithBom("\ry=1\r").mid(2), "A", "y",
         Utf16LeWithBom("[A]\rx=") + QByteArray("\x00\xD8", 2) + Utf16LeWithBom("\ry=Simp\r").mid(2)},
        {"UTF-16LE cut after an odd byte", Utf16LeWithBom("[A]\rx=1") + "A", "B", "y",
         Utf16LeWithBom("[A]\rx=1A\r[B]\ry=Simp\r")},
    };
    for (const Row& row : rows) {
        TempTree tree;
        const QString file = tree.Write("rfcon.ini", row.before);
        ASSERT_TRUE(platform::WriteProfileString(file, row.section, row.key, "Simp")) << row.name;
        EXPECT_EQ(ReadAll(file), row.after) << row.name;
    }
}

TEST(Profile, EditingATextInMemoryFollowsItsLayout) {
    struct Row {
        const char* name;
        QByteArray before;
        platform::ProfileLayout layout;
        QByteArray after;
    };
    // The third edit names section a, which matches A without case, so z joins x there.
    const std::vector<platform::ProfileEdit> edits = {{"A", "x", "1"}, {"B", "y", "2"}, {"a", "z", "3"}};
    // The default layout builds the text with LF and no spacing. The second layout uses CR LF and
    // an empty line before each added section. A text that already uses LF keeps LF, and only the
    // empty line comes from the layout.
    const Row rows[] = {
        {"composed with the defaults", "", {}, "[A]\nx=1\nz=3\n[B]\ny=2\n"},
        {"composed as projects are", "", {"\r\n", true}, "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
        {"a text's own line end wins", "[A]\nx=0\n", {"\r\n", true}, "[A]\nx=1\nz=3\n\n[B]\ny=2\n"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::EditProfileText(row.before, edits, row.layout), row.after) << row.name;
}

TEST(Profile, WritingWhatTheFileAlreadyHoldsLeavesItUntouched) {
    TempTree tree;
    const QByteArray bytes = "[A]\nx=1\ny=Ger\xE4t\n";
    const QString file = tree.Write("a.ini", bytes);
    // Backdated so that any write, even of the same bytes, would show in the modification time.
    MakeOld(file);
    // None of these three calls finds anything to change: the value is already 1, and the key and
    // the section do not exist.
    ASSERT_TRUE(platform::WriteProfileString(file, "a", "x", "1"));
    ASSERT_TRUE(platform::DeleteProfileKey(file, "A", "missing"));
    ASSERT_TRUE(platform::DeleteProfileSection(file, "Missing"));
    EXPECT_EQ(ReadAll(file), bytes);
    EXPECT_EQ(QFileInfo(file).lastModified(), kLongAgo);
}

TEST(Profile, AReadOnlyFolderStillLetsItsWritableFilesChange) {
    struct Row {
        const char* name;
        QFile::Permissions filePermissions;
        bool written;
    };
    const QFile::Permissions readable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    const Row rows[] = {
        {"writable file: written in place", readable | writable, true},
        {"read-only file: the failure is reported", readable, false},
    };
    for (const Row& row : rows) {
        TempTree tree;
        const QByteArray before = "[Language]\nv=En\n[SX_ID]\n0=Ger\xE4t\n";
        const QString file = tree.Write("bin/rfcon.ini", before);
        const QString folder = tree.Path("bin");
        // Root created the tree private to itself; without this the ordinary user could not reach
        // the file at all.
        OrdinaryUserScope::OpenFolderToOthers(tree.Root());
        QFile::setPermissions(file, row.filePermissions);
        // The folder keeps only read and search rights, so no new file can be made in it; a
        // success must be a write into the existing file.
        QFile::setPermissions(folder, readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        bool result = false;
        {
            OrdinaryUserScope user;
            // GTEST_SKIP leaves the test here, and the scope object gives root back on the way
            // out.
            if (!user.Usable())
                GTEST_SKIP() << "running as root without the right to act as an ordinary user";
            result = platform::WriteProfileString(file, "Language", "v", "Simp");
        }
        // The folder gets its write right back so that its files can be removed afterwards.
        QFile::setPermissions(folder, readable | writable | QFile::ExeOwner);
        EXPECT_EQ(result, row.written) << row.name;
        EXPECT_EQ(ReadAll(file), row.written ? "[Language]\nv=Simp\n[SX_ID]\n0=Ger\xE4t\n" : before) << row.name;
        // The folder must hold nothing but the file, with no other file left behind by the write
        // attempt.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files) == QStringList{"rfcon.ini"}) << row.name;
    }
}
