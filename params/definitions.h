#pragma once
// Parameter definitions as the device description file declares them: one
// section "P%d" per parameter, read key by key into the record its control
// owns. Reading never stops at a fault in a section: each fault is reported
// and a default taken, so a half-broken file still gives a usable page.

#include "platform/text_format.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The kinds a section can describe; the values are those of the files' own
// numbering and of the control's kind field.
enum class ParamKind { List = 0, Entry = 1, Hidden = 2, Text = 3 };

// The common record every control embeds.
struct CPSParam {
    QString listName;     // "Name_in_List": the project key; "CRC" marks the CRC parameter
    QString settingName;  // "Name_in_Setting": the label
    QString unit;
    int visible = 0;
    int address = 0;              // byte offset of the field's lowest byte in the register image
    std::uint64_t bitMask = 0;    // bits of the field relative to the address (low 32 bits from the file)
    QString result;               // the field's register value
    QString addResult;            // added to a value read back from an image
    QString enableExpr;           // whether the parameter starts enabled
    std::int64_t fieldValue = 0;  // last field value written into or read from an image
};

// One "Item%d" line: [text],[start,step,count],links,[condition],item data.
struct CBoxItem {
    QString text;
    QString range;
    QString links;
    QString condition;
    QString itemData;
};

// One "Tips%d" line: [start,step,count],tip key,tip argument.
struct CBoxItemTips {
    QString range;
    QString tipKey;
    QString tipArgument;
};

// One "Check%d" line: [condition],[requirement],message key.
struct CCheckItem {
    QString condition;
    QString requirement;
    QString messageKey;
};

// Everything one section declares; the kind decides which of the specific
// fields mean anything.
struct ParamDefinition {
    int number = 0;
    ParamKind kind = ParamKind::Hidden;
    CPSParam record;
    // selection list
    std::uint8_t decimals = 1;
    int defaultIndex = 0;
    std::vector<CBoxItem> items;
    std::vector<CBoxItemTips> tips;
    // numeric entry
    QString format;
    QString defaultText;
    QString valueExpr;
    std::vector<CCheckItem> checks;
    // computed text
    QString textExpr;
};

// How a reader reports a fault of parameter `number`: the message key and
// the arguments after the section name.
using ParamReport = std::function<void(int number, const QString& key, const platform::TextArgs& extra)>;

enum class SectionRead { Parameter, Skipped, End };

// Reads section "P<number>" of the device file. End when it has no "Display"
// value (numbers run without gaps); Skipped when a visible section lacks its
// "DisplayType".
SectionRead ReadParameterSection(const QString& deviceFile, int number, ParamDefinition& out,
                                 const ParamReport& report);

// The line grammars, exposed for the controls that expand them.
CBoxItem ParseItemLine(const QString& line, int number, const ParamReport& report);
CBoxItemTips ParseTipLine(const QString& line);
CCheckItem ParseCheckLine(const QString& line, int number, const ParamReport& report);

// Three decimal integers start, step, count separated by commas; false when
// any is missing.
struct ItemRange {
    int start = 0;
    int step = 0;
    int count = 0;
};
bool ReadItemRange(const QString& text, ItemRange& range);

// The CRC tables: "num" tables, table j the image addresses of "addr<j>",
// each read as a real number, cut toward zero and kept to its low 8 bits.
std::vector<std::vector<std::uint8_t>> ReadCrcTables(const QString& deviceFile);

// "v" of section "version".
QString ReadDefinitionsVersion(const QString& deviceFile);

// The section name messages give a parameter: "P7".
QString SectionName(int number);
