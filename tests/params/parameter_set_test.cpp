// The parameter set: orders, refreshing, projects, the table rule,
// checksums, the CRC check and the page's flags.

#include "devices/container_file.h"
#include "params/register_image.h"
#include "tests/params/params_fixture.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Builds a displayed section Pn with names Nn and Sn and unit Un. The tests use type 0 with item
// lines, 1 with Format and Default, and 3 with TextExpr.
QByteArray Section(int n, int type, const QByteArray& keys) {
    const QByteArray number = QByteArray::number(n);
    return "[P" + number + "]\nDisplay=1\nDisplayType=" + QByteArray::number(type) + "\nName_in_List=N" + number +
           "\nName_in_Setting=S" + number + "\nUnit=U" + number + "\n" + keys;
}

// The address is written in hex, so Field(10, ...) gives Addr=a.
QByteArray Field(int address, const char* mask, const char* result) {
    return "Addr=" + QByteArray::number(address, 16) + "\nBitMask=" + mask + "\nResult=" + result + "\n";
}

}  // namespace

// P0's item condition reads Index(3), P2's text reads Value(4) and P4's text reads Value(1). So
// the content order puts 3 before 0, and 1 before 4 before 2. P3's result reads Value(2), which
// moves 2 ahead of 3 in the result order; the hidden P5 appears in neither order.
TEST_F(ParamsTest, OrdersFollowWhatEachFormulaReads) {
    Load(Section(0, 0, Field(0, "FF", "Index(0)") + "Item0=[1],,,[Index(3)>=0]\n") +
         Section(1, 1, Field(1, "FF", "Value(1)") + "Format=99\nDefault=1\n") +
         Section(2, 3, Field(2, "FF", "Value(2)") + "TextExpr=Value(4)\n") +
         Section(3, 0, Field(3, "FF", "Index(3)+Value(2)*0") + "Item0=[1]\n") +
         Section(4, 3, Field(4, "FF", "Value(4)") + "TextExpr=Value(1)\n") + Hidden(5, "5", "FF", "Value(0)"));
    set->ComputeResultOrder();  // computes the content order first
    EXPECT_EQ(set->ContentOrder(), (std::vector<int>{3, 0, 1, 4, 2}));
    EXPECT_EQ(set->ResultOrder(), (std::vector<int>{2, 3, 0, 1, 4}));
    EXPECT_TRUE(sink.Messages().empty());
}

// P1's entries are Value(0) times 1 to 3. P2 shows Value(1)+100, which is 103 once P1's entry 2
// (value 3) is chosen.
TEST_F(ParamsTest, ChangesRefreshDirectDependentsOnly) {
    Load(Section(0, 0, Field(0, "FF", "Index(0)") + "Item0=[1]\nItem1=[2]\n") +
         Section(1, 0, Field(1, "FF", "Value(1)") + "Item0=[Value(0)*%d],[1,1,3]\n") +
         Section(2, 3, Field(2, "FF", "Value(2)") + "TextExpr=Value(1)+100\n"));
    OpenNewProject();
    set->ChooseEntry(1, 2);
    EXPECT_EQ(EntryTexts(1), QStringList({"1", "2", "3"}));
    EXPECT_EQ(set->ControlAt(2)->GetText(), "103");
    set->SetModified(false);

    // Choosing P0's second entry (value 2) rebuilds P1, its direct dependent, but not P2, which
    // depends only on P1.
    set->ChooseEntry(0, 1);
    EXPECT_EQ(EntryTexts(1), QStringList({"2", "4", "6"}));  // rebuilt
    EXPECT_EQ(set->ControlAt(1)->GetText(), "2");            // back at its default entry
    EXPECT_EQ(set->ControlAt(2)->GetText(), "103");          // a dependent of a dependent is not refreshed
    EXPECT_TRUE(set->IsModified());
    EXPECT_TRUE(sink.Messages().empty());
}

