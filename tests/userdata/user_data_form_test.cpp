// The User Specified Data form on the real engine, over small device files:
// what opening reads, what OK makes and what it refuses.

#include "userdata/user_data_form.h"

#include "tests/params/params_fixture.h"

namespace {

using Group = CSpecialDataForm::Group;
constexpr Group kPacket = CSpecialDataForm::PacketAddress;
constexpr Group kDeviceId = CSpecialDataForm::DeviceId;

// One list whose entries the sections' formulas read: 8, 16, 24, with 16
// chosen.
const QByteArray kWidthParameter =
    "[P0]\nDisplay=1\nDisplayType=0\nName_in_List=Width\nName_in_Setting=Width\nAddr=0\nBitMask=03\n"
    "Result=Index(0)\nDefaultIndex=1\nItem0=[%d],[8,8,3]\n";

const QByteArray kTq8808Sections =
    "[SpecialData]\nContent=PKT\n"
    "[PKT]\nName=GFSK\nAddr=0x40\nResult=%1\nSeeds=0x1234\nItem0=[%d],[8,8,4]\nItem1=[Value(0)+24]\n"
    "DefaultIndex=1\n"
    "[DEVID]\nAddr=72\nResult=%1+1\nSeeds=0x10\nDefaultIndex=3\n";

class SpecialDataFormTest : public ParamsTest {
protected:
    void LoadDevice(const QString& device, const QByteArray& sections) {
        Load(kWidthParameter + sections, device);
        OpenNewProject();
        sink.Clear();
    }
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
    EXPECT_EQ(form->MaxSeedDigits(), 4);
    EXPECT_TRUE(sink.Messages().empty());

    form->SetChecked(kDeviceId, true);
    EXPECT_TRUE(DeviceId().selectEnabled);
    form->SetChecked(kDeviceId, false);
    EXPECT_FALSE(DeviceId().selectEnabled);
    form->ChooseLength(kPacket, 4);
    EXPECT_EQ(form->MaxSeedDigits(), 10);
}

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
    EXPECT_EQ(state.UserSpecifiedData.size(), 34);
}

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
        state.UserSpecifiedData = BuildUserDataRecord({{{SeedMode::MinusK, 7}, row.addr, 8, 0x5A, 0}});
        Open();
        for (Group group : {kPacket, kDeviceId}) {
            EXPECT_EQ(form->State(group).checked, row.checked[group]);
            EXPECT_EQ(form->State(group).selectEnabled, row.selectEnabled[group]);
            EXPECT_EQ(form->State(group).expression, row.checked[group] ? "N-7" : "");
            EXPECT_EQ(form->State(group).seedText, row.checked[group] ? "5A" : "");
        }
        EXPECT_EQ(Packet().lengthIndex, 0);  // the item's length, 8
    }
}

TEST_F(SpecialDataFormTest, SeedRangeCheck) {
    LoadDevice("TQ8808", kTq8808Sections);
    Open();
    ASSERT_EQ(Packet().lengths.at(Packet().lengthIndex), "16");
    struct Row {
        const char* seed;
        const char* refusal;  // the check shown, or null when it passes
    };
    const Row rows[] = {
        {"1234", nullptr},
        {"FFFF", nullptr},
        {"", nullptr},
        {"10000", "65536 < Pow(2,16) && 65536 >= 0)"},
    };
    for (const Row& row : rows) {
        sink.Clear();
        form->SetSeedText(kPacket, QString::fromLatin1(row.seed));
        EXPECT_EQ(form->CheckSeedRange(), row.refusal == nullptr) << row.seed;
        if (!row.refusal) {
            EXPECT_TRUE(sink.Messages().empty()) << row.seed;
            continue;
        }
        ASSERT_EQ(sink.Messages().size(), 1u);
        EXPECT_EQ(sink.Messages()[0].text, "Out of range(%s)");
        EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{QString::fromLatin1(row.refusal)});
        EXPECT_EQ(sink.Messages()[0].captionKey, "S_Err_MsgBoxTitle");
    }
    // OK refuses the same seed (pasted: typing stops at four digits) and keeps the record.
    Fill(kPacket, "16", "N+1", "1234");
    form->SetSeedText(kPacket, "10000");
    sink.Clear();
    EXPECT_FALSE(form->Accept());
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"Out of range(%s)"});
    EXPECT_TRUE(state.UserSpecifiedData.isEmpty());
}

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
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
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
        if (message.args.empty()) {
            EXPECT_TRUE(row.firstArg.isEmpty());
            continue;
        }
        ASSERT_EQ(message.args.size(), 2u);
        EXPECT_EQ(message.args[0], platform::TextArg(row.firstArg));
        const QString second = std::get<QString>(message.args[1].value());
        if (row.secondArg)
            EXPECT_EQ(second, row.secondArg);
        else
            EXPECT_FALSE(second.isEmpty());
    }
}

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
    EXPECT_FALSE(form->TypeSeedText(kPacket, "123456789"));
    EXPECT_FALSE(form->TypeSeedText(kPacket, "12G"));
    EXPECT_EQ(Packet().seedText, QString(8, u'1'));  // as it was

    // Unchecked and without a check box, the packet address is made all the same.
    ASSERT_TRUE(form->TypeSeedText(kPacket, "12345678"));
    ASSERT_TRUE(form->SetExpression(kPacket, "N-1"));
    ASSERT_TRUE(form->Accept());
    EXPECT_EQ(DecodeUserDataRecord(state.UserSpecifiedData),
              std::vector<UserDataItem>({{{SeedMode::MinusOne, 1}, 0x20, 32, 0x12345678, 0}}));
}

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
    EXPECT_EQ(Packet().selector, 0);

    set->ChooseEntry(1, 1);
    Open();
    EXPECT_EQ(form->ModulationLabel(), "Modulation:FSK");
    EXPECT_EQ(Packet().seedText, "A5");
    EXPECT_EQ(Packet().lengths.at(Packet().lengthIndex), "24");
    ASSERT_TRUE(form->SetExpression(kPacket, "N+2"));
    ASSERT_TRUE(form->Accept());
    const auto items = DecodeUserDataRecord(state.UserSpecifiedData);
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, std::vector<UserDataItem>({{{SeedMode::PlusK, 2}, 0x18, 24, 0xA5, 1}}));

    // The record keeps its section whatever the list shows now.
    set->ChooseEntry(1, 0);
    Open();
    EXPECT_EQ(form->ModulationLabel(), "Modulation:FSK");
    EXPECT_EQ(Packet().expression, "N+2");
    EXPECT_EQ(Packet().seedText, "A5");
    EXPECT_EQ(Packet().lengths.at(Packet().lengthIndex), "24");
    EXPECT_TRUE(Packet().selectEnabled);
}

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
    LoadDevice("TQ2105", "[SpecialData]\nContent=\n");
    EXPECT_FALSE(HasUserSpecifiedData(state.folders.DeviceFolders, "TQ2105"));
    LoadDevice("TQ2105", "[SpecialData]\nContent=PKT\n");
    EXPECT_TRUE(HasUserSpecifiedData(state.folders.DeviceFolders, "TQ2105"));
    EXPECT_FALSE(HasUserSpecifiedData(state.folders.DeviceFolders, "TQ0000"));
}
