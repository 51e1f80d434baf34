// The User Specified Data form on the real engine, over small device files:
// what opening reads, what OK makes and what it refuses.

#include "userdata/user_data_form.h"

#include "tests/params/params_fixture.h"

namespace {

using Group = CSpecialDataForm::Group;
// Used below as indices into two-element arrays, with the packet address at index 0 and the device
// ID at index 1.
constexpr Group kPacket = CSpecialDataForm::PacketAddress;
constexpr Group kDeviceId = CSpecialDataForm::DeviceId;

// One list whose entries the sections' formulas read: 8, 16, 24, with 16
// chosen.
const QByteArray kWidthParameter =
    "[P0]\nDisplay=1\nDisplayType=0\nName_in_List=Width\nName_in_Setting=Width\nAddr=0\nBitMask=03\n"
    "Result=Index(0)\nDefaultIndex=1\nItem0=[%d],[8,8,3]\n";

// Worked example: Width's default index 1 chooses 16 from 8, 16, 24. Item0 then gives 8, 16, 24,
// 32 and Item1 gives Value(0)+24 = 40. DEVID has no item lines, yet it shows the same five lengths
// and picks index 3. Its Result %1+1 stores the typed seed plus one.
const QByteArray kTq8808Sections =
    "[SpecialData]\nContent=PKT\n"
    "[PKT]\nName=GFSK\nAddr=0x40\nResult=%1\nSeeds=0x1234\nItem0=[%d],[8,8,4]\nItem1=[Value(0)+24]\n"
    "DefaultIndex=1\n"
    "[DEVID]\nAddr=72\nResult=%1+1\nSeeds=0x10\nDefaultIndex=3\n";

class SpecialDataFormTest : public ParamsTest {
protected:
    // Loads the width parameter followed by the sections as the device's file and opens a new
    // project. The sink is then cleared, so a test sees only the form's own messages.
    void LoadDevice(const QString& device, const QByteArray& sections) {
        Load(kWidthParameter + sections, device);
        OpenNewProject();
        sink.Clear();
    }
    // Replaces any earlier form, so each Open reads the state afresh, as reopening the dialog
    // would.
    CSpecialDataForm& Open() {
        form = std::make_unique<CSpecialDataForm>(state, sink, *set);
        form->Open();
        return *form;
    }
    const CSpecialDataForm::GroupState& Packet() const { return form->State(kPacket); }
    const CSpecialDataForm::GroupState& DeviceId() const { return form->State(kDeviceId); }
    // Fills a group as a user would.
    void Fill(Group group, const char* length, const char* expression, const char* seed) {
        if (form->GroupsChoosable())
            form->SetChecked(group, true);
        ASSERT_TRUE(form->ChooseLengthText(group, QString::fromLatin1(length))) << length;
        ASSERT_TRUE(form->SetExpression(group, QString::fromLatin1(expression)));
        ASSERT_TRUE(form->TypeSeedText(group, QString::fromLatin1(seed)));
    }

    std::unique_ptr<CSpecialDataForm> form;
};

}  // namespace

// Without a stored record, both groups start unchecked with an empty expression and the section's
// default lengths. Seeds show as hex without a 0x prefix.
TEST_F(SpecialDataFormTest, OpensTq8808WithoutARecordFromTheDeviceFile) {
    LoadDevice("TQ8808", kTq8808Sections);
    Open();
    EXPECT_TRUE(form->GroupsChoosable());
    EXPECT_EQ(form->ModulationLabel(), "Modulation:GFSK");
    for (Group group : {kPacket, kDeviceId}) {
        EXPECT_FALSE(form->State(group).checked);
        EXPECT_FALSE(form->State(group).selectEnabled);
        EXPECT_EQ(form->State(group).unit, "Bits");
        EXPECT_EQ(form->State(group).expression, "");
        EXPECT_EQ(form->State(group).lengths, QStringList({"8", "16", "24", "32", "40"}));
    }
    EXPECT_EQ(Packet().seedText, "1234");
    EXPECT_EQ(DeviceId().seedText, "10");
    EXPECT_EQ(Packet().lengthIndex, 1);
    EXPECT_EQ(DeviceId().lengthIndex, 3);
    // The seed field takes as many hex digits as the chosen length holds: index 1 is 16 bits,
    // giving 4 digits, and index 4 is 40 bits, giving 10.
    EXPECT_EQ(form->MaxSeedDigits(), 4);
    EXPECT_TRUE(sink.Messages().empty());

    form->SetChecked(kDeviceId, true);
    EXPECT_TRUE(DeviceId().selectEnabled);
    form->SetChecked(kDeviceId, false);
    EXPECT_FALSE(DeviceId().selectEnabled);
    form->ChooseLength(kPacket, 4);
    EXPECT_EQ(form->MaxSeedDigits(), 10);
}

