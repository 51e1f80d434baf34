// The shipped language file against the code that looks texts up in it.

#include "platform/profile.h"
#include "tests/support/temp_tree.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

// The first entry is the reference language. The placeholder check compares every later language,
// taken with mid(1), against "En".
const QStringList kLanguages = {"En", "Tran", "Simp"};

QString LanguageFile() { return SourceFolder() + "/data/bin/rf.lang"; }

// The printf conversions of a text, in order; "%%" is no conversion.
QStringList Conversions(const QString& text) {
    // "%%" is its own alternative and is tried first at each position, so a literal percent sign
    // is used up whole. For "%5.2f%%d" the result is just ["%5.2f"].
    static const QRegularExpression conversion(
        R"(%%|%[-+ #0]*(?:\*|\d+)?(?:\.(?:\*|\d+))?(?:I64|I32|ll|l|h)?[diouxXcsSeEfgG])");
    QStringList found;
    for (const auto& match : conversion.globalMatch(text))
        if (match.captured() != "%%")
            found << match.captured();
    return found;
}

// Every key that the program's sources name as a literal.
std::set<QString> KeysUsedInCode() {
    // Only quoted literals beginning with S_, FWMSG_ or IDS_ count. Group 1 is the key without its
    // quotes.
    static const QRegularExpression literal(R"re("((?:S|FWMSG|IDS)_[A-Za-z0-9_]+)")re");
    std::set<QString> keys;
    QDirIterator it(SourceFolder(), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Drops the source folder and its separator, so the prefix checks below see paths such as
        // "tests/...". Test sources and build output are then skipped.
        const QString relative = path.mid(SourceFolder().size() + 1);
        if (relative.startsWith("tests/") || relative.startsWith("build"))
            continue;
        QFile file(path);
        // A file that cannot be opened is passed over without a report.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // A literal ending in '_' is the stem of keys made at run time.
        for (const auto& match : literal.globalMatch(QString::fromUtf8(file.readAll())))
            if (!match.captured(1).endsWith('_'))
                keys.insert(match.captured(1));
    }
    return keys;
}

}  // namespace

TEST(LanguageFile, EveryKeyUsedInTheCodeExistsInEveryLanguage) {
    const std::set<QString> used = KeysUsedInCode();
    // An empty scan would let the loop below pass while checking nothing.
    ASSERT_FALSE(used.empty());
    for (const QString& language : kLanguages) {
        const QStringList keys = platform::ReadProfileKeys(LanguageFile(), language);
        const std::set<QString> present(keys.begin(), keys.end());
        for (const QString& key : used)
            EXPECT_TRUE(present.count(key)) << key.toStdString() << " missing in " << language.toStdString();
    }
}

TEST(LanguageFile, LanguagesCarryTheSameKeysAndPlaceholders) {
    const QStringList english = platform::ReadProfileKeys(LanguageFile(), "En");
    ASSERT_GT(english.size(), 200);
    for (const QString& language : kLanguages.mid(1)) {
        // QStringList equality depends on order, so each language must list the same keys in the
        // same order as English.
        EXPECT_EQ(platform::ReadProfileKeys(LanguageFile(), language), english) << language.toStdString();
        for (const QString& key : english) {
            const QString text = platform::ReadProfileString(LanguageFile(), language, key);
            EXPECT_FALSE(text.isEmpty()) << key.toStdString() << " in " << language.toStdString();
            // Conversions are compared as ordered lists. Swapping "%s" and "%d" in a translation
            // fails, while adding or removing "%%" does not.
            EXPECT_EQ(Conversions(text), Conversions(platform::ReadProfileString(LanguageFile(), "En", key)))
                << key.toStdString() << " in " << language.toStdString();
        }
    }
}

TEST(LanguageFile, KeyFamiliesAreComplete) {
    QStringList expected;
    for (int i = 0; i < 4; ++i)
        expected << QString("S_PageName%1").arg(i);
    for (int id = 4; id <= 15; ++id)
        expected << QString("S_SP_CMDID_%1").arg(id, 0, 16);
    const QStringList english = platform::ReadProfileKeys(LanguageFile(), "En");
    for (const QString& key : expected)
        EXPECT_TRUE(english.contains(key)) << key.toStdString();
    // The pattern is anchored at both ends and accepts uppercase hex digits only. A lowercase
    // suffix or trailing text does not count toward the 36.
    EXPECT_EQ(english.filter(QRegularExpression("^S_SP_WRITER_ERROR_[0-9A-F]+$")).size(), 36);
}
