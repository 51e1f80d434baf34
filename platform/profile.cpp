#include "platform/profile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

enum class Encoding { Utf8, Utf16Le };

// A file as it lies on disk, cut into lines. Every line keeps its own bytes
// and its own line end (LF, CR LF or a lone CR, as old editors write them;
// empty for a last line without one), so that a write can put back every
// line it does not change exactly as it was, bytes that are not valid in the
// file's encoding included: settings files carry device names in legacy code
// pages that must survive the program's own writes.
struct RawLine {
    QByteArray text;
    QByteArray end;
};

struct RawFile {
    Encoding encoding = Encoding::Utf8;
    QByteArray bom;
    std::vector<RawLine> lines;
};

RawFile Split(const QByteArray& bytes) {
    RawFile file;
    if (bytes.startsWith("\xFF\xFE")) {
        file.encoding = Encoding::Utf16Le;
        file.bom = bytes.left(2);
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        file.bom = bytes.left(3);
    }
    const qsizetype unit = file.encoding == Encoding::Utf16Le ? 2 : 1;
    // The high byte of a UTF-16LE unit must be zero for CR or LF.
    auto is = [&](qsizetype at, char c) {
        return at + unit <= bytes.size() && bytes[at] == c && (unit == 1 || bytes[at + 1] == '\0');
    };
    qsizetype lineStart = file.bom.size();
    qsizetype at = lineStart;
    while (at + unit <= bytes.size()) {
        if (!is(at, '\r') && !is(at, '\n')) {
            at += unit;
            continue;
        }
        const qsizetype endLength = is(at, '\r') && is(at + unit, '\n') ? 2 * unit : unit;
        file.lines.push_back({bytes.mid(lineStart, at - lineStart), bytes.mid(at, endLength)});
        at += endLength;
        lineStart = at;
    }
    // Includes the odd byte a UTF-16 file may end with.
    if (lineStart < bytes.size())
        file.lines.push_back({bytes.mid(lineStart), {}});
    return file;
}

QByteArray Join(const RawFile& file) {
    QByteArray bytes = file.bom;
    for (const RawLine& line : file.lines)
        bytes += line.text + line.end;
    return bytes;
}

QString DecodeLine(Encoding encoding, const QByteArray& text) {
    if (encoding == Encoding::Utf8)
        return QString::fromUtf8(text);
    QStringDecoder decoder(QStringDecoder::Utf16LE, QStringConverter::Flag::Stateless);
    return decoder(text);
}

QByteArray EncodeLine(Encoding encoding, const QString& text) {
    if (encoding == Encoding::Utf8)
        return text.toUtf8();
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return encoder(text);
}

// A section header gives its trimmed name; anything else gives nothing.
std::optional<QString> SectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

struct KeyLine {
    QString key;
    QString value;
};

std::optional<KeyLine> ParseKeyLine(const QString& line) {
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    KeyLine parsed{line.left(equals).trimmed(), line.mid(equals + 1).trimmed()};
    if (parsed.key.isEmpty() || parsed.key.startsWith(u';'))
        return std::nullopt;
    return parsed;
}

QString Folded(const QString& text) { return text.toCaseFolded(); }

struct ParsedSection {
    QString name;
    std::vector<KeyLine> entries;
    QHash<QString, qsizetype> firstEntry;
};

struct ParsedProfile {
    std::vector<ParsedSection> sections;
    QHash<QString, qsizetype> firstSection;

    const ParsedSection* Find(const QString& section) const {
        const auto found = firstSection.constFind(Folded(section.trimmed()));
        return found == firstSection.cend() ? nullptr : &sections[size_t(*found)];
    }
};

std::shared_ptr<const ParsedProfile> Parse(const QByteArray& bytes) {
    auto parsed = std::make_shared<ParsedProfile>();
    ParsedSection* current = nullptr;
    const RawFile file = Split(bytes);
    for (const RawLine& raw : file.lines) {
        const QString line = DecodeLine(file.encoding, raw.text);
        if (const auto name = SectionName(line)) {
            parsed->sections.push_back({*name, {}, {}});
            current = &parsed->sections.back();
            // A repeated section is shadowed by its first occurrence.
            if (!parsed->firstSection.contains(Folded(*name)))
                parsed->firstSection.insert(Folded(*name), qsizetype(parsed->sections.size() - 1));
            continue;
        }
        if (!current)
            continue;
        if (auto entry = ParseKeyLine(line)) {
            const QString folded = Folded(entry->key);
            if (!current->firstEntry.contains(folded))
                current->firstEntry.insert(folded, qsizetype(current->entries.size()));
            current->entries.push_back(std::move(*entry));
        }
    }
    return parsed;
}

