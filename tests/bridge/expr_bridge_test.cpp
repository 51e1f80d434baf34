/*
 * Tests CExprBridge, which loads a formula engine library from the program folder, runs formulas
 * through Parse and lets the engine's built-in functions read a CExprHost: parameter controls,
 * register images, CRC and Lagrange tables. Each parse is read through GetResult or GetError and
 * then cleared with Clear before the next. FakeModel stands in for the host, holding its controls
 * in plain maps and recording every index the engine references. BridgeCallbacksTest drives it
 * through the real staged engine one table row at a time with Check.
 */
#include "bridge/expr_bridge.h"

#include "shell/app_state.h"
#include "tests/support/recording_sink.h"
#include "tests/support/temp_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// A parameters model with a few controls, that remembers what was referenced.
class FakeModel : public CExprHost {
public:
    struct Entry {
        Control kind = Control::Other;
        QString text;
        int index = 0;
        QString itemData;
        bool enabled = true;
        QString formula;
        std::optional<std::int64_t> readBack;
    };
    std::map<int, Entry> controls;
    bool readBack = false;
    std::optional<QByteArray> image;
    QByteArray built;  // what BuildRegisterImage produces
    std::map<int, std::vector<int>> crcTables;
    std::set<int> referenced;

    // Only ControlKind answers None for an index not in controls; the other accessors use at(),
    // which throws for such an index.
    Control ControlKind(int n) const override { return controls.count(n) ? controls.at(n).kind : Control::None; }
    QString ValueText(int n) const override { return controls.at(n).text; }
    int SelectedIndex(int n) const override { return controls.at(n).index; }
    QString SelectedItemData(int n) const override { return controls.at(n).itemData; }
    bool IsEnabled(int n) const override { return controls.at(n).enabled; }
    QString ResultFormula(int n) const override { return controls.at(n).formula; }
    bool ReadBackMode() const override { return readBack; }
    std::optional<std::int64_t> ReadBack(int n) override { return controls.at(n).readBack; }
    const QByteArray* RegisterImage() const override { return image ? &*image : nullptr; }
    // Copies only as many bytes of built as target holds, leaves any rest of target as it was, and
    // always reports success.
    bool BuildRegisterImage(QByteArray& target) override {
        std::copy(built.begin(), built.begin() + std::min(built.size(), target.size()), target.begin());
        return true;
    }
    std::optional<std::vector<int>> CrcTable(int n) const override {
        if (!crcTables.count(n))
            return std::nullopt;
        return crcTables.at(n);
    }
    void Reference(int n) override { referenced.insert(n); }
};

class ExprBridgeTest : public ::testing::Test {
protected:
    // ProgramFolder starts as the tree's own bin, which holds no engine; tests that need one point
    // it at the staged folder.
    ExprBridgeTest() { state.folders = tree.TreeFolders(); }

    TempTree tree;
    RecordingSink sink;
    AppState state;
    // A bare host with no controls.
    CExprHost noParameters;
};

TEST_F(ExprBridgeTest, LoadsTheStagedEngine) {
    state.folders.ProgramFolder = StagedProgramFolder();
    CExprBridge bridge(state, sink);
    ASSERT_TRUE(bridge.Load());
    EXPECT_TRUE(sink.Messages().empty());

    // Multiplication binds first, so 1+2*3 gives the integer 7.
    ASSERT_EQ(bridge.Parse(noParameters, QStringLiteral("1+2*3")), 1);
    _expr record{};
    bridge.GetResult(record);
    EXPECT_EQ(record.type, FORMULON_INTEGER);
    EXPECT_EQ(record.value.i, 7);
    bridge.Clear();

    // Division by zero fails Parse with 0 and leaves its message for GetError.
    EXPECT_EQ(bridge.Parse(noParameters, QStringLiteral("1/0")), 0);
    EXPECT_EQ(bridge.GetError(), QStringLiteral("division by zero"));
    bridge.Clear();
}

TEST_F(ExprBridgeTest, MissingLibraryIsReported) {
    CExprBridge bridge(state, sink);  // the tree's bin/ holds no engine
    EXPECT_FALSE(bridge.Load());
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, QStringLiteral("S_Err11"));
    EXPECT_EQ(sink.Messages()[0].captionKey, kErrorCaption);
    // After a failed Load, Parse fails and leaves no error message.
    EXPECT_EQ(bridge.Parse(noParameters, QStringLiteral("1")), 0);
    EXPECT_EQ(bridge.GetError(), QString());
}

TEST_F(ExprBridgeTest, MissingExportIsReportedByName) {
    state.folders.ProgramFolder = QStringLiteral(PARTIAL_FORMULON_DIR);
    CExprBridge bridge(state, sink);
    EXPECT_FALSE(bridge.Load());
    ASSERT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(sink.Messages()[0].text, QStringLiteral("S_Err12"));
    // The message names the one export the partial engine lacks.
    EXPECT_EQ(sink.Messages()[0].args, (platform::TextArgs{QStringLiteral("m_pfSetGetCurSelItemDataFun")}));
    EXPECT_EQ(sink.Messages()[0].captionKey, kErrorCaption);
}

