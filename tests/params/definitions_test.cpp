/*
 * Tests the reader of parameter definition files: each test writes a file into a TempTree, reads
 * one section or one line, and compares the fields read with the messages reported. A Recorder
 * turns the report callback into a list of section number, message key and extra arguments, so
 * tests can assert which keys were raised for which section and in what order. Whole sections read
 * as Parameter, Skipped or End; separate parsers cover item, check and tip lines, ranges, CRC
 * tables and the version.
 */
#include "params/definitions.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

namespace {

struct Reported {
    int number;
    QString key;
    platform::TextArgs extra;
};

struct Recorder {
    std::vector<Reported> reports;
    // The callback captures this, so the Recorder must outlive every read it is passed to.
    ParamReport Report() {
        return [this](int number, const QString& key, const platform::TextArgs& extra) {
            reports.push_back({number, key, extra});
        };
    }
    std::vector<QString> Keys() const {
        std::vector<QString> keys;
        for (const Reported& r : reports)
            keys.push_back(r.key);
        return keys;
    }
};

// Writes a file whose only section is [P0] and returns its path, so tests read it as section 0.
QString OneSection(const TempTree& tree, const QByteArray& body) { return tree.Write("Body/T.rfg", "[P0]\n" + body); }

}  // namespace

TEST(DefinitionReader, KindComesFromDisplayAndDisplayType) {
    struct Row {
        const char* body;
        SectionRead read;
        ParamKind kind;
    };
    // Display's first character decides hidden ('0') or shown; for a shown parameter DisplayType 0
    // gives List, 1 Entry, 7 or -1 Text, abc gives List like 0, and a missing DisplayType skips
    // the section.
    const Row rows[] = {
        {"Unit=x\n", SectionRead::End, ParamKind::Hidden},  // no Display: no parameters at all
        {"Display=0abc\n", SectionRead::Parameter, ParamKind::Hidden},
        {"Display=1\nDisplayType=0\n", SectionRead::Parameter, ParamKind::List},
        {"Display=x\nDisplayType=1\n", SectionRead::Parameter, ParamKind::Entry},
        {"Display=\" 0\"\nDisplayType=1\n", SectionRead::Parameter,
         ParamKind::Entry},  // only the first character counts
        {"Display=1\nDisplayType=7\n", SectionRead::Parameter, ParamKind::Text},
        {"Display=1\nDisplayType=-1\n", SectionRead::Parameter, ParamKind::Text},
        {"Display=1\nDisplayType=abc\n", SectionRead::Parameter, ParamKind::List},
        {"Display=1\n", SectionRead::Skipped, ParamKind::Hidden},
    };
    for (const Row& row : rows) {
        TempTree tree;
        Recorder recorder;
        ParamDefinition definition;
        const QString file = OneSection(tree, row.body);
        EXPECT_EQ(ReadParameterSection(file, 0, definition, recorder.Report()), row.read) << row.body;
        if (row.read == SectionRead::Parameter) {
            EXPECT_EQ(definition.kind, row.kind) << row.body;
            // visible follows kind: 0 for Hidden and 1 for every other kind.
            EXPECT_EQ(definition.record.visible, row.kind == ParamKind::Hidden ? 0 : 1) << row.body;
        }
    }
}

TEST(DefinitionReader, AListNameAProjectCannotHoldSkipsTheParameter) {
    TempTree tree;
    Recorder recorder;
    ParamDefinition definition;
    // The list name Gain[dB] makes the section Skipped, reported once as S_Err86 with section 2
    // and the name as its argument.
    const QString file = tree.Write("Body/T.rfg", "[P2]\nDisplay=1\nDisplayType=0\nName_in_List=Gain[dB]\n");
    EXPECT_EQ(ReadParameterSection(file, 2, definition, recorder.Report()), SectionRead::Skipped);
    ASSERT_EQ(recorder.Keys(), (std::vector<QString>{"S_Err86"}));
    EXPECT_EQ(recorder.reports[0].number, 2);
    EXPECT_EQ(recorder.reports[0].extra, platform::TextArgs{QStringLiteral("Gain[dB]")});
}