struct CacheEntry {
    qint64 size = -1;
    qint64 modified = 0;
    std::shared_ptr<const ParsedProfile> profile;
};

std::mutex cacheLock;
std::unordered_map<QString, CacheEntry> cache;

std::shared_ptr<const ParsedProfile> Load(const QString& file) {
    static const auto empty = std::make_shared<const ParsedProfile>();
    const QFileInfo info(file);
    if (!info.isFile())
        return empty;
    const QString path = info.absoluteFilePath();
    const qint64 size = info.size();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    {
        std::lock_guard guard(cacheLock);
        const auto found = cache.find(path);
        if (found != cache.end() && found->second.size == size && found->second.modified == modified)
            return found->second.profile;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return empty;
    auto profile = Parse(in.readAll());
    std::lock_guard guard(cacheLock);
    cache[path] = {size, modified, profile};
    return profile;
}

void Forget(const QString& file) {
    std::lock_guard guard(cacheLock);
    cache.erase(QFileInfo(file).absoluteFilePath());
}

QString Unquoted(const QString& value) {
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\''))
        return value.mid(1, value.size() - 2);
    return value;
}

bool SameName(const QString& a, const QString& b) { return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

// Rewrites a file whose folder takes no new file (a program folder the user
// may not write to) but which is itself writable. Not atomic, so a failure
// half-way puts the old bytes back as far as it can.
bool WriteInPlace(const QString& file, const QByteArray& bytes, const QByteArray& original) {
    QFile out(file);
    // Unbuffered, so that a full disk shows at the write and not later.
    if (!out.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    if (out.write(bytes) == bytes.size() && out.resize(bytes.size()))
        return true;
    out.seek(0);
    out.write(original);
    out.resize(original.size());
    return false;
}

bool Replace(const QString& file, const QByteArray& bytes, const QByteArray& original, bool existed) {
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly))
        return out.write(bytes) == bytes.size() && out.commit();
    return existed && WriteInPlace(file, bytes, original);
}

void Apply(RawFile& raw, const ProfileEdit& edit, const ProfileLayout& layout) {
    std::vector<RawLine>& lines = raw.lines;
    auto text = [&](qsizetype i) { return DecodeLine(raw.encoding, lines[size_t(i)].text); };
    const qsizetype count = qsizetype(lines.size());

    qsizetype begin = -1;
    for (qsizetype i = 0; i < count && begin < 0; ++i)
        if (const auto name = SectionName(text(i)); name && SameName(*name, edit.section))
            begin = i;
    qsizetype end = count;
    for (qsizetype i = begin + 1; begin >= 0 && i < count; ++i)
        if (SectionName(text(i))) {
            end = i;
            break;
        }

    auto keyLine = [&]() -> qsizetype {
        for (qsizetype i = begin + 1; begin >= 0 && i < end; ++i)
            if (const auto entry = ParseKeyLine(text(i)); entry && SameName(entry->key, *edit.key))
                return i;
        return -1;
    };
    // A new line ends as the line before it does, or as the file's first
    // line does; a file without line ends gets the layout's.
    auto insert = [&](qsizetype at, const QString& line) {
        QByteArray lineEnd = EncodeLine(raw.encoding, layout.lineEnd);
        for (const RawLine& other : lines)
            if (!other.end.isEmpty()) {
                lineEnd = other.end;
                break;
            }
        if (at > 0 && !lines[size_t(at - 1)].end.isEmpty()) {
            lineEnd = lines[size_t(at - 1)].end;
        } else if (at > 0) {
            RawLine& last = lines[size_t(at - 1)];
            // A UTF-16 file cut after an odd byte gets that character whole,
            // or everything after it would be read out of step.
            if (raw.encoding == Encoding::Utf16Le && last.text.size() % 2 != 0)
                last.text += '\0';
            last.end = lineEnd;
        }
        lines.insert(lines.begin() + at, RawLine{EncodeLine(raw.encoding, line), lineEnd});
    };

    if (!edit.key) {
        if (begin >= 0)
            lines.erase(lines.begin() + begin, lines.begin() + end);
    } else if (!edit.value) {
        if (const qsizetype at = keyLine(); at >= 0)
            lines.erase(lines.begin() + at);
    } else {
        // A line break inside a value would start a line of its own.
        QString value = *edit.value;
        value.replace(u'\r', u' ').replace(u'\n', u' ');
        const QString newLine = edit.key->trimmed() + u'=' + value;
        if (begin < 0) {
            qsizetype at = count;
            if (layout.emptyLineBeforeSection && count > 0)
                insert(at++, QString());
            insert(at, u'[' + edit.section.trimmed() + u']');
            insert(at + 1, newLine);
        } else if (const qsizetype at = keyLine(); at >= 0) {
            lines[size_t(at)].text = EncodeLine(raw.encoding, newLine);
        } else {
            qsizetype insertAt = end;
            while (insertAt > begin + 1 && text(insertAt - 1).trimmed().isEmpty())
                --insertAt;
            insert(insertAt, newLine);
        }
    }
}

