// The numeric entry and the computed text.

#include "tests/params/params_fixture.h"

namespace {

QByteArray EntrySection(int n, const QByteArray& keys, const char* result = "Value(%1)") {
    const QByteArray number = QByteArray::number(n);
    return "[P" + number + "]\nDisplay=1\nDisplayType=1\nName_in_List=N" + number + "\nName_in_Setting=S" + number +
           "\nAddr=" + number + "\nBitMask=FF\nResult=" + QByteArray(result).replace("%1", number) + "\n" + keys;
}

QByteArray TextSection(int n, const QByteArray& keys, const char* result = "Value(%1)") {
    const QByteArray number = QByteArray::number(n);
    return "[P" + number + "]\nDisplay=1\nDisplayType=3\nName_in_List=N" + number + "\nName_in_Setting=S" + number +
           "\nAddr=" + number + "\nBitMask=FF\nResult=" + QByteArray(result).replace("%1", number) + "\n" + keys;
}

}  // namespace

TEST(EntryFormat, FitTest) {
    struct Row {
        const char* value;
        const char* format;
        bool fits;
    };
    const Row rows[] = {
        {"12.34", "99.9", false},                                                    // two decimals
        {"123", "99.9", false},                                                      // three digits
        {"9.5", "99.9", true},    {"-5", "99", true},                                // the sign counts as a character
        {"-50", "99", false},     {"anything", "", true}, {"74565", "hhhh", false},  // 12345 in hexadecimal
        {"65535", "hhhh", true},  {"12.5", "hh.h", true},  // read as 12, that is c in hexadecimal
        {"-1", "hhhhhhhh", true},                          // ffffffff
    };
    for (const Row& row : rows)
        EXPECT_EQ(CPSMaskEdit::FitsFormat(row.value, row.format), row.fits) << row.value << " / " << row.format;
}

TEST_F(ParamsTest, EntryTextsInTheirFormats) {
    Load(EntrySection(0, "Format=hhhh\nDefault=0x1A\n") + EntrySection(1, "Format=99.9\nDefault=2.5\n") +
         EntrySection(2, "Format=hhhh\nValExpr=Value(0)*0+300\n") + EntrySection(3, "Format=999\nValExpr=2.5\n") +
         EntrySection(4, "Format=hh.h\n"));
    OpenNewProject();
    EXPECT_EQ(Entry(0).EntryText(), "1A");  // upper case once the value was read
    EXPECT_EQ(Entry(0).GetText(), "26");
    EXPECT_EQ(Entry(1).GetText(), "2.5");
    EXPECT_EQ(Entry(2).EntryText(), "12C");  // from the value expression
    EXPECT_EQ(Entry(3).EntryText(), "");     // a real value expression gives no text
    EXPECT_FALSE(set->NoErrors());           // ...which is not a valid entry

    set->TypeText(0, "1a2g");
    EXPECT_TRUE(set->LeaveEntry(0));
    EXPECT_EQ(Entry(0).GetText(), "418");
    EXPECT_EQ(Entry(0).EntryText(), "1A2");

    set->TypeText(0, "12345");
    EXPECT_FALSE(set->LeaveEntry(0));
    EXPECT_EQ(Entry(0).ErrorText(), platform::FormatText(set->Lookup("S_Err80"), {QStringLiteral("hhhh")}));

    set->TypeText(0, "zz");
    EXPECT_FALSE(set->LeaveEntry(0));
    EXPECT_EQ(Entry(0).ErrorText(), set->Lookup("S_Err19"));

    set->TypeText(4, "1.5");  // decimal input, hexadecimal fit test
    EXPECT_TRUE(set->LeaveEntry(4));
    EXPECT_EQ(Entry(4).GetText(), "1.5");

    // Projects store texts in decimal; a hexadecimal entry shows them in its radix.
    Entry(0).SetText("418");
    EXPECT_EQ(Entry(0).EntryText(), "1A2");
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ParamsTest, EntryChecksAndEnabling) {
    Load(EntrySection(0, "Format=99\nDefault=0\n") + EntrySection(1, "Format=99\nDefault=20\n") +
         EntrySection(2,
                      "Format=99\nDefault=7\nCheck0=[Value(0)>1],[Value(1)<10],S_Err19\nCheck1=[1],[Value(2)!=13]\n"));
    OpenNewProject();
    EXPECT_TRUE(set->NoErrors());
    CPSMaskEdit& checked = Entry(2);

    set->TypeText(0, "5");
    set->LeaveEntry(0);  // the check reads parameter 0: the entry is validated again
    EXPECT_EQ(checked.ErrorText(), set->Lookup("S_Err19"));
    EXPECT_FALSE(set->NoErrors());

    set->TypeText(1, "3");
    set->LeaveEntry(1);
    EXPECT_EQ(checked.ErrorText(), "");
    EXPECT_TRUE(set->NoErrors());

    // A failing check without a message key has no text to show, and an
    // entry without an error text is valid: it never shows its formula.
    set->TypeText(2, "13");
    EXPECT_TRUE(set->LeaveEntry(2));
    EXPECT_EQ(checked.ErrorText(), "");
    EXPECT_TRUE(set->NoErrors());

    checked.SetEnabled(false);  // disabled: no value, no error, always valid
    EXPECT_EQ(checked.EntryText(), "");
    EXPECT_EQ(checked.ErrorText(), "");
    EXPECT_TRUE(set->NoErrors());
    EXPECT_TRUE(checked.Validate());
    EXPECT_EQ(checked.GetText(), "0");
    EXPECT_EQ(Build(3), QByteArray("\x05\x03\x00", 3));  // and not written

    checked.SetEnabled(true);  // re-enabled: 0, not the default
    EXPECT_EQ(checked.EntryText(), "0");
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ParamsTest, EntryReadBack) {
    Load(EntrySection(0, "Format=99.99\n", "Round(Value(%1)/0.05)") + EntrySection(1, "Format=hhhh\n") +
         EntrySection(2, "Format=999\n", "Index(%1)") +
         EntrySection(3, "Format=999\nAddResult=-((ReadReg(3)&0x80)<<1)\n"));
    OpenNewProject();
    const QByteArray image("\x2C\xAB\x05\xFB", 4);
    state.SetProgramImage(image.size(), image.constData());
    EXPECT_TRUE(set->ControlAt(0)->LoadFromImage(View(image)));
    EXPECT_EQ(Entry(0).GetText(), "2.20");
    EXPECT_TRUE(set->ControlAt(1)->LoadFromImage(View(image)));
    EXPECT_EQ(Entry(1).EntryText(), "AB");
    EXPECT_TRUE(set->ControlAt(3)->LoadFromImage(View(image)));
    EXPECT_EQ(Entry(3).GetText(), "-5");  // sign-extended through the add-result
    EXPECT_TRUE(sink.Messages().empty());

    EXPECT_FALSE(set->ControlAt(2)->LoadFromImage(View(image)));
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err47"});
}

