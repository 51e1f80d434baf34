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

enum class Encoding { Utf8, Utf8Bom, Utf16LeBom };

struct DecodedText {
    Encoding encoding = Encoding::Utf8;
    QString text;
};

DecodedText Decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return {Encoding::Utf16LeBom, decoder(bytes.mid(2))};
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return {Encoding::Utf8Bom, QString::fromUtf8(bytes.mid(3))};
    return {Encoding::Utf8, QString::fromUtf8(bytes)};
}

QByteArray Encode(const DecodedText& decoded) {
    switch (decoded.encoding) {
    case Encoding::Utf16LeBom: {
        QStringEncoder encoder(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE", 2) + QByteArray(encoder(decoded.text));
    }
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + decoded.text.toUtf8();
    case Encoding::Utf8:
        break;
    }
    return decoded.text.toUtf8();
}

QStringList SplitLines(const QString& text) {
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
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

std::shared_ptr<const ParsedProfile> Parse(const QString& text) {
    auto parsed = std::make_shared<ParsedProfile>();
    ParsedSection* current = nullptr;
    for (const QString& line : SplitLines(text)) {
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
    auto profile = Parse(Decode(in.readAll()).text);
    std::lock_guard guard(cacheLock);
    cache[path] = {size, modified, profile};
    return profile;
}

void Forget(const QString& file) {
    std::lock_guard guard(cacheLock);
    cache.erase(QFileInfo(file).absoluteFilePath());
}

QString Unquoted(const QString& value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        return value.mid(1, value.size() - 2);
    return value;
}

// What a write does to the lines of one section.
struct Edit {
    QString section;
    std::optional<QString> key;    // none: the whole section goes
    std::optional<QString> value;  // none: the key goes
};

bool SameName(const QString& a, const QString& b) {
    return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool Rewrite(const QString& file, const Edit& edit) {
    DecodedText decoded;
    {
        QFile in(file);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly))
                return false;
            decoded = Decode(in.readAll());
        }
    }
    const QString eol = decoded.text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
                                                                       : QStringLiteral("\n");
    QStringList lines = decoded.text.isEmpty() ? QStringList{} : SplitLines(decoded.text);
    const bool endedWithNewline = !lines.isEmpty() && lines.back().isEmpty();
    if (endedWithNewline)
        lines.removeLast();

    qsizetype begin = -1;
    for (qsizetype i = 0; i < lines.size() && begin < 0; ++i)
        if (const auto name = SectionName(lines[i]); name && SameName(*name, edit.section))
            begin = i;
    qsizetype end = lines.size();
    for (qsizetype i = begin + 1; begin >= 0 && i < lines.size(); ++i)
        if (SectionName(lines[i])) {
            end = i;
            break;
        }

    auto keyLine = [&]() -> qsizetype {
        for (qsizetype i = begin + 1; begin >= 0 && i < end; ++i)
            if (const auto entry = ParseKeyLine(lines[i]); entry && SameName(entry->key, *edit.key))
                return i;
        return -1;
    };

    if (!edit.key) {
        if (begin < 0)
            return true;
        lines.remove(begin, end - begin);
    } else if (!edit.value) {
        const qsizetype at = keyLine();
        if (at < 0)
            return true;
        lines.removeAt(at);
    } else {
        // A line break inside a value would start a line of its own.
        QString value = *edit.value;
        value.replace(u'\r', u' ').replace(u'\n', u' ');
        const QString newLine = edit.key->trimmed() + u'=' + value;
        if (begin < 0) {
            lines << u'[' + edit.section.trimmed() + u']' << newLine;
        } else if (const qsizetype at = keyLine(); at >= 0) {
            lines[at] = newLine;
        } else {
            qsizetype insertAt = end;
            while (insertAt > begin + 1 && lines[insertAt - 1].trimmed().isEmpty())
                --insertAt;
            lines.insert(insertAt, newLine);
        }
    }

    decoded.text = lines.join(eol);
    if (!lines.isEmpty())
        decoded.text += eol;
    QSaveFile out(file);
    const bool written = out.open(QIODevice::WriteOnly) && out.write(Encode(decoded)) >= 0 && out.commit();
    Forget(file);
    return written;
}

}  // namespace

QString ReadProfileString(const QString& file, const QString& section, const QString& key,
                          const QString& fallback, int bufferChars) {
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

bool WriteProfileString(const QString& file, const QString& section, const QString& key,
                        const QString& value) {
    return Rewrite(file, {section, key, value});
}

bool DeleteProfileKey(const QString& file, const QString& section, const QString& key) {
    return Rewrite(file, {section, key, std::nullopt});
}

bool DeleteProfileSection(const QString& file, const QString& section) {
    return Rewrite(file, {section, std::nullopt, std::nullopt});
}

void ForgetCachedProfiles() {
    std::lock_guard guard(cacheLock);
    cache.clear();
}

void ForgetCachedProfile(const QString& file) { Forget(file); }

}  // namespace platform