// P3 has no field keys and is skipped with S_Err6, so only four controls exist and the fourth
// holds section P4.
TEST_F(ParamsTest, SkippedSectionShiftsListPositions) {
    Load(Hidden(0, "0", "0", "0") + Hidden(1, "0", "0", "0") + Hidden(2, "0", "0", "0") +
         "[P3]\nDisplay=1\nName_in_List=x\n" + Hidden(4, "0", "0F", "Value(3)"));
    EXPECT_EQ(set->ControlCount(), 4);
    EXPECT_EQ(set->ControlAt(3)->GetIndex(), 4);
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err6"});
    EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{"P3"});
}

TEST_F(ParamsTest, OpeningAProjectSetsStoredValuesInContentOrder) {
    Load(Section(0, 0, Field(0, "FF", "Index(0)") + "Item0=[Value(1)*%d],[1,1,3]\n") +
         Section(1, 1, Field(1, "FF", "Value(1)") + "Format=99\nDefault=1\n") +
         Section(2, 1, Field(2, "FF", "Value(2)") + "Format=99\nDefault=7\n") +
         Section(3, 1, Field(3, "0", "0") + "Format=99\nValExpr=Value(1)+1\n"));
    // Stored values go by list name. N1 holds 10, so P0's entries 10, 20, 30 can select 30 only
    // after P1 is set, and N3's 50 gives way to its ValExpr, Value(1)+1.
    const QString plain = tree.Write("plain.ini", "[version]\nv=1.1\n[N0]\nv=30\n[N1]\nv=10\n[N2]\nv=\n[N3]\nv=50\n");
    const QString project = tree.Path("Config/p.efs");
    ASSERT_EQ(EncodeContainerFile(plain, project), ContainerCode::Ok);
    state.CurrentProjectPath = project;
    set->OpenProject(false, false);
    EXPECT_EQ(set->ProjectPath(), project);
    EXPECT_EQ(set->ControlAt(0)->GetText(), "30");  // its entries needed parameter 1's stored value first
    EXPECT_EQ(set->ControlAt(2)->GetText(), "7");   // an empty value gives the default
    EXPECT_EQ(set->ControlAt(3)->GetText(), "11");  // no field of its own: computed
    EXPECT_EQ(state.ProgramImage.size(), 32);
    EXPECT_TRUE(sink.Messages().empty());

    // A file that is no container reports S_Err53 and leaves no project path.
    const QString broken = tree.Write("Config/broken.efs", "not a container");
    state.CurrentProjectPath = broken;
    set->OpenProject(false, false);
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err53"});
    EXPECT_EQ(set->ProjectPath(), "");
}

TEST_F(ParamsTest, ProjectOfADeviceWithoutImageLength) {
    Load(Section(0, 0, Field(0, "FF", "Index(0)") + "Item0=[1]\n") + "[Driver]\n0=1,00\n");
    OpenNewProject();
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err25"});
    EXPECT_EQ(set->DataChecksum(), 0);
}

