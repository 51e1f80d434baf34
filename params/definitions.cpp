/*
 * Reads one parameter section of the device description file key by key into a ParamDefinition,
 * and parses its Item, Tips and Check lines with small cursor helpers. The cursor is a position in
 * the line that becomes -1 once no comma is left. Each fault goes to the ParamReport callback with
 * a message key, and a fallback value takes its place so reading goes on. ReadCrcTables and
 * ReadDefinitionsVersion read other sections of the same file.
 */
#include "params/definitions.h"

#include "params/number_format.h"
#include "platform/number_text.h"
#include "platform/profile.h"

#include <QStringList>

namespace {

QString Read(const QString& file, const QString& section, const QString& key) {
    return platform::ReadProfileString(file, section, key);
}

// Only space and tab count here, unlike QChar::isSpace.
bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// A hexadecimal field of the file: optional blanks and "0x", then digits. A
// value beyond 32 bits saturates, as the C library reader our files were
// written for does.
std::uint32_t ReadHex32(QStringView text) {
    // Text with no hexadecimal prefix reads as 0.
    const auto prefix = platform::ReadHexPrefix(text);
    if (!prefix)
        return 0;
    // ReadHexPrefix keeps the low 32 bits; count the digits to see an overflow.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (text.mid(i).startsWith(u"0x", Qt::CaseInsensitive))
        i += 2;
    // Leading zeros are skipped before counting, so "0x000000001" has one digit and does not
    // saturate.
    while (i < text.size() && text[i] == u'0')
        ++i;
    qsizetype digits = 0;
    while (i + digits < text.size() && QStringView(u"0123456789abcdefABCDEF").contains(text[i + digits]))
        ++digits;
    // "0x123456789" has nine significant digits and so gives 0xFFFFFFFF.
    return digits > 8 ? 0xFFFFFFFFu : *prefix;
}

// Text after position `from` up to the next comma (or the end); `from` moves
// past that comma, or to -1 when the line ends.
QString TakeToComma(const QString& line, qsizetype& from) {
    // For "a,b" from 0 this returns "a" and sets from to 2; the next call returns "b" and sets -1,
    // after which calls return empty text.
    if (from < 0)
        return {};
    const qsizetype comma = line.indexOf(u',', from);
    const QString piece = comma < 0 ? line.mid(from) : line.mid(from, comma - from);
    from = comma < 0 ? -1 : comma + 1;
    return piece;
}

// Moves `from` past the comma that ends the field just closed at `close`.
qsizetype PastNextComma(const QString& line, qsizetype close) {
    // The search starts after the closing bracket, so commas inside the brackets are skipped: for
    // "[x,y],z" with close 4, the result is 6.
    const qsizetype comma = line.indexOf(u',', close + 1);
    return comma < 0 ? -1 : comma + 1;
}

qsizetype SkipBlanks(const QString& line, qsizetype from) {
    if (from < 0)
        return from;
    while (from < line.size() && IsBlank(line[from]))
        ++from;
    return from;
}

// A field that is empty when the line ends or the next character is a comma.
bool FieldIsEmpty(const QString& line, qsizetype at) { return at < 0 || at >= line.size() || line[at] == u','; }

}  // namespace

// Number 7 gives "P7".
QString SectionName(int number) { return QStringLiteral("P%1").arg(number); }

// "[Fast],[0,1,4],L1,[x>0]" gives text "Fast", range "0,1,4", links "L1" and condition "x>0". The
// first character is skipped and the text ends at the first ']' after it.
CBoxItem ParseItemLine(const QString& line, int number, const ParamReport& report) {
    CBoxItem item;
    // The first character opens the text whatever it is.
    const qsizetype textEnd = line.indexOf(u']', 1);
    // Without a closing bracket the item keeps only the text "0".
    if (line.isEmpty() || textEnd < 0) {
        report(number, QStringLiteral("S_Err16"), {});
        item.text = QStringLiteral("0");
        return item;
    }
    item.text = line.mid(1, textEnd - 1);

    qsizetype at = SkipBlanks(line, PastNextComma(line, textEnd));
    if (!FieldIsEmpty(line, at)) {
        // A range that is not bracketed drops the rest of the line and resets the text to "0".
        if (line[at] != u'[') {
            report(number, QStringLiteral("S_Err14"), {});
            item.text = QStringLiteral("0");
            return item;
        }
        const qsizetype close = line.indexOf(u']', at);
        // An unclosed range gets "1,1,1", and the fields after it are not read.
        if (close < 0) {
            report(number, QStringLiteral("S_Err1"), {});
            item.range = QStringLiteral("1,1,1");
            return item;
        }
        item.range = line.mid(at + 1, close - at - 1);
        at = PastNextComma(line, close);
    } else if (at >= 0 && at < line.size()) {
        ++at;  // past the comma of the empty range
    } else {
        at = -1;
    }

    // Links are taken as plain text up to the next comma, neither trimmed nor bracketed.
    item.links = TakeToComma(line, at);

    at = SkipBlanks(line, at);
    // Item data is read only when the condition field is empty: "[A],,L,,D" gives links "L" and
    // item data "D".
    if (FieldIsEmpty(line, at)) {
        if (at >= 0 && at < line.size()) {
            ++at;
            item.itemData = TakeToComma(line, at);
        }
        return item;
    }
    // A bracketed condition ends parsing, so a line with a condition never carries item data; an
    // unclosed one reports S_Err77 with the rest of the line.
    if (line[at] == u'[') {
        const qsizetype close = line.indexOf(u']', at);
        if (close < 0)
            report(number, QStringLiteral("S_Err77"), {line.mid(at)});
        else
            item.condition = line.mid(at + 1, close - at - 1);
        return item;
    }
    // Any other condition text is reported, and the item keeps what was read before it.
    report(number, QStringLiteral("S_Err78"), {line.mid(at)});
    return item;
}

