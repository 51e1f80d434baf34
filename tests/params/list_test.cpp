// The selection list: entries from item lines, tips, links, and reading a
// register value back into a selection.

#include "tests/params/params_fixture.h"

namespace {

// Builds a displayed list section Pn with list name Nn, setting name Sn, address n and mask FF,
// then appends the given keys. Each %1 in the result formula becomes n, so ListSection(2, keys)
// gets Result=Index(2).
QByteArray ListSection(int n, const QByteArray& keys, const char* result = "Index(%1)") {
    const QByteArray number = QByteArray::number(n);
    return "[P" + number + "]\nDisplay=1\nDisplayType=0\nName_in_List=N" + number + "\nName_in_Setting=S" + number +
           "\nAddr=" + number + "\nBitMask=FF\nResult=" + QByteArray(result).replace("%1", number) + "\n" + keys;
}

}  // namespace

// As these rows use it, a bracketed range reads start, step, count: [1,1,3] gives 1, 2, 3, so P0's
// [%d*10] lists 10, 20, 30. P3 keeps only the item after its broken one. P4 keeps only the item
// whose condition holds, since P0 is at index 0.
TEST_F(ParamsTest, ListEntriesFromItemLines) {
    Load(ListSection(0, "Item0=[%d*10],[1,1,3]\n") + ListSection(1, "Decimal=3\nItem0=[433.92]\n") +
         ListSection(2, "Decimal=0\nItem0=[433.92]\n") + ListSection(3, "Item0=[1+]\nItem1=[5]\n") +
         ListSection(4,
                     "Item0=[\"Low\"],,,[Index(0)==0]\nItem1=[\"High\"],,,[Index(0)==2]\nItem2=[\"Mid\"],,,[\"x\"]\n") +
         ListSection(5, "Item0=[x],[1,1,2]\nItem1=[%d],[1,,2]\nItem2=[7]\n"));
    OpenNewProject();
    EXPECT_EQ(EntryTexts(0), QStringList({"10", "20", "30"}));
    EXPECT_EQ(EntryTexts(1), QStringList({"433.920"}));
    EXPECT_EQ(EntryTexts(2), QStringList({"434"}));
    EXPECT_EQ(EntryTexts(3), QStringList({"5"}));
    EXPECT_EQ(EntryTexts(4), QStringList({"Low"}));
    EXPECT_EQ(EntryTexts(5), QStringList({"7"}));
    EXPECT_EQ(set->ControlAt(0)->GetText(), "10");  // the default entry

    // A range that cannot be read is found when the order is computed and
    // again when the entries are built; the other faults only when built.
    std::vector<QString> keys;
    std::vector<QString> sections;
    for (const Message& message : sink.Messages()) {
        keys.push_back(message.text);
        // The first argument of each message is the section name, held as a text.
        sections.push_back(std::get<QString>(message.args[0].value()));
    }
    EXPECT_EQ(keys, (std::vector<QString>{"S_Err14", "S_Err13", "S_Err18", "S_Err15", "S_Err14"}));
    EXPECT_EQ(sections, (std::vector<QString>{"P5", "P3", "P4", "P5", "P5"}));
}

// Tips0 covers entries 0 to 9 and Tips1 covers 1, 3, 5, 7, 9, but only the four existing entries
// get a tip. The later tip line wins, so entries 1 and 3 carry S_NoSuchKey while 0 and 2 keep
// S_Err53.
TEST_F(ParamsTest, ListTipsCoverTheirRangeUpToTheLastEntry) {
    Load(ListSection(0, "Item0=[%d],[0,1,4]\nTips0=[0,1,10],S_Err53,here\nTips1=[1,2,5],S_NoSuchKey,\n"));
    OpenNewProject();
    CPSComBox& list = List(0);
    ASSERT_EQ(list.Entries().size(), 4u);
    EXPECT_EQ(list.Entries()[0].data.tipKey, "S_Err53");
    EXPECT_EQ(list.Entries()[1].data.tipKey, "S_NoSuchKey");
    EXPECT_EQ(list.Entries()[3].data.tipKey, "S_NoSuchKey");
    EXPECT_EQ(list.Entries()[2].data.tipKey, "S_Err53");
    // Entry 0 is selected, so its tip is the looked-up text formatted with the argument here.
    EXPECT_EQ(list.TipText(), platform::FormatText(set->Lookup("S_Err53"), {QStringLiteral("here")}));
    set->ChooseEntry(0, 1);
    EXPECT_EQ(list.TipText(), "S_NoSuchKey");  // no argument: the text as it is
    EXPECT_TRUE(sink.Messages().empty());
}