TEST_F(ParamsTest, TableValueOfTheTwoListsBothWays) {
    QByteArray text;
    for (int n = 0; n < 36; ++n)
        text += Hidden(n, "0", "0", "0");
    text += Section(36, 0, Field(0, "0", "Index(36)") + "Item0=[%d],[0,1,4]\n");
    text += Section(37, 0, Field(0, "0", "Index(37)") + "Item0=[%d],[0,1,4]\n");
    text += Hidden(38, "0", "FF", "0x55") + Hidden(39, "0", "0", "0");
    // Table rows hold hex values, and blanks around a value are ignored, as row 2 shows.
    text += "[Table]\n0=10, 11,12\n1=20,21,22\n2=1A , 2B,3C\n3=2B\n";
    // The table rule holds only for the device name given here, as the reload under another name
    // below shows.
    Load(text, "tq8808");
    OpenNewProject();

    struct Row {
        int row;
        int column;
        const char* bytes;
    };
    // Row and column pick the table value written to bytes 12 and 13. As (2,3) and (3,2) show, a
    // column past a row's values gives that row's last value.
    const Row rows[] = {{2, 1, "\x2B\x00"}, {0, 0, "\x10\x00"}, {2, 3, "\x3C\x00"}, {3, 2, "\x2B\x00"}};
    for (const Row& row : rows) {
        set->ChooseEntry(36, row.row);
        set->ChooseEntry(37, row.column);
        const QByteArray image = Build(16);
        EXPECT_EQ(image.mid(12, 2), QByteArray(row.bytes, 2)) << row.row << "," << row.column;
        EXPECT_EQ(image[0], '\x55');
    }
    const CDeviceTable table(tree.Path("Body/tq8808.rfg"));
    // Rows outside the table give 0.
    EXPECT_EQ(table.Value(-1, 0), 0);
    EXPECT_EQ(table.Value(9, 0), 0);

    // Reading back searches from the row the list had, then from row 0 on.
    auto readBack = [&](const char* bytes, int startRow) {
        set->ChooseEntry(36, startRow);
        QByteArray image(16, '\0');
        image.replace(12, 2, QByteArray(bytes, 2));
        set->LoadImage(View(image), false);
        return std::pair(set->ControlAt(36)->GetCurSel(), set->ControlAt(37)->GetCurSel());
    };
    // 0x2B is found from row 0 at (2,1), and from row 3 already at (3,0). 0x21 is in neither row 2
    // nor row 3, so the search goes on from row 0 and finds (1,1).
    EXPECT_EQ(readBack("\x2B\x00", 0), std::pair(2, 1));
    EXPECT_EQ(readBack("\x2B\x00", 3), std::pair(3, 0));
    EXPECT_EQ(readBack("\x21\x00", 2), std::pair(1, 1));
    EXPECT_TRUE(sink.Messages().empty());
    // A value found in no row asks the S_MSG23 question and leaves the set unmodified.
    readBack("\x99\x99", 0);
    ASSERT_EQ(sink.Texts(), std::vector<QString>{"S_MSG23"});
    EXPECT_EQ(sink.Messages()[0].captionKey, kQuestionCaption);
    EXPECT_FALSE(set->IsModified());

    // Another device's parameters 36 and 37 are ordinary lists.
    Load(text, "other");
    OpenNewProject();
    set->ChooseEntry(36, 2);
    EXPECT_EQ(Build(16).mid(12, 2), QByteArray(2, '\0'));
}

TEST_F(ParamsTest, AsksToSaveChangesOnceThroughTheSink) {
    Load(Section(0, 0, Field(0, "FF", "Index(0)") + "Item0=[1]\nItem1=[2]\n"));
    OpenNewProject();
    EXPECT_EQ(set->AskToSaveChanges(), SaveFirst::NothingToSave);
    EXPECT_TRUE(sink.Messages().empty());

    // Each row presets the answer to the S_Err52 question, which is asked with the project path
    // and Yes and No buttons. The save to Missing/new.efs fails, adds S_Err54 and leaves the
    // changes unsaved.
    struct Row {
        const char* name;
        QString project;
        MessageAnswer answer;
        SaveFirst result;
        std::vector<QString> messages;
        bool stillModified;
    };
    const Row rows[] = {
        {"No keeps the changes unsaved",
         tree.Path("Config/new.efs"),
         MessageAnswer::No,
         SaveFirst::Declined,
         {"S_Err52"},
         true},
        {"Yes saves", tree.Path("Config/new.efs"), MessageAnswer::Yes, SaveFirst::Saved, {"S_Err52"}, false},
        {"a save that fails says so",
         tree.Path("Missing/new.efs"),
         MessageAnswer::Yes,
         SaveFirst::Failed,
         {"S_Err52", "S_Err54"},
         true},
    };
    for (const Row& row : rows) {
        state.CurrentProjectPath = row.project;
        // The entry is toggled so each row starts with a real change.
        set->ChooseEntry(0, List(0).GetCurSel() == 0 ? 1 : 0);
        ASSERT_TRUE(set->HasUnsavedChanges()) << row.name;
        sink.Clear();
        sink.Answer(row.answer);
        EXPECT_EQ(set->AskToSaveChanges(), row.result) << row.name;
        EXPECT_EQ(sink.Texts(), row.messages) << row.name;
        EXPECT_EQ(sink.Messages()[0].args, platform::TextArgs{row.project}) << row.name;
        EXPECT_EQ(sink.Messages()[0].buttons, MessageButtons::YesNo) << row.name;
        EXPECT_EQ(set->HasUnsavedChanges(), row.stillModified) << row.name;
    }
    // The Yes row wrote this project file.
    EXPECT_TRUE(QFileInfo::exists(tree.Path("Config/new.efs")));
}