// "[0,1,3],K,arg" gives range "0,1,3", key "K" and argument "arg". This grammar reports nothing;
// faults surface only when the list is built.
CBoxItemTips ParseTipLine(const QString& line) {
    CBoxItemTips tip;
    qsizetype at = 0;
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        if (close < 0) {
            tip.range = line.mid(1);
            return tip;
        }
        tip.range = line.mid(1, close - 1);
        at = PastNextComma(line, close);
        const qsizetype keyEnd = at < 0 ? -1 : line.indexOf(u',', at);
        if (keyEnd < 0)
            return tip;  // a key without a comma after it is not stored
        tip.tipKey = line.mid(at, keyEnd - at);
        at = keyEnd + 1;
        tip.tipArgument = TakeToComma(line, at);
        return tip;
    }
    // Without brackets the range cannot be read; building the list says so.
    tip.range = TakeToComma(line, at);
    // Without brackets there is no key: the range is the text up to the first comma, and the
    // argument is all the rest, commas included.
    tip.tipArgument = at < 0 ? QString() : line.mid(at);
    return tip;
}

// "[a>1],[b<2],K" gives condition "a>1", requirement "b<2" and key "K". Any text between the two
// bracket pairs is ignored.
CCheckItem ParseCheckLine(const QString& line, int number, const ParamReport& report) {
    CCheckItem check;
    const qsizetype open = line.indexOf(u'[');
    const qsizetype close = open < 0 ? -1 : line.indexOf(u']', open);
    // With no condition the check gets "0" and "1" as fallbacks; a missing requirement keeps the
    // condition and gets "1".
    if (close < 0) {
        report(number, QStringLiteral("S_Err2"), {});
        check.condition = QStringLiteral("0");
        check.requirement = QStringLiteral("1");
        return check;
    }
    check.condition = line.mid(open + 1, close - open - 1);
    const qsizetype open2 = line.indexOf(u'[', close);
    const qsizetype close2 = open2 < 0 ? -1 : line.indexOf(u']', open2);
    if (close2 < 0) {
        report(number, QStringLiteral("S_Err3"), {});
        check.requirement = QStringLiteral("1");
        return check;
    }
    check.requirement = line.mid(open2 + 1, close2 - open2 - 1);
    // The message key is everything after the comma that follows the requirement, trimmed; with no
    // comma it stays empty.
    const qsizetype keyStart = PastNextComma(line, close2);
    if (keyStart >= 0)
        check.messageKey = line.mid(keyStart).trimmed();
    return check;
}

// Extra comma parts are ignored, so " 2, 3 ,4,9" gives 2, 3, 4. Fields are written as they are
// read, so a failure can leave earlier fields changed.
bool ReadItemRange(const QString& text, ItemRange& range) {
    const QStringList parts = text.split(u',');
    if (parts.size() < 3)
        return false;
    int* fields[] = {&range.start, &range.step, &range.count};
    for (int i = 0; i < 3; ++i) {
        const QString part = parts[i].trimmed();
        if (part.isEmpty() ||
            !(part[0].isDigit() || ((part[0] == u'-' || part[0] == u'+') && part.size() > 1 && part[1].isDigit())))
            return false;
        *fields[i] = platform::ReadDecimalPrefix(part);
    }
    return true;
}

