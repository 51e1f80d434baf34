/*
 * Holds the current language name and the path of rf.lang, and reads texts from that file's
 * section for the language through platform profile reads. Each member that reads or writes the
 * name or the path takes m_lock first. LoadLanguage sets both; until it runs, the path is empty.
 */
#include "shell/language_table.h"

#include "platform/profile.h"

namespace {
// Character buffer sizes; the header's limits of 2047 and 1023 characters are one less than these.
constexpr int kLookupBuffer = 2048;
constexpr int kLookupIntoBuffer = 1024;
constexpr int kLanguageNameBuffer = 1024;
}  // namespace

void CLanguageTable::LoadLanguage(const Folders& folders) {
    std::lock_guard guard(m_lock);
    m_filePath = folders.ProgramFolder + QStringLiteral("/rf.lang");
    // "En" when the settings file lacks the key or cannot be read.
    m_name = platform::ReadProfileString(folders.SettingsFile, QStringLiteral("Language"), QStringLiteral("v"),
                                         QStringLiteral("En"), kLanguageNameBuffer);
}

void CLanguageTable::SetLanguage(const QString& name) {
    std::lock_guard guard(m_lock);
    m_name = name;
}

bool CLanguageTable::SaveLanguage(const QString& settingsFile) const {
    std::lock_guard guard(m_lock);
    // Every exit saves, and most change nothing: a file that already names the
    // language, with blanks or quotes around it or not, is left alone.
    const QString held = platform::ReadProfileString(settingsFile, QStringLiteral("Language"), QStringLiteral("v"), {},
                                                     int(m_name.size()) + 2);
    if (held == m_name)
        return true;
    return platform::WriteProfileString(settingsFile, QStringLiteral("Language"), QStringLiteral("v"), m_name);
}

QString CLanguageTable::LookupCut(const QString& key, int bufferChars) const {
    std::lock_guard guard(m_lock);
    // The section is the language name, and the key doubles as the default text.
    return platform::ReadProfileString(m_filePath, m_name, key, key, bufferChars);
}

QString CLanguageTable::Lookup(const QString& key) const { return LookupCut(key, kLookupBuffer); }

QString CLanguageTable::LookupInto(const QString& key) const { return LookupCut(key, kLookupIntoBuffer); }

QString CLanguageTable::Format(const QString& key, const platform::TextArgs& args) const {
    return platform::FormatText(Lookup(key), args);
}

QString CLanguageTable::LanguageName() const {
    std::lock_guard guard(m_lock);
    return m_name;
}

bool CLanguageTable::NameIs(const char* name) const {
    std::lock_guard guard(m_lock);
    // Case-insensitive, so "en" and "EN" count as English too.
    return m_name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool CLanguageTable::IsEnglish() const { return NameIs("En"); }
bool CLanguageTable::IsTraditional() const { return NameIs("Tran"); }
bool CLanguageTable::IsSimplified() const { return NameIs("Simp"); }

quint16 CLanguageTable::LanguageCodePage() const {
    if (IsTraditional())
        return 950;
    // Every other name, "En" and unknown ones alike, gives 1252.
    return IsSimplified() ? 936 : 1252;
}