TEST_F(ParamsTest, Checksums) {
    Load(Hidden(0, "0", "FF", "1") + Hidden(1, "1", "FF", "2") + Hidden(2, "2", "FF", "-1") + "[Driver]\n4=1,03\n",
         "small");
    // The bytes 01, 02 and FF add up to 0x102.
    EXPECT_EQ(set->DataChecksum(), 0x0102);
    // A question changes nothing: bytes read from a chip stay the program
    // image, so a print after a Read cannot replace them.
    EXPECT_TRUE(state.ProgramImage.isEmpty());
    state.SetProgramImage(3, "\x07\x07\x07");
    EXPECT_EQ(set->DataChecksum(), 0x0102);
    EXPECT_EQ(state.ProgramImage, QByteArray("\x07\x07\x07", 3));

    QByteArray text;
    // 75 four-byte fields of FF make 300 bytes. 300 × 255 = 76500 = 0x12AD4, of which 16 bits keep
    // 0x2AD4.
    for (int n = 0; n < 75; ++n)
        text += Hidden(n, QByteArray::number(4 * n, 16), "FFFFFFFF", "-1");
    Load(text + "[Driver]\n4=2,12C\n", "wide");
    EXPECT_EQ(set->DataChecksum(), 0x2AD4);  // 300 bytes of FF, carries dropped

    EXPECT_EQ(set->FileChecksum(), 0);  // no project file

    // The file checksum is over the stored, scrambled bytes.
    const QString plain = tree.Write("plain.ini", "[version]\nv=1.0\n");
    state.CurrentProjectPath = tree.Path("Config/p.efs");
    ASSERT_EQ(EncodeContainerFile(plain, state.CurrentProjectPath), ContainerCode::Ok);
    set->OpenProject(true, false);
    QFile file(state.CurrentProjectPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected sum adds the file's raw bytes in 16 bits, wrapping on overflow.
    std::uint16_t sum = 0;
    for (char byte : file.readAll())
        sum = std::uint16_t(sum + std::uint8_t(byte));
    EXPECT_EQ(set->FileChecksum(), sum);
    EXPECT_NE(sum, 0);
}

TEST_F(ParamsTest, CrcParameterRecomputesOverTheImage) {
    // Bytes 0x31 to 0x39 fill addresses 0 to 8, and P9 writes 49 (0x31) to address 9. The [CRC]
    // section covers addresses 0 to 8 only, and P10's CRC(0) gives 0xECD2, written low byte first
    // at address 10.
    QByteArray text;
    for (int n = 0; n < 9; ++n)
        text += Hidden(n, QByteArray::number(n), "FF", QByteArray::number(0x31 + n));  // "123456789"
    text += Section(9, 1, Field(9, "FF", "Value(9)") + "Format=999\nDefault=49\n");
    text += Section(10, 3, Field(10, "FFFF", "Value(10)") + "TextExpr=CRC(0)\n");
    text.replace("Name_in_List=N10", "Name_in_List=crc");
    text += "[CRC]\nnum=1\naddr0=0,1,2,3,4,5,6,7,8\n";
    Load(text);
    OpenNewProject();
    EXPECT_EQ(set->ControlAt(10)->GetText(), QString::number(0xECD2));
    EXPECT_EQ(Build(12).mid(10, 2), QByteArray("\xD2\xEC", 2));
    EXPECT_TRUE(set->CrcCheck());
    EXPECT_FALSE(state.CurrentProjectPath.isEmpty());
    EXPECT_TRUE(sink.Messages().empty());

    // The text formula's dependencies include what the image build reads.
    EXPECT_TRUE(set->ControlAt(10)->DependsOn(9));

    // A stored CRC that does not match the parameters.
    set->ControlAt(10)->SetText("12");
    // The failed check also clears the current project path.
    EXPECT_FALSE(set->CrcCheck());
    EXPECT_TRUE(state.CurrentProjectPath.isEmpty());
    EXPECT_EQ(set->ControlAt(10)->GetText(), "");  // contents cleared
}

TEST_F(ParamsTest, LockResetAndUnsavedChanges) {
    Load(Section(0, 0, Field(0, "FF", "Index(0)") + "Item0=[1]\nItem1=[2]\n") +
         Section(1, 1, Field(1, "FF", "Value(1)") + "Format=9\nDefault=1\n") +
         Section(2, 1, Field(2, "FF", "Value(2)") + "Format=9\nEnableExpr=0\n"));
    OpenNewProject();
    EXPECT_FALSE(set->HasUnsavedChanges());
    // The typed 12 is refused when the entry is left, so the set then holds an error.
    set->TypeText(1, "12");
    EXPECT_TRUE(set->HasUnsavedChanges());
    EXPECT_FALSE(set->LeaveEntry(1));
    EXPECT_FALSE(set->NoErrors());

    set->Lock(true);
    EXPECT_TRUE(set->IsLocked());
    EXPECT_FALSE(set->HasUnsavedChanges());  // nothing to save while locked
    EXPECT_TRUE(List(0).IsLocked());
    EXPECT_TRUE(Entry(1).IsLocked());
    EXPECT_FALSE(Entry(2).IsLocked());  // was not enabled at creation
    // Locked entries keep their values: the image still holds them.
    set->TypeText(1, "5");
    EXPECT_EQ(Build(3), QByteArray("\x00\x05\x00", 3));
    set->Lock(false);
    EXPECT_FALSE(List(0).IsLocked());

    // Reset clears even the error left by the refused 12, along with texts, list entries and the
    // project path.
    set->Reset();
    EXPECT_TRUE(set->NoErrors());
    EXPECT_EQ(Entry(1).ErrorText(), "");
    EXPECT_EQ(Entry(1).EntryText(), "");
    EXPECT_TRUE(List(0).Entries().empty());
    EXPECT_TRUE(state.CurrentProjectPath.isEmpty());
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ParamsTest, ImageLoadedBackInResultOrder) {
    // P0 (mask 0F) and P1 (mask F0) share byte 0, and P2 writes Value(2)*2+Result(1) to byte 1. P3
    // lists 0 to 40 in tens, then 99 with link D1.
    Load(Section(0, 0, Field(0, "0F", "Index(0)") + "Item0=[%d],[0,1,8]\n") +
         Section(1, 1, Field(0, "F0", "Value(1)") + "Format=99\nDefault=3\n") +
         Section(2, 1, Field(1, "FF", "Value(2)*2+Result(1)") + "Format=999\nDefault=10\n") +
         Section(3, 0, Field(2, "FF", "Value(3)") + "Item0=[%d],[0,10,5]\nItem1=[99],,D1\n"));
    OpenNewProject();
    set->ChooseEntry(0, 5);
    // Entry 5 puts 5 in byte 0's low half and P1's default 3 in its high half; byte 1 is 10×2+3 =
    // 23 = 0x17.
    const QByteArray built = Build(3);
    EXPECT_EQ(built, QByteArray("\x35\x17\x00", 3));

    set->Reset();
    state.SetProgramImage(built.size(), built.constData());
    set->SetReadBackMode(true);  // Result(1) is parameter 1's field in the image
    set->LoadImage(View(built), true);
    set->SetReadBackMode(false);
    // P2's 10 agrees with byte 0x17 = 10×2+3, once Result(1) is P1's field, 3, in the image.
    EXPECT_EQ(set->ControlAt(0)->GetText(), "5");
    EXPECT_EQ(set->ControlAt(1)->GetText(), "3");
    EXPECT_EQ(set->ControlAt(2)->GetText(), "10");
    EXPECT_EQ(set->ControlAt(3)->GetText(), "0");
    EXPECT_TRUE(set->IsModified());
    EXPECT_EQ(Build(3), built);

    // A list entry whose links disable another parameter: after the load the
    // link holds again.
    const QByteArray disabled("\x05\x16\x63", 3);
    state.SetProgramImage(disabled.size(), disabled.constData());
    set->SetReadBackMode(true);
    set->LoadImage(View(disabled), false);
    set->SetReadBackMode(false);
    EXPECT_TRUE(set->ControlAt(1)->IsDisabled());
    EXPECT_EQ(Build(3), disabled);
    EXPECT_TRUE(sink.Messages().empty());
}

TEST_F(ParamsTest, BrokenDevicesReportAndNeverHang) {
    // P0 and P1 read each other's results, and P2's hex address 40 (64) lies past the 32-byte
    // image. P3 holds malformed item and tip lines plus a range of two thousand million entries,
    // and P4 holds a malformed check. Each key listed below must appear among the messages, and
    // the calls must return.
    Load(Hidden(0, "0", "FF", "Result(1)") + Hidden(1, "1", "FF", "Result(0)+1") + Hidden(2, "40", "FF", "1") +
         Section(3, 0,
                 Field(3, "FF", "Index(3)") + "Item0=[%d],[0,1,2000000000]\nTips0=[0,0,2000000000],S_Err19,\n"
                                              "Item1=[\nItem2=[1],[0,1\nItem3=x\n") +
         Section(4, 1, Field(4, "FF", "Value(4)") + "Check0=[Value(99)],[\nFormat=9\n") +
         "[P5]\nDisplay=1\nDisplayType=3\nTextExpr=Value(5)+1\n[P6]\nDisplay=1\n");
    OpenNewProject();
    bool complete = true;
    Build(32, &complete);
    EXPECT_FALSE(complete);
    const std::vector<QString> texts = sink.Texts();
    for (const char* key : {"S_Err22", "S_Err21", "S_Err16", "S_Err1", "S_Err3", "S_Err6", "S_Err9", "S_Err17"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromLatin1(key)), texts.end()) << key;
    EXPECT_LE(List(3).Entries().size(), 32767u);  // a range of two thousand million entries is cut
}

// A link that enables a numeric entry makes it show 0, which its own check
// may refuse: the set must hold that error until a valid value is typed, or
// the 0 would be saved.
TEST_F(ParamsTest, AnEntryALinkEnablesIsCheckedAtOnce) {
    // Choosing FSK enables P1, which then shows 0 and fails its check Value(1)>=2.
    Load(Section(0, 0, Field(0, "FF", "Index(0)") + "Item0=[\"OOK\"],,D1\nItem1=[\"FSK\"],,E1\n") +
         Section(1, 1, Field(1, "FF", "Value(1)") + "Format=99\nDefault=25\nCheck0=[1],[Value(1)>=2],S_Chk_Range\n"));
    OpenNewProject();
    ASSERT_TRUE(Entry(1).IsDisabled());
    ASSERT_TRUE(set->NoErrors());

    set->ChooseEntry(0, 1);
    EXPECT_EQ(Entry(1).EntryText(), "0");
    EXPECT_EQ(Entry(1).ErrorText(), state.language.Lookup("S_Chk_Range"));
    EXPECT_FALSE(set->NoErrors());
    const QString path = tree.Path("Config/fsk.efs");
    // The held error refuses the save with S_Err20, and no file is written.
    EXPECT_FALSE(set->SaveProject(path));
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_Err20"});
    EXPECT_FALSE(QFileInfo::exists(path));

    // 12 passes the check, so leaving the entry clears the error and the save succeeds.
    set->TypeText(1, "12");
    EXPECT_TRUE(set->LeaveEntry(1));
    EXPECT_TRUE(set->NoErrors());
    EXPECT_TRUE(set->SaveProject(path));

    // Disabled and enabled again, it is back at 0 and refused again.
    set->ChooseEntry(0, 0);
    EXPECT_TRUE(set->NoErrors());
    set->ChooseEntry(0, 1);
    EXPECT_FALSE(set->NoErrors());
}
