/*
 * Tests CLanguageTable, which takes the language name from the settings file and looks texts up in
 * a sectioned language file. The fixture writes a language file with En and Simp sections. Load
 * optionally writes the settings file, clears the cached profiles and then loads the table. The
 * tests cover falling back to the key, filling %s placeholders, cutting long texts, missing files,
 * flags and code pages per language name, and saving the language back. Saving leaves the file
 * untouched when it already holds the language, otherwise changes only that line, and reports a
 * file it cannot write.
 */
#include "shell/language_table.h"
#include "tests/support/temp_tree.h"

#include "platform/profile.h"
#include "tests/platform/ordinary_user.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // Gives an empty array when the file cannot be opened, so a comparison then fails instead of
    // reading stale data.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A settings file as users have them: edited by hand, with a device name in
// their legacy code page.
const QByteArray kHandEditedSettings =
    "[Device Column Name]\r\n0=S_Col_Name\r\n1=Ger\xE4t \xD0\xB4\xC6\xF7\r\n[Language]\r\nv = \"Simp\"\r\n";

class LanguageTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // S_Only_En exists only in En and S_Long runs to 3000 characters, which covers both
        // fallback and cutting.
        tree.Write("bin/rf.lang",
                   "[En]\nS_OK=OK\nS_Only_En=English only\nS_Err7=%s: bad address %s\nS_Long=" + QByteArray(3000, 'e') +
                       "\n[Simp]\nS_OK=\xE7\xA1\xAE\xE5\xAE\x9A\nS_Err7=%s\xEF\xBC\x9A\xE5\x9C\xB0\xE5\x9D\x80 %s\n");
    }
    void Load(const QByteArray& settings) {
        // A null array skips writing, which leaves the settings file absent; an empty but non-null
        // literal would still write a file.
        if (!settings.isNull())
            tree.Write("bin/rfcon.ini", settings);
        // Rewritten within the file system's time resolution at the same size.
        platform::ForgetCachedProfiles();
        // Load runs once per row in the code-page test, so each call must see that row's settings.
        table.LoadLanguage(tree.TreeFolders());
    }
    TempTree tree;
    CLanguageTable table;
};

}  // namespace

TEST_F(LanguageTableTest, LooksUpInTheCurrentLanguageOrShowsTheKey) {
    Load("[Language]\nv=Simp\n");
    EXPECT_EQ(table.Lookup("S_OK"), QStringLiteral("确定"));
    // A key missing from the current language shows the key itself, not the English text.
    EXPECT_EQ(table.Lookup("S_Only_En"), "S_Only_En");
    EXPECT_EQ(table.Lookup("No such key"), "No such key");
    // Each %s is filled in order, first with P2, then with 0xZZ.
    EXPECT_EQ(table.Format("S_Err7", {QString("P2"), QString("0xZZ")}), QStringLiteral("P2：地址 0xZZ"));
    // Switching the language takes effect without reloading.
    table.SetLanguage("En");
    EXPECT_EQ(table.Lookup("S_Only_En"), "English only");
}

TEST_F(LanguageTableTest, LongTextsAreCutAtTheLookupBuffers) {
    Load("[Language]\nv=En\n");
    // The 3000-character text comes back cut to 2047 characters by Lookup and to 1023 by
    // LookupInto.
    EXPECT_EQ(table.Lookup("S_Long"), QString(2047, 'e'));
    EXPECT_EQ(table.LookupInto("S_Long"), QString(1023, 'e'));
}

TEST_F(LanguageTableTest, MissingSettingsOrLanguageFileStillWork) {
    // With no settings file, the language falls back to En.
    Load(QByteArray());
    EXPECT_EQ(table.LanguageName(), "En");
    EXPECT_TRUE(table.IsEnglish());
    // Folders under a path that does not exist give no language file, so every lookup shows its
    // key.
    table.LoadLanguage(ComputeFolders("/nonexistent/bin/paramora"));
    EXPECT_EQ(table.Lookup("S_OK"), "S_OK");
}