SectionRead ReadParameterSection(const QString& deviceFile, int number, ParamDefinition& out,
                                 const ParamReport& report) {
    const QString section = SectionName(number);
    auto read = [&](const char* key) { return Read(deviceFile, section, QLatin1String(key)); };
    // An empty value is reported under errorKey, unless that is null, and replaced by the
    // fallback.
    auto readOr = [&](const char* key, const char* errorKey, const char* fallback) {
        QString value = read(key);
        if (value.isEmpty()) {
            if (errorKey)
                report(number, QLatin1String(errorKey), {});
            value = QLatin1String(fallback);
        }
        return value;
    };

    const QString display = read("Display");
    if (display.isEmpty())
        return SectionRead::End;

    // out is reset only once the section is known to exist, so End leaves the caller's definition
    // as it was.
    out = ParamDefinition();
    out.number = number;
    CPSParam& record = out.record;
    // Any Display starting with '0' makes the parameter hidden: its type, names and unit are not
    // read, and visible stays 0.
    if (display[0] == u'0') {
        out.kind = ParamKind::Hidden;
    } else {
        const QString type = read("DisplayType");
        if (type.isEmpty()) {
            report(number, QStringLiteral("S_Err6"), {});
            return SectionRead::Skipped;
        }
        const int value = platform::ReadDecimalPrefix(type);
        // DisplayType 0 gives List and 1 gives Entry; every other number, 2 included, gives Text.
        out.kind = value == 0 ? ParamKind::List : value == 1 ? ParamKind::Entry : ParamKind::Text;
        record.visible = 1;
        record.listName = readOr("Name_in_List", "S_Err4", "");
        // The list name is the section of the value in project files, and a
        // section name ends at the first "]": the value would be lost.
        if (record.listName.contains(u']')) {
            report(number, QStringLiteral("S_Err86"), {record.listName});
            return SectionRead::Skipped;
        }
        record.settingName = readOr("Name_in_Setting", "S_Err5", "");
        record.unit = read("Unit");
    }

    // A missing Addr is reported and leaves address 0; unreadable hex also reads as 0.
    const QString address = read("Addr");
    if (address.isEmpty())
        report(number, QStringLiteral("S_Err7"), {});
    else
        record.address = int(platform::ReadHexPrefix(address).value_or(0));
    const QString mask = read("BitMask");
    if (mask.isEmpty())
        report(number, QStringLiteral("S_Err8"), {});
    else
        record.bitMask = ReadHex32(mask);
    // Result falls back to "0" with a report; EnableExpr falls back to "1" silently.
    record.result = readOr("Result", "S_Err9", "0");
    record.enableExpr = readOr("EnableExpr", nullptr, "1");

    // Keys are numbered from 0 and reading stops at the first empty one, so with Item0, Item1 and
    // Item3 only two items are read.
    auto readLines = [&](const char* pattern, auto&& take) {
        for (int i = 0;; ++i) {
            const QString line = Read(deviceFile, section, QString::fromLatin1(pattern).arg(i));
            if (line.isEmpty())
                break;
            take(line);
        }
    };
    switch (out.kind) {
    case ParamKind::List: {
        const QString decimals = read("Decimal");
        // A missing Decimal gives 1.
        out.decimals = decimals.isEmpty() ? 1 : std::uint8_t(platform::ReadDecimalPrefix(decimals));
        out.defaultIndex = platform::ReadDecimalPrefix(read("DefaultIndex"));
        readLines("Item%1", [&](const QString& line) { out.items.push_back(ParseItemLine(line, number, report)); });
        readLines("Tips%1", [&](const QString& line) { out.tips.push_back(ParseTipLine(line)); });
        record.addResult = read("AddResult");
        break;
    }
    case ParamKind::Entry:
        record.addResult = read("AddResult");
        out.format = readOr("Format", "S_Err10", "");
        out.valueExpr = read("ValExpr");
        out.defaultText = read("Default");
        readLines("Check%1", [&](const QString& line) { out.checks.push_back(ParseCheckLine(line, number, report)); });
        break;
    case ParamKind::Text:
        out.textExpr = read("TextExpr");
        record.addResult = read("AddResult");
        break;
    // Hidden parameters read no kind-specific keys, not even AddResult.
    default:
        break;
    }
    return SectionRead::Parameter;
}

std::vector<std::vector<std::uint8_t>> ReadCrcTables(const QString& deviceFile) {
    std::vector<std::vector<std::uint8_t>> tables;
    // A zero or negative count reads no tables.
    const int count = platform::ReadDecimalPrefix(Read(deviceFile, QStringLiteral("CRC"), QStringLiteral("num")));
    // Each table has its own key; a count far beyond the keys the file can
    // hold only adds empty tables, so keep it to what the key names allow.
    const int limit = qMin(count, 0x10000);
    for (int j = 0; j < limit; ++j) {
        std::vector<std::uint8_t> bytes;
        const QString list = Read(deviceFile, QStringLiteral("CRC"), QStringLiteral("addr%1").arg(j));
        // Blank pieces are skipped; a missing key still pushes an empty table, so table j stays at
        // index j.
        for (const QString& piece : list.split(u',', Qt::SkipEmptyParts)) {
            if (!piece.trimmed().isEmpty())
                bytes.push_back(LowByteOfReal(ReadRealPrefix(piece)));
        }
        tables.push_back(std::move(bytes));
    }
    return tables;
}

QString ReadDefinitionsVersion(const QString& deviceFile) {
    return Read(deviceFile, QStringLiteral("version"), QStringLiteral("v"));
}
