#pragma once
// INI files with the semantics our device, language, settings and project files
// were written for: sections and keys compared without case, the first match
// wins, blanks around keys and values trimmed, one pair of surrounding quotes
// removed, an empty value counts as missing, a missing file reads as empty.
// Files may be UTF-8 (with or without BOM) or UTF-16LE with BOM; lines end in
// LF, CR LF or a lone CR. A write keeps the file's encoding and the bytes and
// line end of every line it does not touch, even bytes that are not valid in
// the encoding.
//
// Parsed files are cached by path, size and modification time: callers read
// key by key, often thousands of keys from one device file. Any thread may call.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace platform {

// Buffer sizes count the terminator, as the fixed buffers of our file formats
// do: a value is cut to bufferChars - 1 characters.
inline constexpr int kDefaultProfileBuffer = 2048;

QString ReadProfileString(const QString& file, const QString& section, const QString& key, const QString& fallback = {},
                          int bufferChars = kDefaultProfileBuffer);

// Keys of a section in file order (first occurrence of each), empty when the
// section is missing.
QStringList ReadProfileKeys(const QString& file, const QString& section);
QStringList ReadProfileSections(const QString& file);

// Creates or replaces one key; creates the file and the section when needed.
// A write that changes no byte does not touch the file. Otherwise the file is
// replaced atomically, so a failed write leaves it as it was; only where the
// folder takes no new file is a writable file rewritten in place. False when
// the change could not be written.
bool WriteProfileString(const QString& file, const QString& section, const QString& key, const QString& value);
// Several keys of one section in one replacement of the file: a reader finds
// all of them written or none.
using ProfileValue = std::pair<QString, QString>;  // key, value
bool WriteProfileStrings(const QString& file, const QString& section, const std::vector<ProfileValue>& values);
bool DeleteProfileKey(const QString& file, const QString& section, const QString& key);
bool DeleteProfileSection(const QString& file, const QString& section);

// One change to an INI text, with the rules of the writes above.
struct ProfileEdit {
    QString section;
    std::optional<QString> key;    // none: the whole section goes
    std::optional<QString> value;  // none: the key goes
};
// How new lines are laid out where the text gives no example to follow.
struct ProfileLayout {
    QString lineEnd = QStringLiteral("\n");  // of a text that has no line end yet
    bool emptyLineBeforeSection = false;     // ahead of a section added after other lines
};
// The text with the edits applied in order, every line they do not touch kept
// byte for byte; for INI texts that are not stored as plain files, such as a
// project inside its container.
QByteArray EditProfileText(const QByteArray& text, const std::vector<ProfileEdit>& edits,
                           const ProfileLayout& layout = {});

// Drops every cached parse; for callers that replace files by other means
// within the resolution of the file system's modification times.
void ForgetCachedProfiles();
// Drops the cached parse of one file; for files that are deleted after
// reading, such as decoded copies of projects, whose names may come again.
void ForgetCachedProfile(const QString& file);

}  // namespace platform
