#include "platform/profile.h"
#include "tests/support/temp_tree.h"

#include <QFile>
#include <QStringEncoder>

#include <gtest/gtest.h>

using platform::ReadProfileString;

namespace {

QByteArray Utf16LeWithBom(const QString& text) {
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(encoder(text));
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
        {"General", "Name", "TQ8808"},                   // blanks around key and value trimmed
        {"GENERAL", "NAME", "TQ8808"},                   // no case, first match wins
        {"General", "Quoted", "  spaced  "},             // one pair of quotes removed, inside kept
        {"General", "Single", "x"},
        {"General", "Lone", "\""},                       // a single quote character is no pair
        {"General", "Empty", "fallback"},                // an empty value counts as missing
        {"General", "Equals", "a=b"},                    // the first '=' splits
        {"General", "Later", "fallback"},                // a repeated section is shadowed
        {"Driver", "4", "1,120"},                        // section names trimmed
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
    EXPECT_EQ(ReadProfileString(file, "s", "k").size(), 2047);
    EXPECT_EQ(ReadProfileString(file, "s", "k", {}, 1024).size(), 1023);
    EXPECT_EQ(ReadProfileString(file, "s", "nokey", "abcdef", 4), "abc");  // the fallback too
}

TEST(Profile, EncodingsAreRecognised) {
    TempTree tree;
    const QString text = QStringLiteral("[Simp]\r\nS_OK=确定\r\n");
    const QString plain = tree.Write("plain.lang", text.toUtf8());
    const QString bom = tree.Write("bom.lang", "\xEF\xBB\xBF" + text.toUtf8());
    const QString wide = tree.Write("wide.lang", Utf16LeWithBom(text));
    for (const QString& file : {plain, bom, wide})
        EXPECT_EQ(ReadProfileString(file, "simp", "s_ok"), QStringLiteral("确定")) << file.toStdString();
}

TEST(Profile, EnumeratesKeysAndSectionsInFileOrder) {
    TempTree tree;
    const QString file = tree.Write("a.ini", kSample);
    EXPECT_EQ(platform::ReadProfileKeys(file, "general"),
              QStringList({"Name", "Quoted", "Single", "Lone", "Empty", "Equals"}));
    EXPECT_EQ(platform::ReadProfileSections(file), QStringList({"General", "Driver"}));
}

TEST(Profile, WritingReplacesOneKeyAndKeepsEveryOtherLine) {
    TempTree tree;
    const QString file = tree.Write("a.ini", kSample);
    ASSERT_TRUE(platform::WriteProfileString(file, "GENERAL", "name", "TQ3307"));
    QByteArray expected = kSample;
    expected.replace("  Name  =  TQ8808  \r\n", "name=TQ3307\r\n");
    EXPECT_EQ(ReadAll(file), expected);
    EXPECT_EQ(ReadProfileString(file, "General", "Name"), "TQ3307");  // the cache saw the write
}

TEST(Profile, WritingAddsKeysAndSections) {
    TempTree tree;
    const QString file = tree.Write("a.ini", "[A]\nx=1\n\n[B]\ny=2\n");
    ASSERT_TRUE(platform::WriteProfileString(file, "A", "z", "3"));
    ASSERT_TRUE(platform::WriteProfileString(file, "C", "w", "4"));
    EXPECT_EQ(ReadAll(file), "[A]\nx=1\nz=3\n\n[B]\ny=2\n[C]\nw=4\n");
    const QString fresh = tree.Path("new.ini");
    ASSERT_TRUE(platform::WriteProfileString(fresh, "Language", "v", "Simp"));
    EXPECT_EQ(ReadAll(fresh), "[Language]\nv=Simp\n");
}

TEST(Profile, DeletingAKeyOrASection) {
    TempTree tree;
    const QString file = tree.Write("a.ini", "[A]\nx=1\ny=2\n[B]\nz=3\n[C]\nw=4\n");
    ASSERT_TRUE(platform::DeleteProfileKey(file, "a", "X"));
    ASSERT_TRUE(platform::DeleteProfileSection(file, "b"));
    ASSERT_TRUE(platform::DeleteProfileSection(file, "nothing"));
    EXPECT_EQ(ReadAll(file), "[A]\ny=2\n[C]\nw=4\n");
}

TEST(Profile, WritingKeepsTheEncoding) {
    TempTree tree;
    const QString wide = tree.Write("wide.ini", Utf16LeWithBom("[Language]\r\nv=En\r\n"));
    ASSERT_TRUE(platform::WriteProfileString(wide, "Language", "v", QStringLiteral("繁體")));
    EXPECT_EQ(ReadAll(wide), Utf16LeWithBom(QStringLiteral("[Language]\r\nv=繁體\r\n")));
    const QString bom = tree.Write("bom.ini", "\xEF\xBB\xBF[L]\nv=1\n");
    ASSERT_TRUE(platform::WriteProfileString(bom, "L", "v", "2"));
    EXPECT_EQ(ReadAll(bom), "\xEF\xBB\xBF[L]\nv=2\n");
}

TEST(Profile, AValueCannotStartALineOfItsOwn) {
    TempTree tree;
    const QString file = tree.Path("a.ini");
    ASSERT_TRUE(platform::WriteProfileString(file, "S", "k", "a\n[Evil]\nb=c"));
    EXPECT_TRUE(platform::ReadProfileSections(file) == QStringList{"S"});
}

TEST(Profile, AFailedWriteLeavesTheFile) {
    EXPECT_FALSE(platform::WriteProfileString("/nonexistent/dir/a.ini", "S", "k", "v"));
}