// The callbacks, through the real engine.
class BridgeCallbacksTest : public ExprBridgeTest {
protected:
    BridgeCallbacksTest() {
        state.folders.ProgramFolder = StagedProgramFolder();
        // Control 0 holds 433.92, and its formula reads its own value.
        model.controls[0] = {CExprHost::Control::Other,
                             QStringLiteral("433.92"),
                             0,
                             {},
                             true,
                             QStringLiteral("Value(0)*2"),
                             std::nullopt};
        // Control 1 is a disabled drop-down on its third item, whose data is " 1Ah " with spaces;
        // its result is Index(1)<<4, 2<<4 = 32.
        model.controls[1] = {CExprHost::Control::DropDown,
                             QStringLiteral("10 kbps"),
                             2,
                             QStringLiteral(" 1Ah "),
                             false,
                             QStringLiteral("Index(1)<<4"),
                             std::nullopt};
        // Control 2 is a drop-down with nothing selected.
        model.controls[2] = {CExprHost::Control::DropDown, {}, -1, {}, true, {}, std::nullopt};
        // Control 3 shows 5, reads back 9, and its result is Result(1)+1 = 33.
        model.controls[3] = {
            CExprHost::Control::Other, QStringLiteral("5"), 0, {}, true, QStringLiteral("Result(1)+1"), 9};
    }
    void SetUp() override { ASSERT_TRUE(bridge.Load()); }
    void TearDown() override { bridge.Clear(); }

    struct Expect {
        const char* formula;
        bool ok;
        long long value;    // when ok; floats in thousandths
        const char* error;  // the failure, or the diagnostic a success leaves
    };
    void Check(const Expect& row) {
        SCOPED_TRACE(row.formula);
        const int ok = bridge.Parse(model, QString::fromUtf8(row.formula));
        // Compared even on success, so a diagnostic left by a successful parse is checked too.
        EXPECT_EQ(bridge.GetError(), QString::fromUtf8(row.error));
        if (row.ok) {
            ASSERT_EQ(ok, 1);
            _expr record{};
            bridge.GetResult(record);
            // Floats are scaled to thousandths and truncated: 433.92 becomes 433920.
            const long long value =
                record.type == FORMULON_FLOAT ? static_cast<long long>(record.value.f * 1000) : record.value.i;
            EXPECT_EQ(value, row.value);
        } else {
            EXPECT_EQ(ok, 0);
        }
        // Cleared after each row so no result or error carries into the next.
        bridge.Clear();
    }

    FakeModel model;
    CExprBridge bridge{state, sink};
};

TEST_F(BridgeCallbacksTest, NormalModeReadsTheControls) {
    const Expect rows[] = {
        {"Value(0)", true, 433920, ""},
        {"Value(9)", false, 0, "faild to call build-in function 'Value'"},
        {"Index(1)", true, 2, ""},
        {"Index(9)", false, 0, "Build-in function 'Index' return a illegal value"},
        {"GetCurSelItemData(1)", true, 0x1A, ""},
        {"GetCurSelItemData(2)", false, 0,
         "Build-in function 'GetCurSelItemData' return a illegal value,the function can only be used for combobx"},
        {"GetCurSelItemData(0)", false, 0,
         "Build-in function 'GetCurSelItemData' return a illegal value,the function can only be used for combobx"},
        {"IsCtrlEnable(1)", true, 0, ""},
        {"IsCtrlEnable(0)", true, 1, ""},
        {"IsCtrlEnable(9)", false, 0, "IsCtrlEnable failed,may be the requested control is not displayed on UI"},
        {"Result(1)", true, 32, ""},
        {"Result(3)", true, 33, ""},
        {"BCHDecode(BCHEncode(0x8D159,0),BCHEncode(0x8D159,1),BCHEncode(0x8D159,2),BCHEncode(0x8D159,3))", true,
         0x8D159, ""},
    };
    // Each row clears the bridge, but model.referenced is never cleared, so it gathers over every
    // row.
    for (const Expect& row : rows)
        Check(row);
    // GetCurSelItemData(2) read no data, but it did look at parameter 2.
    EXPECT_EQ(model.referenced, (std::set<int>{0, 1, 2}));
}