TEST_F(LanguageTableTest, NamesAndCodePages) {
    struct Row {
        const char* name;
        bool english, traditional, simplified;
        quint16 codePage;
    };
    const Row rows[] = {
        {"En", true, false, false, 1252},  {"en", true, false, false, 1252},       {"Tran", false, true, false, 950},
        {"SIMP", false, false, true, 936}, {"Klingon", false, false, false, 1252},
    };
    for (const Row& row : rows) {
        Load("[Language]\nv=" + QByteArray(row.name) + "\n");
        EXPECT_EQ(table.IsEnglish(), row.english) << row.name;
        EXPECT_EQ(table.IsTraditional(), row.traditional) << row.name;
        EXPECT_EQ(table.IsSimplified(), row.simplified) << row.name;
        EXPECT_EQ(table.LanguageCodePage(), row.codePage) << row.name;
    }
}

TEST_F(LanguageTableTest, SavesTheLanguageIntoTheSettingsFile) {
    // The extra SX_ID section checks that saving keeps the rest of the file.
    Load("[Language]\nv=En\n[SX_ID]\n0=5D43\n");
    table.SetLanguage("Simp");
    ASSERT_TRUE(table.SaveLanguage(tree.TreeFolders().SettingsFile));
    EXPECT_EQ(platform::ReadProfileString(tree.TreeFolders().SettingsFile, "Language", "v"), "Simp");
    EXPECT_EQ(platform::ReadProfileString(tree.TreeFolders().SettingsFile, "SX_ID", "0"), "5D43");
}

TEST_F(LanguageTableTest, SavingTheLanguageTheFileHoldsLeavesItUntouched) {
    Load(kHandEditedSettings);
    const QString settings = tree.TreeFolders().SettingsFile;
    // A fixed old time, so any rewrite of the file would show as a newer one.
    const QDateTime longAgo = QDateTime::fromSecsSinceEpoch(1000000000);
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The block closes the file before saving begins.
        file.setFileTime(longAgo, QFileDevice::FileModificationTime);
    }
    ASSERT_TRUE(table.SaveLanguage(settings));
    EXPECT_EQ(ReadAll(settings), kHandEditedSettings);
    // Identical bytes and an unchanged time show the file was not rewritten, even though "Simp"
    // appears there quoted and with spaces around the equals sign.
    EXPECT_EQ(QFileInfo(settings).lastModified(), longAgo);
}

TEST_F(LanguageTableTest, SavingAnotherLanguageChangesOnlyItsLine) {
    Load(kHandEditedSettings);
    table.SetLanguage("Tran");
    ASSERT_TRUE(table.SaveLanguage(tree.TreeFolders().SettingsFile));
    QByteArray expected = kHandEditedSettings;
    // Only the language line changes, and it is written as v=Tran without spaces or quotes, while
    // the CRLF endings and the other bytes are kept.
    expected.replace("v = \"Simp\"", "v=Tran");
    EXPECT_EQ(ReadAll(tree.TreeFolders().SettingsFile), expected);
}

TEST_F(LanguageTableTest, SavingReportsASettingsFileItCannotWrite) {
    Load(kHandEditedSettings);
    table.SetLanguage("En");
    const QString settings = tree.TreeFolders().SettingsFile;
    // Lets the ordinary user reach the tree at all.
    OrdinaryUserScope::OpenFolderToOthers(tree.Root());
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(settings, readOnly);
    // The settings file and its folder are both read-only, so neither writing in place nor
    // replacing the file can succeed.
    QFile::setPermissions(tree.Path("bin"), readOnly | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    bool saved = true;
    {
        // Runs the save as an ordinary user, because root ignores file permissions.
        OrdinaryUserScope user;
        if (!user.Usable())
            GTEST_SKIP() << "running as root without the right to act as an ordinary user";
        saved = table.SaveLanguage(settings);
    }
    // Gives the owner write access to bin again so its entries can be deleted.
    QFile::setPermissions(tree.Path("bin"), readOnly | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(saved);
    // A failed save leaves the file's bytes as they were.
    EXPECT_EQ(ReadAll(settings), kHandEditedSettings);
}