TEST(DefinitionReader, MissingKeysGiveTheirMessagesAndDefaults) {
    TempTree tree;
    Recorder recorder;
    ParamDefinition definition;
    const QString file = tree.Write("Body/T.rfg", "[P3]\nDisplay=1\nDisplayType=1\n");
    ASSERT_EQ(ReadParameterSection(file, 3, definition, recorder.Report()), SectionRead::Parameter);
    // A shown Entry with none of the other keys still reads as Parameter, raising these six keys
    // in this order, each for section 3.
    EXPECT_EQ(recorder.Keys(), (std::vector<QString>{"S_Err4", "S_Err5", "S_Err7", "S_Err8", "S_Err9", "S_Err10"}));
    for (const Reported& r : recorder.reports)
        EXPECT_EQ(r.number, 3);
    EXPECT_EQ(definition.record.result, "0");
    EXPECT_EQ(definition.record.enableExpr, "1");
    EXPECT_EQ(definition.record.address, 0);
    EXPECT_EQ(definition.record.bitMask, 0u);
    EXPECT_TRUE(definition.format.isEmpty());

    // A hidden parameter has no names, so it cannot miss them.
    Recorder hidden;
    const QString hiddenFile = tree.Write("Body/H.rfg", "[P0]\nDisplay=0\nAddr=2\nBitMask=0F\nResult=5\n");
    // definition is reused, so address 2 and mask 0x0F show this read replaced the defaults left
    // by the first one.
    ASSERT_EQ(ReadParameterSection(hiddenFile, 0, definition, hidden.Report()), SectionRead::Parameter);
    EXPECT_TRUE(hidden.reports.empty());
    EXPECT_EQ(definition.record.address, 2);
    EXPECT_EQ(definition.record.bitMask, 0x0Fu);
}

TEST(DefinitionReader, NumbersOfTheSection) {
    struct Row {
        const char* key;
        std::uint64_t mask;
        int address;
    };
    // BitMask is hexadecimal with or without 0x, and Addr=1a reads as 0x1A too; a mask beyond 32
    // bits saturates at 0xFFFFFFFF, and text that is no number gives 0.
    const Row rows[] = {
        {"BitMask=1FFFFFFFF\nAddr=0x1A\n", 0xFFFFFFFFu, 0x1A},  // beyond 32 bits saturates
        {"BitMask=0x100000000\nAddr=1a\n", 0xFFFFFFFFu, 0x1A},
        {"BitMask=0x0F00\nAddr=4\n", 0x0F00u, 4},
        {"BitMask=zz\nAddr=zz\n", 0u, 0},
    };
    for (const Row& row : rows) {
        TempTree tree;
        Recorder recorder;
        ParamDefinition definition;
        const QString file = OneSection(tree, QByteArray("Display=0\nResult=1\n") + row.key);
        ASSERT_EQ(ReadParameterSection(file, 0, definition, recorder.Report()), SectionRead::Parameter);
        EXPECT_EQ(definition.record.bitMask, row.mask) << row.key;
        EXPECT_EQ(definition.record.address, row.address) << row.key;
    }

    TempTree tree;
    Recorder recorder;
    ParamDefinition list;
    const QString file = OneSection(tree,
                                    "Display=1\nDisplayType=0\nDecimal=300\nDefaultIndex=2\n"
                                    "Item0=[A]\nItem1=[B]\nItem3=[D]\nTips0=[0,1,2],S_Tip,x\n");
    ASSERT_EQ(ReadParameterSection(file, 0, list, recorder.Report()), SectionRead::Parameter);
    // Decimal=300 is kept modulo 256: 300 − 256 = 44. DefaultIndex=2 is stored as given, although
    // only two items are read.
    EXPECT_EQ(list.decimals, 300 % 256);
    EXPECT_EQ(list.defaultIndex, 2);
    EXPECT_EQ(list.items.size(), 2u);  // Item2 missing ends the list
    EXPECT_EQ(list.tips.size(), 1u);
}

TEST(ItemLine, FieldsMessagesAndDefaults) {
    struct Row {
        const char* line;
        const char* text;
        const char* range;
        const char* links;
        const char* condition;
        const char* itemData;
        const char* message;  // key reported, or ""
        const char* extra;    // its argument after the section name, or ""
    };
    // Fields are comma-separated and whitespace after a comma is skipped. An unclosed text gives
    // text "0" with S_Err16, an unclosed range gives "1,1,1" with S_Err1, an unbracketed range
    // resets the text to "0" with S_Err14, and an unclosed or unbracketed condition is reported
    // with its raw text as the argument.
    const Row rows[] = {
        {"[A],[0,1,3],E4,[Index(2)==1]", "A", "0,1,3", "E4", "Index(2)==1", "", "", ""},
        {"[A],,,,0x10", "A", "", "", "", "0x10", "", ""},
        {"(433.92]", "433.92", "", "", "", "", "", ""},  // any first character opens the text
        {"[A], \t[1,2,3],D3|E5, \t[1],ignored", "A", "1,2,3", "D3|E5", "1", "", "", ""},
        {"[A],,E1", "A", "", "E1", "", "", "", ""},
        {"[A", "0", "", "", "", "", "S_Err16", ""},
        {"[A],[1,2", "A", "1,1,1", "", "", "", "S_Err1", ""},
        {"[A],x,E1", "0", "", "", "", "", "S_Err14", ""},
        {"[A],,E1,[Value(1", "A", "", "E1", "", "", "S_Err77", "[Value(1"},
        {"[A],,E1,5,6", "A", "", "E1", "", "", "S_Err78", "5,6"},
    };
    for (const Row& row : rows) {
        Recorder recorder;
        const CBoxItem item = ParseItemLine(QString::fromLatin1(row.line), 7, recorder.Report());
        EXPECT_EQ(item.text, row.text) << row.line;
        EXPECT_EQ(item.range, row.range) << row.line;
        EXPECT_EQ(item.links, row.links) << row.line;
        EXPECT_EQ(item.condition, row.condition) << row.line;
        EXPECT_EQ(item.itemData, row.itemData) << row.line;
        if (*row.message) {
            ASSERT_EQ(recorder.reports.size(), 1u) << row.line;
            EXPECT_EQ(recorder.reports[0].key, row.message);
            // The section number given to the parser, 7, must come back in every report.
            EXPECT_EQ(recorder.reports[0].number, 7);
            if (*row.extra) {
                EXPECT_EQ(recorder.reports[0].extra, platform::TextArgs{row.extra}) << row.line;
            }
        } else {
            EXPECT_TRUE(recorder.reports.empty()) << row.line;
        }
    }
}