// A bracketed range reads as start, step and count. [8,8,4] gives 8, 16, 24, 32, and [1,2,2] gives
// 1 and 3; each value is put into the text in front.
TEST_F(SpecialDataFormTest, LengthEntriesFromTheItemLines) {
    struct Row {
        const char* name;
        const char* items;
        QStringList lengths;
        int chosen;  // the index opening chooses
    };
    const Row rows[] = {
        {"a range formats its text", "Item0=[%d],[8,8,4]\n", {"8", "16", "24", "32"}, 0},
        {"text around the number", "Item0=[%d bits],[1,2,2]\n", {"1 bits", "3 bits"}, 0},
        {"a formula reading a parameter", "Item0=[Value(0)*2]\n", {"32"}, 0},
        {"string and real results give no entry", "Item0=[\"x\"]\nItem1=[2.5]\nItem2=[7]\n", {"7"}, 0},
        {"a range that cannot be read is skipped", "Item0=[%d],[8,x,2]\nItem1=[%d],[1,1,1]\n", {"1"}, 0},
        {"a range without brackets is skipped", "Item0=[%d],8,8,2\nItem1=[4]\n", {"4"}, 0},
        {"numbering stops at the first gap", "Item0=[1]\nItem2=[2]\n", {"1"}, 0},
        // A failing formula ends the opening: nothing is chosen any more.
        {"a failing formula ends the list", "Item0=[%d],[8,8,2]\nItem1=[Nope(]\nItem2=[9]\n", {"8", "16"}, -1},
    };
    // Each row builds a PKT section with only Addr, Result and the row's item lines. The device
    // ID, which has no section of its own here, shows the same list.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadDevice("TQ8808", QByteArray("[SpecialData]\nContent=PKT\n[PKT]\nAddr=1\nResult=%1\n") + row.items);
        Open();
        EXPECT_EQ(Packet().lengths, row.lengths);
        EXPECT_EQ(DeviceId().lengths, row.lengths);
        EXPECT_EQ(Packet().lengthIndex, row.chosen);
        EXPECT_TRUE(sink.Messages().empty());
    }
}

// OK stores one item per checked group, packet first. Each item holds the seed mode and step, the
// address, the bit count, the value and the selector. Reopening shows the stored record again.
TEST_F(SpecialDataFormTest, OkStoresBothItemsAndReopeningShowsThem) {
    LoadDevice("TQ8808", kTq8808Sections);
    Open();
    Fill(kPacket, "16", "N+1", "1234");
    Fill(kDeviceId, "32", "N-3", "ABCDEF");
    ASSERT_TRUE(form->Accept());
    EXPECT_TRUE(sink.Messages().empty());

    QString reason;
    const auto items = DecodeUserDataRecord(state.UserSpecifiedData, &reason);
    ASSERT_TRUE(items) << reason.toStdString();
    ASSERT_EQ(items->size(), 2u);
    // N+1 becomes PlusOne with 1 and N-3 becomes MinusK with 3. The device ID's value is its seed
    // through Result %1+1: 0xABCDEF + 1 = 0xABCDF0.
    EXPECT_EQ(items->at(0), (UserDataItem{{SeedMode::PlusOne, 1}, 0x40, 16, 0x1234, 0}));
    EXPECT_EQ(items->at(1), (UserDataItem{{SeedMode::MinusK, 3}, 72, 32, 0xABCDF0, 0}));  // Result %1+1

    Open();
    for (Group group : {kPacket, kDeviceId}) {
        EXPECT_TRUE(form->State(group).checked);
        EXPECT_TRUE(form->State(group).selectEnabled);
    }
    EXPECT_EQ(Packet().expression, "N+1");
    EXPECT_EQ(Packet().seed, (SeedConfig{SeedMode::PlusOne, 1}));
    EXPECT_EQ(Packet().seedText, "1234");
    EXPECT_EQ(Packet().lengthIndex, 1);
    EXPECT_EQ(DeviceId().expression, "N-3");
    EXPECT_EQ(DeviceId().seed, (SeedConfig{SeedMode::MinusK, 3}));
    EXPECT_EQ(DeviceId().seedText, "ABCDF0");  // the stored value, not the seed typed

    // Unchecking a group drops its item.
    form->SetChecked(kDeviceId, false);
    ASSERT_TRUE(form->Accept());
    // With the device ID unchecked, the record holds only the packet item and is 34 bytes long.
    EXPECT_EQ(state.UserSpecifiedData.size(), 34);
}