bool Rewrite(const QString& file, const std::vector<ProfileEdit>& edits) {
    QByteArray original;
    bool existed = false;
    {
        QFile in(file);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly))
                return false;
            original = in.readAll();
            existed = true;
        }
    }
    const QByteArray bytes = EditProfileText(original, edits);
    // Nothing to change: the file and its modification time stay as they are.
    if (existed && bytes == original)
        return true;
    const bool written = Replace(file, bytes, original, existed);
    Forget(file);
    return written;
}

}  // namespace

QString ReadProfileString(const QString& file, const QString& section, const QString& key, const QString& fallback,
                          int bufferChars) {
    if (bufferChars <= 0)
        return {};
    QString value;
    if (const ParsedSection* found = Load(file)->Find(section)) {
        const auto entry = found->firstEntry.constFind(Folded(key.trimmed()));
        if (entry != found->firstEntry.cend())
            value = Unquoted(found->entries[size_t(*entry)].value);
    }
    if (value.isEmpty())
        value = fallback;
    value.truncate(bufferChars - 1);
    return value;
}

QStringList ReadProfileKeys(const QString& file, const QString& section) {
    QStringList keys;
    if (const ParsedSection* found = Load(file)->Find(section))
        for (const KeyLine& entry : found->entries)
            if (found->firstEntry.value(Folded(entry.key)) == qsizetype(&entry - found->entries.data()))
                keys << entry.key;
    return keys;
}

QStringList ReadProfileSections(const QString& file) {
    const auto profile = Load(file);
    QStringList names;
    for (size_t i = 0; i < profile->sections.size(); ++i)
        if (profile->firstSection.value(Folded(profile->sections[i].name)) == qsizetype(i))
            names << profile->sections[i].name;
    return names;
}

bool WriteProfileString(const QString& file, const QString& section, const QString& key, const QString& value) {
    return Rewrite(file, {{section, key, value}});
}

bool WriteProfileStrings(const QString& file, const QString& section, const std::vector<ProfileValue>& values) {
    std::vector<ProfileEdit> edits;
    for (const auto& [key, value] : values)
        edits.push_back({section, key, value});
    return Rewrite(file, edits);
}

bool DeleteProfileKey(const QString& file, const QString& section, const QString& key) {
    return Rewrite(file, {{section, key, std::nullopt}});
}

bool DeleteProfileSection(const QString& file, const QString& section) {
    return Rewrite(file, {{section, std::nullopt, std::nullopt}});
}

QByteArray EditProfileText(const QByteArray& text, const std::vector<ProfileEdit>& edits, const ProfileLayout& layout) {
    RawFile raw = Split(text);
    for (const ProfileEdit& edit : edits)
        Apply(raw, edit, layout);
    return Join(raw);
}

void ForgetCachedProfiles() {
    std::lock_guard guard(cacheLock);
    cache.clear();
}

void ForgetCachedProfile(const QString& file) { Forget(file); }

}  // namespace platform