TEST_F(ParamsTest, HexadecimalReadBackShowsNoMoreBitsThanItsField) {
    struct Row {
        const char* name;
        const char* keys;   // of the entry at address 0
        const char* bytes;  // the image read back, hexadecimal
        bool otherRadix;
        const char* shown;
    };
    const Row rows[] = {
        {"TopBitOf32BitField", "BitMask=FFFFFFFF\nFormat=hhhhhhhh\n", "C2C2C2C2", false, "C2C2C2C2"},
        {"SignRuleInHexadecimal", "BitMask=FF\nFormat=hh\nAddResult=-((ReadReg(0)&0x80)<<1)\n", "FB", false, "FB"},
        {"SignRuleAboveBitZero", "BitMask=FF0\nFormat=hh\nAddResult=-((ReadReg(1)&0x08)<<5)\n", "B00F", false, "FB"},
        {"SignRuleInDecimal", "BitMask=FF\nFormat=9999\nAddResult=-((ReadReg(0)&0x80)<<1)\n", "FB", false, "-5"},
        {"DecimalFormatShownInHexadecimal", "BitMask=FFFFFFFF\nFormat=9999999999\n", "C2C2C2C2", true, "C2C2C2C2"},
        {"PositiveValue", "BitMask=FF\nFormat=hhhh\n", "7F", false, "7F"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load("[P0]\nDisplay=1\nDisplayType=1\nName_in_List=E\nName_in_Setting=E\nAddr=0\nResult=Value(0)\n" +
                 QByteArray(row.keys),
             QString::fromLatin1(row.name));
        OpenNewProject();
        set->SetRadix(row.otherRadix);
        const QByteArray image = QByteArray::fromHex(row.bytes);
        set->ReadBackImage(image, false);
        EXPECT_EQ(Entry(0).EntryText(), row.shown);
        // The value shown writes the same field again.
        EXPECT_EQ(Build(int(image.size())), image);
    }
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ParamsTest, ComputedTexts) {
    Load(EntrySection(0, "Format=999\nDefault=3\n") + TextSection(1, "TextExpr=Value(0)*2\n") +
         TextSection(2, "TextExpr=Value(0)*0.5\n") + TextSection(3, "TextExpr=(\"on\")\n", "0") +
         TextSection(4, "TextExpr=7\nEnableExpr=Value(0)>5\n"));
    OpenNewProject();
    EXPECT_EQ(set->ControlAt(1)->GetText(), "6");
    EXPECT_EQ(set->ControlAt(2)->GetText(), "");  // a real shows nothing: disabled
    EXPECT_TRUE(set->ControlAt(2)->IsDisabled());
    EXPECT_EQ(set->ControlAt(3)->GetText(), "on");
    EXPECT_EQ(set->ControlAt(4)->GetText(), "");  // its enable expression is false
    EXPECT_EQ(Build(5), QByteArray("\x03\x06\x00\x00\x00", 5));

    set->TypeText(0, "9");
    set->LeaveEntry(0);  // texts that read parameter 0 are computed again
    EXPECT_EQ(set->ControlAt(1)->GetText(), "18");
    EXPECT_EQ(set->ControlAt(4)->GetText(), "7");
    EXPECT_TRUE(sink.Messages().empty());

    const QByteArray image("\0\x21\0\0\0", 5);
    EXPECT_TRUE(set->ControlAt(1)->LoadFromImage(View(image)));
    EXPECT_EQ(set->ControlAt(1)->GetText(), "33");

    // A text cannot take a list index read back.
    Load(TextSection(0, "TextExpr=1\n", "Index(%1)"), "S");
    OpenNewProject();
    EXPECT_FALSE(set->ControlAt(0)->LoadFromImage(View(image)));
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err47"});
    EXPECT_EQ(set->ControlAt(0)->GetText(), "1");  // computed again
}

TEST_F(ParamsTest, EntriesAreCheckedOnlyWhileAProjectIsOpen) {
    // The check reads a list, which has no entries before a project opens:
    // it fails whatever is typed.
    Load(
        "[P0]\nDisplay=1\nDisplayType=0\nName_in_List=L\nName_in_Setting=L\nAddr=9\nBitMask=0\nResult=0\n"
        "Item0=[1]\n" +
        EntrySection(1, "Format=99\nDefault=5\nCheck0=[1],[Value(0)==1],S_Err19\n"));
    set->TypeText(1, "7");
    EXPECT_TRUE(set->LeaveEntry(1));
    EXPECT_EQ(Entry(1).ErrorText(), "");
    EXPECT_TRUE(set->NoErrors());

    OpenNewProject();
    set->TypeText(1, "7");
    EXPECT_TRUE(set->LeaveEntry(1));
    set->TypeText(1, "");
    EXPECT_FALSE(set->LeaveEntry(1));
    EXPECT_FALSE(set->NoErrors());
}

TEST_F(ParamsTest, LockedEntriesKeepTheirStateWhenLinksChange) {
    Load(EntrySection(0, "Format=99\nDefault=5\n"));
    OpenNewProject();
    set->Lock(true);
    Entry(0).SetEnabled(false);  // as a list's link would, while an image is read back
    EXPECT_FALSE(Entry(0).IsDisabled());
    EXPECT_EQ(Entry(0).EntryText(), "5");
    EXPECT_EQ(Build(1), QByteArray("\x05", 1));
}

TEST_F(ParamsTest, RadixSwitchKeepsTheValue) {
    Load(EntrySection(0, "Format=9999\nDefault=26\n") + EntrySection(1, "Format=hhhh\nDefault=0x1A\n") +
         EntrySection(2, "Format=99.9\nDefault=2.5\n"));
    OpenNewProject();
    set->SetRadix(true);
    EXPECT_EQ(Entry(0).EntryText(), "1A");
    EXPECT_TRUE(Entry(0).DisplaysHex());
    EXPECT_EQ(Entry(1).EntryText(), "26");
    EXPECT_FALSE(Entry(1).DisplaysHex());
    EXPECT_EQ(Entry(2).EntryText(), "2.5");
    for (int position : {0, 1})
        EXPECT_EQ(set->ControlAt(position)->GetText(), "26");
    set->TypeText(0, "20");  // typed in the radix shown
    EXPECT_EQ(set->ControlAt(0)->GetText(), "32");
    set->SetRadix(false);
    EXPECT_EQ(Entry(0).EntryText(), "32");
    EXPECT_EQ(Entry(1).EntryText(), "1A");

    // Another device starts in its formats' radix.
    set->SetRadix(true);
    Load(EntrySection(0, "Format=9999\nDefault=26\n"), QStringLiteral("U"));
    OpenNewProject();
    EXPECT_FALSE(set->Radix());
    EXPECT_EQ(Entry(0).EntryText(), "26");
}