// Item1's links D1|E2 disable P1 and enable P2, and Item2 links the other way. A disabled
// parameter writes 0, so the image is 00 05 00 at first and 01 00 07 after entry 1 is chosen.
TEST_F(ParamsTest, ListLinksDisableAndEnableOtherParameters) {
    Load(ListSection(0, "Item0=[0]\nItem1=[1],,D1|E2\nItem2=[2],, e1 | | d2 \n") +
         ListSection(1, "Item0=[%d],[5,1,3]\n", "Value(%1)") +
         ListSection(2, "EnableExpr=0\nItem0=[%d],[7,1,2]\n", "Value(%1)"));
    OpenNewProject();
    CPSComBox& first = List(1);
    CPSComBox& second = List(2);
    EXPECT_FALSE(first.IsDisabled());
    EXPECT_TRUE(second.IsDisabled());  // its enable expression failed at creation
    EXPECT_EQ(Build(3), QByteArray("\x00\x05\x00", 3));

    set->ChooseEntry(0, 1);
    EXPECT_TRUE(first.IsDisabled());
    EXPECT_EQ(first.GetText(), "");
    EXPECT_FALSE(second.IsDisabled());
    EXPECT_FALSE(second.ListWindowEnabled());  // enabled by a link, still not for input
    EXPECT_EQ(second.GetText(), "7");
    EXPECT_EQ(Build(3), QByteArray("\x01\x00\x07", 3));
    EXPECT_TRUE(set->IsModified());

    set->ChooseEntry(0, 2);  // lower-case letters and blanks in the links
    EXPECT_FALSE(first.IsDisabled());
    EXPECT_EQ(first.GetText(), "5");
    EXPECT_TRUE(second.IsDisabled());
    EXPECT_TRUE(sink.Messages().empty());
}

// P0's range [0,5,5] lists 0 to 20 in steps of 5, so byte 12 selects 10 and 255 selects the last
// entry, 20. P1's item data 20H is matched by byte 0x20. For P3, AddResult=1 makes byte 1 select
// index 2.
TEST_F(ParamsTest, ListReadBackByValueItemDataAndIndex) {
    Load(ListSection(0, "Item0=[%d],[0,5,5]\n", "Value(%1)") +
         ListSection(1,
                     "Item0=[\"a\"],,,,0x10\nItem1=[\"b\"],,,,20H\nItem2=[\"c\"],,,[0],0x30\nItem3=[\"d\"],,,,0x30\n",
                     "GetCurSelItemData(%1)") +
         ListSection(2, "DefaultIndex=1\nItem0=[%d],[0,1,5]\n") + ListSection(3, "Item0=[%d],[0,1,4]\nAddResult=1\n") +
         Hidden(4, "4", "FF00", "GetCurSelItemData(1)+Index(2)"));
    OpenNewProject();

    struct Row {
        const char* name;
        int position;
        unsigned char byte;
        bool loaded;
        const char* text;
        const char* message;
    };
    const Row rows[] = {
        {"nearest value", 0, 12, true, "10", ""},
        {"nearest value beyond the last entry", 0, 255, true, "20", ""},
        {"item data", 1, 0x20, true, "b", ""},
        {"item data of a line left out: the next line that holds it", 1, 0x30, true, "d", ""},
        {"item data nobody has", 1, 0x40, false, "a", "S_Err79"},
        {"index", 2, 3, true, "3", ""},
        {"index beyond the entries selects the default", 2, 7, true, "1", ""},
        {"add-result added to the index", 3, 1, true, "2", ""},
    };
    for (const Row& row : rows) {
        sink.Clear();
        QByteArray image(6, '\0');
        image[row.position] = char(row.byte);
        CPSCtrl& control = *set->ControlAt(row.position);
        // The contents are cleared and the entries rebuilt so that no row inherits the selection
        // left by the row before.
        control.ClearContent();
        control.Rebuild();
        EXPECT_EQ(control.LoadFromImage(View(image)), row.loaded) << row.name;
        EXPECT_EQ(control.GetText(), row.text) << row.name;
        EXPECT_EQ(sink.Texts(), *row.message ? std::vector<QString>{row.message} : std::vector<QString>{}) << row.name;
    }
    sink.Clear();
    QByteArray image(6, '\0');
    image[1] = 0x40;
    set->ControlAt(1)->LoadFromImage(View(image));
    ASSERT_EQ(sink.Messages().size(), 1u);
    // The question names the list by N1 and carries the byte that matched no entry.
    EXPECT_EQ(sink.Messages()[0].args, (platform::TextArgs{"N1", 0x40u, 0u}));
    EXPECT_EQ(sink.Messages()[0].captionKey, kQuestionCaption);

    // The item data a formula reads is that of the selected entry's line.
    set->ChooseEntry(1, 2);  // "d": its line holds 0x30
    set->ChooseEntry(2, 2);
    // Item2's [0] condition leaves it out, so P1's entries are a, b, d and position 2 is d with
    // 0x30. Adding P2's index 2 gives 0x32 in byte 5, the high byte of P4's mask FF00 at address
    // 4.
    EXPECT_EQ(Build(6).mid(4, 2), QByteArray("\0\x32", 2));
}