// A one-item record is given to the group whose Addr it matches: 0x40 is PKT's and 72 is DEVID's.
// An address matching neither restores no group.
TEST_F(SpecialDataFormTest, OneItemRecordRestoresTheGroupOfItsAddr) {
    LoadDevice("TQ8808", kTq8808Sections);
    struct Row {
        const char* name;
        std::uint32_t addr;
        bool checked[2];
        bool selectEnabled[2];
    };
    const Row rows[] = {
        {"packet address", 0x40, {true, false}, {true, false}},
        {"device ID", 72, {false, true}, {false, true}},
        {"neither", 0x41, {false, false}, {false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // MinusK 7, 8 bits and value 0x5A, so the owning group shows N-7 and seed 5A and chooses
        // the entry for 8 bits.
        state.UserSpecifiedData = BuildUserDataRecord({{{SeedMode::MinusK, 7}, row.addr, 8, 0x5A, 0}});
        Open();
        for (Group group : {kPacket, kDeviceId}) {
            EXPECT_EQ(form->State(group).checked, row.checked[group]);
            EXPECT_EQ(form->State(group).selectEnabled, row.selectEnabled[group]);
            EXPECT_EQ(form->State(group).expression, row.checked[group] ? "N-7" : "");
            EXPECT_EQ(form->State(group).seedText, row.checked[group] ? "5A" : "");
        }
        // The group that owns the item shows its length, 8; the other its default.
        EXPECT_EQ(Packet().lengthIndex, row.checked[kPacket] ? 0 : 1);
        EXPECT_EQ(DeviceId().lengthIndex, row.checked[kDeviceId] ? 0 : 3);
    }
}

// Accepting a reopened record without changing anything must rebuild it byte for byte.
TEST_F(SpecialDataFormTest, OkOnAReopenedRecordGivesItBack) {
    struct Row {
        const char* name;
        const char* device;
        QByteArray sections;
        QByteArray record;
    };
    // The device ID's Result adds nothing here, so its value is its seed.
    const QByteArray tq8808 = QByteArray(kTq8808Sections).replace("Result=%1+1", "Result=%1");
    // Unit=bytes with [1,1,5] offers 1 to 5 bytes; the 16-bit item below is the entry for 2 bytes.
    const QByteArray counting =
        "[SpecialData]\nContent=RX\n[RX]\nUnit=bytes\nAddr=20H\nResult=%1\nItem0=[%d],[1,1,5]\nDefaultIndex=3\n";
    const Row rows[] = {
        {"a 40-bit seed and a device ID of another length than its default", "TQ8808", tq8808,
         BuildUserDataRecord(
             {{{SeedMode::PlusOne, 1}, 0x40, 40, 0x12'3456'789A, 0}, {{SeedMode::MinusK, 3}, 72, 16, 0x50, 0}})},
        {"the device ID alone, 8 bits", "TQ8808", tq8808,
         BuildUserDataRecord({{{SeedMode::MinusK, 7}, 72, 8, 0xA5, 0}})},
        {"a length counted in bytes", "TQ4620", counting,
         BuildUserDataRecord({{{SeedMode::PlusK, 9}, 0x20, 16, 0xBEEF, 0}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadDevice(QString::fromLatin1(row.device), row.sections);
        state.UserSpecifiedData = row.record;
        Open();
        ASSERT_TRUE(form->Accept()) << (sink.Messages().empty() ? QString() : sink.Messages()[0].text).toStdString();
        EXPECT_EQ(state.UserSpecifiedData.toHex(' '), row.record.toHex(' '));
    }
}

// Seeds are checked against the chosen length. A seed must be hex digits only, leading zeros
// allowed, and below 2 to the power of the bit count. A refused seed gives the same message from
// CheckSeed and again from Accept, and the record stays empty.
TEST_F(SpecialDataFormTest, SeedsAreHexadecimalDigitsThatFitTheirLength) {
    struct Row {
        const char* name;
        Group group;
        const char* length;
        const char* seed;  // as pasted: typing would drop some of it
        const char* key;   // null when the seed passes
        const char* arg;
    };
    // The argument of the range message is the check itself, written with the seed in hex and the
    // bit count.
    const char* const range = "Out of range(%s)";
    const char* const notHex = "S_SP_SeedNotHex";
    const Row rows[] = {
        {"fits", kPacket, "16", "1234", nullptr, nullptr},
        {"the largest of 16 bits", kPacket, "16", "FFFF", nullptr, nullptr},
        {"leading zeros", kDeviceId, "16", "0000ffff", nullptr, nullptr},
        {"the largest of 40 bits", kPacket, "40", "FFFFFFFFFF", nullptr, nullptr},
        {"one beyond 16 bits", kPacket, "16", "10000", range, "0x10000 < Pow(2,16) && 0x10000 >= 0)"},
        {"2^32 and more are checked too", kPacket, "32", "100000000", range,
         "0x100000000 < Pow(2,32) && 0x100000000 >= 0)"},
        {"one beyond 40 bits", kPacket, "40", "10000000000", range, "0x10000000000 < Pow(2,40) && 0x10000000000 >= 0)"},
        {"a device ID too long for 16 bits", kDeviceId, "16", "123456789ABCDEF", range,
         "0x123456789ABCDEF < Pow(2,16) && 0x123456789ABCDEF >= 0)"},
        {"a device ID too large for 8 bits", kDeviceId, "8", "12345", range, "0x12345 < Pow(2,8) && 0x12345 >= 0)"},
        {"a blank before", kPacket, "16", " 12", notHex, " 12"},
        {"a blank between", kPacket, "16", "1 2", notHex, "1 2"},
        {"nothing", kPacket, "16", "", notHex, ""},
        {"letters", kDeviceId, "16", "XYZ", notHex, "XYZ"},
        {"a sign", kDeviceId, "16", "-5", notHex, "-5"},
        {"a sum", kDeviceId, "16", "1+1", notHex, "1+1"},
        {"a 0x prefix", kDeviceId, "16", "0x12", notHex, "0x12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadDevice("TQ8808", kTq8808Sections);
        state.UserSpecifiedData.clear();
        Open();
        Fill(kPacket, "16", "N+1", "1234");
        // Both groups are valid before the row's change, so only the row's group can fail the
        // check.
        Fill(kDeviceId, "16", "N+1", "12");
        ASSERT_TRUE(form->ChooseLengthText(row.group, QString::fromLatin1(row.length)));
        // SetSeedText takes the text as pasted, where TypeSeedText would refuse it;
        // GeneralDeviceCountingBytes shows that refusal.
        form->SetSeedText(row.group, QString::fromLatin1(row.seed));
        sink.Clear();
        EXPECT_EQ(form->CheckSeed(row.group), row.key == nullptr);
        // OK runs the same check and keeps the record as it was.
        EXPECT_EQ(form->Accept(), row.key == nullptr);
        if (!row.key) {
            EXPECT_TRUE(sink.Messages().empty());
            continue;
        }
        EXPECT_TRUE(state.UserSpecifiedData.isEmpty());
        // One message from CheckSeed and one from Accept's own check.
        ASSERT_EQ(sink.Messages().size(), 2u);
        for (const Message& message : sink.Messages()) {
            EXPECT_EQ(message.text, row.key);
            EXPECT_EQ(message.args, platform::TextArgs{QString::fromLatin1(row.arg)});
            EXPECT_EQ(message.captionKey, "S_Err_MsgBoxTitle");
        }
    }
}

// An expression is N, then + or -, then decimal digits, with no blanks and a capital N. Leading
// zeros drop, so N+007 shows as N+7, and the number must lie from 0 to 255. A refused text keeps
// the previous expression.
TEST_F(SpecialDataFormTest, ExpressionsAreTheAdvanceRuleOnly) {
    LoadDevice("TQ8808", kTq8808Sections);
    Open();
    struct Row {
        const char* text;
        const char* shown;  // the expression taken, or null when refused
        const char* key;
    };
    const char* const invalid = "S_SP_ExprInvalid";
    const Row rows[] = {
        {"N+1", "N+1", nullptr},     {"N-3", "N-3", nullptr},
        {"N+007", "N+7", nullptr},   {"N+0", "N+0", nullptr},
        {"N+abc", nullptr, invalid}, {"N+0x10", nullptr, invalid},
        {"N+", nullptr, invalid},    {"N+1 ", nullptr, invalid},
        {"N*2", nullptr, invalid},   {"n+1", nullptr, invalid},
        {"", nullptr, invalid},      {"N+256", nullptr, "Please fill in the integer between 0 and 255"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Reset to N-9 on each row, so a refusal can be seen to keep it.
        ASSERT_TRUE(form->SetExpression(kPacket, "N-9"));
        sink.Clear();
        EXPECT_EQ(form->SetExpression(kPacket, QString::fromLatin1(row.text)), row.shown != nullptr);
        EXPECT_EQ(Packet().expression, row.shown ? row.shown : "N-9");
        if (row.shown) {
            EXPECT_TRUE(sink.Messages().empty());
            continue;
        }
        ASSERT_EQ(sink.Messages().size(), 1u);
        EXPECT_EQ(sink.Messages()[0].text, row.key);
        // Only the invalid-text message carries the text as its argument.
        if (row.key == invalid) {
            EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{QString::fromLatin1(row.text)});
        }
    }
}

// Each row breaks one thing in PKT by text replacement; OK must refuse with one message and leave
// the record empty. Result arguments show the seed put in: with %1/8.0 and seed 0x1234 this gives
// 0x1234/8.0 = 582.5, a real number and so refused.
TEST_F(SpecialDataFormTest, OkRefusesWhatCannotBeMade) {
    struct Row {
        const char* name;
        const char* from;
        const char* to;
        bool withExpression;
        const char* key;
        QString firstArg;
        const char* secondArg;  // null: any engine error
    };
    const Row rows[] = {
        {"no expression", "", "", false, "PKT_ADDR_No_Expression", {}, ""},
        {"a failing Result", "Result=%1\n", "Result=Nope(%1)\n", true, "S_SP_ResultFailed", "Nope(0x1234)", nullptr},
        {"a string Result", "Result=%1\n", "Result=(\"abc\")\n", true, "S_SP_ResultFailed", "(\"abc\")", "\"abc\""},
        {"a real Result", "Result=%1\n", "Result=%1/8.0\n", true, "S_SP_ResultFailed", "0x1234/8.0", "582.5"},
        {"an Addr that is no number", "Addr=0x40\n", "Addr=PKT_BASE\n", true, "S_SP_AddrUnreadable", "PKT_BASE", "PKT"},
        {"a missing Addr", "Addr=0x40\n", "", true, "S_SP_AddrUnreadable", "", "PKT"},
        {"an Addr beyond 24 bits", "Addr=0x40\n", "Addr=0x1000040\n", true, "S_SP_AddrBeyond24Bits", "0x1000040",
         "PKT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row replaces nothing with nothing and breaks the form instead by leaving the
        // expression unset.
        LoadDevice("TQ8808", QByteArray(kTq8808Sections).replace(row.from, row.to));
        Open();
        form->SetChecked(kPacket, true);
        if (row.withExpression) {
            ASSERT_TRUE(form->SetExpression(kPacket, "N+1"));
        }
        EXPECT_FALSE(form->Accept());
        EXPECT_TRUE(state.UserSpecifiedData.isEmpty());
        ASSERT_EQ(sink.Messages().size(), 1u);
        const Message& message = sink.Messages()[0];
        EXPECT_EQ(message.text, row.key);
        EXPECT_EQ(message.captionKey, "S_Err_MsgBoxTitle");
        // Rows whose message has no arguments must name no first argument, as with the
        // no-expression key.
        if (message.args.empty()) {
            EXPECT_TRUE(row.firstArg.isEmpty());
            continue;
        }
        ASSERT_EQ(message.args.size(), 2u);
        EXPECT_EQ(message.args[0], platform::TextArg(row.firstArg));
        // The second argument is the engine's result or error text, or the section's name for the
        // Addr rows.
        const QString second = std::get<QString>(message.args[1].value());
        if (row.secondArg)
            EXPECT_EQ(second, row.secondArg);
        else
            EXPECT_FALSE(second.isEmpty());
    }
}

// A checked device ID without an expression blocks OK with its own key. With nothing checked, OK
// stores a record of no items.
TEST_F(SpecialDataFormTest, DeviceIdNeedsAnExpressionWhenChecked) {
    LoadDevice("TQ8808", kTq8808Sections);
    Open();
    form->SetChecked(kDeviceId, true);
    EXPECT_FALSE(form->Accept());
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"DEVID_No_Expression"});

    // Nothing checked: a record without items.
    form->SetChecked(kDeviceId, false);
    ASSERT_TRUE(form->Accept());
    EXPECT_EQ(state.UserSpecifiedData, BuildUserDataRecord({}));
}

// On a device without choosable groups, the single group is always enabled. Unit=bytes with
// [1,1,4] offers 1 to 4 bytes, and DefaultIndex 3 picks 4 bytes, which is 8 hex digits.
TEST_F(SpecialDataFormTest, GeneralDeviceCountingBytes) {
    LoadDevice("TQ4620",
               "[SpecialData]\nContent=RX\n[RX]\nUnit=bytes\nAddr=20H\nResult=%1\nItem0=[%d],[1,1,4]\n"
               "DefaultIndex=3\n");
    Open();
    EXPECT_FALSE(form->GroupsChoosable());
    EXPECT_EQ(form->ModulationLabel(), "");  // the section has no name
    EXPECT_TRUE(Packet().selectEnabled);
    ASSERT_EQ(form->MaxSeedDigits(), 8);  // 4 bytes

    // The seed field's keys: 7 digits typed, then the eighth and more.
    struct Key {
        const char* text;
        int digitsBefore;
        bool ctrl;
        bool selection;
        bool passes;
    };
    // Digits pass while fewer than 8 are typed; at 8, another digit passes only over a selection.
    // Ctrl keys, backspace, space and tab pass, while non-hex letters and signs never do.
    const Key keys[] = {
        {"9", 7, false, false, true},  {"a", 8, false, false, false}, {"F", 8, false, true, true},
        {"v", 8, true, false, true},   {"\b", 8, false, false, true}, {" ", 8, false, false, true},
        {"\t", 8, false, false, true}, {"g", 0, false, false, false}, {"-", 0, false, false, false},
    };
    for (const Key& key : keys) {
        form->SetSeedText(kPacket, QString(key.digitsBefore, u'1'));
        EXPECT_EQ(form->SeedKeyPasses(QString::fromLatin1(key.text), key.ctrl, key.selection), key.passes)
            << key.text << " after " << key.digitsBefore;
    }
    form->SetSeedText(kPacket, QString(8, u'1'));
    // TypeSeedText refuses 9 digits and a non-hex letter, and leaves the text unchanged.
    EXPECT_FALSE(form->TypeSeedText(kPacket, "123456789"));
    EXPECT_FALSE(form->TypeSeedText(kPacket, "12G"));
    EXPECT_EQ(Packet().seedText, QString(8, u'1'));  // as it was

    // Unchecked and without a check box, the packet address is made all the same.
    ASSERT_TRUE(form->TypeSeedText(kPacket, "12345678"));
    ASSERT_TRUE(form->SetExpression(kPacket, "N-1"));
    ASSERT_TRUE(form->Accept());
    // N-1 is stored as MinusOne with 1, 4 bytes as 32 bits, and Addr 20H as 0x20.
    EXPECT_EQ(DecodeUserDataRecord(state.UserSpecifiedData),
              std::vector<UserDataItem>({{{SeedMode::MinusOne, 1}, 0x20, 32, 0x12345678, 0}}));
}

// Content=1 names parameter 1, whose chosen entry, a formula giving a name, picks the section.
// Seed, default length and selector follow that section.
TEST_F(SpecialDataFormTest, Tq3307SectionFollowsTheContentList) {
    // Parameter 1 chooses the section; its entries are formulas giving names.
    const QByteArray sections =
        "[P1]\nDisplay=1\nDisplayType=0\nName_in_List=Mod\nName_in_Setting=Mod\nAddr=0\nBitMask=04\n"
        "Result=Index(1)\nItem0=[\"OOK\"]\nItem1=[\"FSK\"]\n"
        "[SpecialData]\nContent=1\n"
        "[OOK]\nName=OOK\nAddr=0x14\nResult=%1\nSeeds=0x5A\nItem0=[%d],[8,8,4]\n"
        "[FSK]\nName=FSK\nAddr=0x18\nResult=%1\nSeeds=0xA5\nItem0=[%d],[8,8,4]\nDefaultIndex=2\n";
    LoadDevice("TQ3307", sections);
    Open();
    EXPECT_EQ(form->ModulationLabel(), "Modulation:OOK");
    EXPECT_EQ(Packet().seedText, "5A");
    // The selector is the index of the list entry that picked the section, here 0 for OOK.
    EXPECT_EQ(Packet().selector, 0);

    // Entry 1 of parameter 1 switches to FSK, whose DefaultIndex 2 chooses 24 from the 8, 16, 24,
    // 32 of [8,8,4].
    set->ChooseEntry(1, 1);
    Open();
    EXPECT_EQ(form->ModulationLabel(), "Modulation:FSK");
    EXPECT_EQ(Packet().seedText, "A5");
    EXPECT_EQ(Packet().lengths.at(Packet().lengthIndex), "24");
    ASSERT_TRUE(form->SetExpression(kPacket, "N+2"));
    ASSERT_TRUE(form->Accept());
    const auto items = DecodeUserDataRecord(state.UserSpecifiedData);
    ASSERT_TRUE(items);
    // The item's last field is the selector, 1 for FSK.
    EXPECT_EQ(*items, std::vector<UserDataItem>({{{SeedMode::PlusK, 2}, 0x18, 24, 0xA5, 1}}));

    // The record keeps its section whatever the list shows now.
    set->ChooseEntry(1, 0);
    // The stored selector wins over the list's current entry.
    Open();
    EXPECT_EQ(form->ModulationLabel(), "Modulation:FSK");
    EXPECT_EQ(Packet().expression, "N+2");
    EXPECT_EQ(Packet().seedText, "A5");
    EXPECT_EQ(Packet().lengths.at(Packet().lengthIndex), "24");
    EXPECT_TRUE(Packet().selectEnabled);
}

// Opening stops without a message at the first failing step and keeps what it had read by then. No
// length is ever chosen in these rows, but a failing DefaultIndex still leaves the seed and the
// one length.
TEST_F(SpecialDataFormTest, OpeningStopsQuietlyWhereTheFileFails) {
    struct Row {
        const char* name;
        const char* sections;
        const char* seed;
        int lengths;
    };
    const Row rows[] = {
        {"no Content", "[PKT]\nAddr=1\nSeeds=5\nItem0=[1]\n", "", 0},
        {"a failing Seeds formula", "[SpecialData]\nContent=PKT\n[PKT]\nAddr=1\nSeeds=Nope(\nItem0=[1]\n", "", 0},
        {"a failing DefaultIndex",
         "[SpecialData]\nContent=PKT\n[PKT]\nAddr=1\nSeeds=5\nItem0=[1]\nDefaultIndex=Nope(\n", "5", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadDevice("TQ2105", row.sections);
        Open();
        EXPECT_EQ(Packet().seedText, row.seed);
        EXPECT_EQ(Packet().lengths.size(), row.lengths);
        EXPECT_EQ(Packet().lengthIndex, -1);
        EXPECT_TRUE(sink.Messages().empty());
    }
    // An empty Content means the device has no user-specified data, while a Content naming a
    // section means it has. TQ0000, never loaded here, has none.
    LoadDevice("TQ2105", "[SpecialData]\nContent=\n");
    EXPECT_FALSE(HasUserSpecifiedData(state.folders.DeviceFolders, "TQ2105"));
    LoadDevice("TQ2105", "[SpecialData]\nContent=PKT\n");
    EXPECT_TRUE(HasUserSpecifiedData(state.folders.DeviceFolders, "TQ2105"));
    EXPECT_FALSE(HasUserSpecifiedData(state.folders.DeviceFolders, "TQ0000"));
}
