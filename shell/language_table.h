#pragma once
// The language table: every text the program shows is looked up by key in
// rf.lang, in the section of the current language ("En", "Tran", "Simp"). A
// key missing from that section shows as the key itself, so an incomplete
// language file still shows something readable.
//
// One instance lives in the application state. Lookups return copies, so any
// thread may look up (the connection monitor and the firmware workers do);
// the language name and file path are guarded by one lock.

#include "platform/text_format.h"
#include "shell/folders.h"

#include <QString>

#include <mutex>

class CLanguageTable {
public:
    // Reads "Language"/"v" from the settings file (default "En") and points
    // the table at ProgramFolder/rf.lang. The file's existence is not checked.
    void LoadLanguage(const Folders& folders);
    void SetLanguage(const QString& name);
    // Writes the language name back as "Language"/"v" of the settings file,
    // unless it holds that name already. False when it could not be written.
    bool SaveLanguage(const QString& settingsFile) const;

    // The text of the key, or the key; at most 2047 characters.
    QString Lookup(const QString& key) const;
    // The same for callers with the smaller buffer: at most 1023 characters.
    QString LookupInto(const QString& key) const;
    // Lookup, then format the arguments into the text.
    QString Format(const QString& key, const platform::TextArgs& args) const;

    QString LanguageName() const;
    bool IsEnglish() const;
    bool IsTraditional() const;
    bool IsSimplified() const;
    // 950 for traditional Chinese, 936 for simplified, else 1252.
    quint16 LanguageCodePage() const;

private:
    bool NameIs(const char* name) const;
    QString LookupCut(const QString& key, int bufferChars) const;

    mutable std::recursive_mutex m_lock;
    QString m_name;
    QString m_filePath;
};