TEST_F(BridgeCallbacksTest, CheckModeOnlyRecords) {
    // In check mode the built-ins read nothing: Value and Index give 1 and GetCurSelItemData gives
    // 0, even for the empty drop-down, yet unknown controls and controls that are not drop-downs
    // still fail.
    bridge.SetCheckMode(true);
    const Expect rows[] = {
        {"Value(3)", true, 1, ""},
        {"Value(9)", false, 0, "faild to call build-in function 'Value'"},
        {"Index(0)", true, 1, ""},
        {"Index(9)", false, 0, "Build-in function 'Index' return a illegal value"},
        {"GetCurSelItemData(2)", true, 0, ""},
        {"GetCurSelItemData(3)", false, 0,
         "Build-in function 'GetCurSelItemData' return a illegal value,the function can only be used for combobx"},
    };
    for (const Expect& row : rows)
        Check(row);
    // Index 9, which has no control, is not recorded.
    EXPECT_EQ(model.referenced, (std::set<int>{0, 2, 3}));
    bridge.SetCheckMode(false);
    // Back in normal mode the same formula reads control 3's text, 5.
    Check({"Value(3)", true, 5, ""});
}

TEST_F(BridgeCallbacksTest, ReadBackModeReadsResultsFromTheImage) {
    model.readBack = true;
    // Without an image the engine reads 1 in place of the value and says why.
    Check({"Result(3)", true, 1, "faild to call build-in function 'Result'"});
    // A four-byte image of zeros is enough: Result(3) then gives control 3's read-back 9, and the
    // formula 9*2 = 18.
    model.image = QByteArray(4, '\0');
    Check({"Result(3)*2", true, 18, ""});
    Check({"Result(0)", true, 1, "faild to call build-in function 'Result'"});  // the control cannot read back
}

TEST_F(BridgeCallbacksTest, RegisterImageAndCrcTables) {
    const Expect withoutImage[] = {
        {"ReadReg(0)", false, 0, "fail to read the value of register"},
        {"CRC(0)", false, 0, "the CRC table is not exist"},
    };
    for (const Expect& row : withoutImage)
        Check(row);
    // Bytes 0x10 0x20 0xFF 0x00, so ReadReg(2) is 255 while 4 and -1 fall outside the image.
    model.image = QByteArray("\x10\x20\xFF\x00", 4);
    // "1234", which BuildRegisterImage copies whole into a four-byte target.
    model.built = QByteArray("1234567890", 10).left(4);
    // Table 0 takes the bytes in reverse order; table 1 names byte 4, past a four-byte image.
    model.crcTables[0] = {3, 2, 1, 0};
    model.crcTables[1] = {0, 4};
    const Expect rows[] = {
        {"ReadReg(2)", true, 255, ""},
        {"ReadReg(4)", false, 0, "fail to read the value of register"},
        {"ReadReg(-1)", false, 0, "fail to read the value of register"},
        {"CRC(0)", true, 0x54F5, ""},  // of "4321", built anew from the controls
        {"CRC(1)", false, 0, "fail to get the CRC table"},
        {"CRC(2)", false, 0, "the CRC table is not exist"},
    };
    for (const Expect& row : rows)
        Check(row);
}

TEST_F(BridgeCallbacksTest, LagrangeTablesComeFromTheDeviceFile) {
    // Table 2 has two y values for num 3 and table 3 three x values for num 4, and both are
    // refused; table 1 still reads with spaces in its x list.
    tree.Write(QStringLiteral("Body/chip.rfg"),
               "[Lagrange_1]\nnum=3\nx=0, 1, 2\ny=0,1,0\n"
               "[Lagrange_2]\nnum=3\nx=0,1,2\ny=0,1\n"
               "[Lagrange_3]\nnum=4\nx=0,1,2\ny=0,1,0\n"
               "[Lagrange_4]\nnum=2\nx=0,1\ny=0,1\n");
    Check({"Lagrange(1, 0.5)", false, 0, "the Lagrange table is not exist"});  // no device selected
    // With the device named "chip", its chip.rfg from the tree's Body folder is now found.
    state.CurrentDevice = QStringLiteral("chip");
    const Expect rows[] = {
        {"Lagrange(1, 0.5)", true, 687, ""},
        {"Lagrange(2, 1)", false, 0, "fail to get the Lagrange table"},
        {"Lagrange(3, 1)", false, 0, "fail to get the Lagrange table"},
        {"Lagrange(4, 1)", true, 0, ""},
        {"Lagrange(5, 1)", false, 0, "the Lagrange table is not exist"},
    };
    for (const Expect& row : rows)
        Check(row);
}

TEST_F(ExprBridgeTest, WithoutAModelNoParameterExists) {
    state.folders.ProgramFolder = StagedProgramFolder();
    CExprBridge bridge(state, sink);
    ASSERT_TRUE(bridge.Load());
    // The bare host has no controls, so every control lookup fails.
    EXPECT_EQ(bridge.Parse(noParameters, QStringLiteral("Value(0)")), 0);
    EXPECT_EQ(bridge.GetError(), QStringLiteral("faild to call build-in function 'Value'"));
    // One failing built-in fails the whole sum.
    EXPECT_EQ(bridge.Parse(noParameters, QStringLiteral("IsCtrlEnable(0)+ReadReg(0)")), 0);
    bridge.Clear();
}

}  // namespace