TEST(CheckLine, FieldsMessagesAndDefaults) {
    struct Row {
        const char* line;
        const char* condition;
        const char* requirement;
        const char* key;
        const char* message;
    };
    // The message key is trimmed of spaces; an unbracketed second field leaves requirement "1" and
    // no key with S_Err3, and an unbracketed condition gives "0" with S_Err2. A key is optional
    // once both brackets are present.
    const Row rows[] = {
        {"[Value(3)>1],[Value(4)<10], S_ErrX ", "Value(3)>1", "Value(4)<10", "S_ErrX", ""},
        {"[Value(3)>1],S_ErrX", "Value(3)>1", "1", "", "S_Err3"},
        {"Value(3)>1", "0", "1", "", "S_Err2"},
        {"[1],[0]", "1", "0", "", ""},
    };
    for (const Row& row : rows) {
        Recorder recorder;
        const CCheckItem check = ParseCheckLine(QString::fromLatin1(row.line), 2, recorder.Report());
        EXPECT_EQ(check.condition, row.condition) << row.line;
        EXPECT_EQ(check.requirement, row.requirement) << row.line;
        EXPECT_EQ(check.messageKey, row.key) << row.line;
        EXPECT_EQ(recorder.Keys(), *row.message ? std::vector<QString>{row.message} : std::vector<QString>{})
            << row.line;
    }
}

TEST(TipLine, KeyNeedsAFollowingComma) {
    struct Row {
        const char* line;
        const char* range;
        const char* key;
        const char* argument;
    };
    // The key is taken only when another comma follows it, and the argument stops at the next
    // comma, so "433,9" yields 433. Without brackets the range reads as "0" and the rest after the
    // first comma becomes the argument.
    const Row rows[] = {
        {"[0,1,10],S_Tip,433,9", "0,1,10", "S_Tip", "433"},
        {"[0,1,10],S_Tip", "0,1,10", "", ""},
        {"0,1,10", "0", "", "1,10"},  // without brackets the range cannot be read later
    };
    for (const Row& row : rows) {
        const CBoxItemTips tip = ParseTipLine(QString::fromLatin1(row.line));
        EXPECT_EQ(tip.range, row.range) << row.line;
        EXPECT_EQ(tip.tipKey, row.key) << row.line;
        EXPECT_EQ(tip.tipArgument, row.argument) << row.line;
    }
}

TEST(ItemRange, NeedsThreeNumbers) {
    ItemRange range;
    // Three integers separated by commas, with spaces allowed and negatives accepted; fewer
    // fields, an empty field or a non-number fail.
    EXPECT_TRUE(ReadItemRange("1, 2,-3", range));
    EXPECT_EQ(range.start, 1);
    EXPECT_EQ(range.step, 2);
    EXPECT_EQ(range.count, -3);
    for (const char* bad : {"1,2", "1,,3", "a,1,1", ""})
        EXPECT_FALSE(ReadItemRange(QString::fromLatin1(bad), range)) << bad;
}

TEST(DeviceSections, CrcTablesAndVersion) {
    TempTree tree;
    const QString file =
        tree.Write("Body/T.rfg", "[version]\nv=1.2\n[CRC]\nnum=3\naddr0=1, 2,3\naddr2=300,-1,2.9,,7\n");
    const auto tables = ReadCrcTables(file);
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0], (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_TRUE(tables[1].empty());
    EXPECT_EQ(tables[2], (std::vector<std::uint8_t>{44, 255, 2, 7}));
    EXPECT_EQ(ReadDefinitionsVersion(file), "1.2");
    // A missing file yields no tables at all.
    EXPECT_TRUE(ReadCrcTables(tree.Path("Body/missing.rfg")).empty());
    // SectionName builds the header names the test files use, like [P0].
    EXPECT_EQ(SectionName(12), "P12");
}
