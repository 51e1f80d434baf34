// The User Specified Data dialog and its seed expression dialog driven
// through their widgets, on the sample devices and the real engine.

#include "userdata/user_data_dlg.h"
#include "userdata/sp_set_expression.h"

#include "tests/gui/staged_engine_test.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

template <class Widget>
Widget* Find(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

class SpecialDataDlgTest : public StagedEngineTest {
protected:
    // The device with a new project and `record`, and the dialog opened over them.
    CSpecialData& OpenDialog(const QString& device, const QByteArray& record = {}) {
        state.CurrentDevice = device;
        set->OnDeviceChange();
        state.CurrentProjectPath = QDir(projects.path()).filePath(device + "_Noname1.efs");
        set->OpenProject(true, false);
        state.UserSpecifiedData = record;
        dialog = std::make_unique<CSpecialData>(state, sink, *set);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        return *dialog;
    }
    template <class Widget>
    Widget* Get(const char* name) {
        return Find<Widget>(*dialog, name);
    }
    void Choose(const char* list, const QString& text) {
        auto* combo = Get<QComboBox>(list);
        ASSERT_GE(combo->findText(text), 0) << text.toStdString();
        combo->setCurrentIndex(combo->findText(text));
    }
    // Clicks a Select button and lets `answer` work the expression dialog it opens.
    void Select(const char* button, const std::function<void(CSPSetExpression&)>& answer) {
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto* expression = qobject_cast<CSPSetExpression*>(QApplication::activeModalWidget());
            ASSERT_NE(expression, nullptr);
            answered = true;
            answer(*expression);
        });
        Get<QPushButton>(button)->click();
        EXPECT_TRUE(answered);
    }

    std::unique_ptr<CSpecialData> dialog;
};

}  // namespace

TEST_F(SpecialDataDlgTest, Tq8808MakesTheRecordOfTheCheckedGroup) {
    OpenDialog("TQ8808");
    EXPECT_EQ(dialog->windowTitle(), "User Specified Data");
    EXPECT_EQ(Get<QLabel>("ModulationLabel")->text(), "Modulation:GFSK/FSK");
    EXPECT_TRUE(Get<QCheckBox>("PktAddrCheck")->isVisible());
    EXPECT_TRUE(Get<QGroupBox>("DeviceIdGroup")->isVisible());
    EXPECT_FALSE(Get<QPushButton>("Select1")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("Select2")->isEnabled());
    EXPECT_EQ(Get<QLineEdit>("Seed1")->text(), "1234");
    EXPECT_EQ(Get<QComboBox>("LengthList1")->currentText(), "16");

    Get<QCheckBox>("PktAddrCheck")->click();
    ASSERT_TRUE(Get<QPushButton>("Select1")->isEnabled());
    Select("Select1", [](CSPSetExpression& expression) {
        EXPECT_EQ(expression.RadioIndex(), 0);
        QTest::keyClicks(expression.findChild<QLineEdit*>("PlusField"), "1");
        QTest::keyClick(&expression, Qt::Key_Return);
    });
    EXPECT_EQ(Get<QLineEdit>("Expression1")->text(), "N+1");
    // Select offers what the field shows.
    Select("Select1", [](CSPSetExpression& expression) {
        EXPECT_EQ(expression.findChild<QLineEdit*>("MinusField")->text(), "1");
        expression.reject();
    });
    EXPECT_EQ(Get<QLineEdit>("Expression1")->text(), "N+1");

    Get<QPushButton>("OkButton")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_EQ(DecodeUserDataRecord(state.UserSpecifiedData),
              std::vector<UserDataItem>({{{SeedMode::PlusOne, 1}, 0x40, 16, 0x1234, 0}}));
}

TEST_F(SpecialDataDlgTest, OkOnAReopenedRecordKeepsItAndRefusesABadSeed) {
    const QByteArray record = BuildUserDataRecord(
        {{{SeedMode::PlusOne, 1}, 0x40, 40, 0x12'3456'789A, 0}, {{SeedMode::MinusK, 3}, 0x48, 16, 0x50, 0}});
    OpenDialog("TQ8808", record);
    EXPECT_EQ(Get<QLineEdit>("Seed1")->text(), "123456789A");
    EXPECT_EQ(Get<QComboBox>("LengthList1")->currentText(), "40");
    EXPECT_EQ(Get<QComboBox>("LengthList2")->currentText(), "16");
    Get<QPushButton>("OkButton")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_EQ(state.UserSpecifiedData.toHex(' '), record.toHex(' '));

    // The device-ID field takes any key; OK takes only hexadecimal digits.
    OpenDialog("TQ8808", record);
    Get<QLineEdit>("Seed2")->setText("1+1");
    Get<QPushButton>("OkButton")->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"S_SP_SeedNotHex"});
    EXPECT_EQ(state.UserSpecifiedData, record);
}

TEST_F(SpecialDataDlgTest, SeedFieldKeysAndLeaving) {
    OpenDialog("TQ8808");
    auto* seed = Get<QLineEdit>("Seed1");
    seed->setFocus();
    seed->selectAll();
    QTest::keyClicks(seed, "ab12g3");  // the selection goes, four digits fit 16 bits
    EXPECT_EQ(seed->text(), "ab12");
    QTest::keyClick(seed, Qt::Key_Backspace);
    QTest::keyClicks(seed, " 3");
    EXPECT_EQ(seed->text(), "ab1 ");
    Choose("LengthList1", "24");
    QTest::keyClicks(seed, "456");
    EXPECT_EQ(seed->text(), "ab1 45");
    auto* deviceSeed = Get<QLineEdit>("Seed2");
    deviceSeed->clear();
    QTest::keyClicks(deviceSeed, "xyz-12345678");
    EXPECT_EQ(deviceSeed->text(), "xyz-12345678");
    EXPECT_TRUE(sink.Messages().empty());

    // Leaving the field checks the seed; leaving it for Cancel does not.
    seed->setText("1000000");
    seed->setFocus();
    Get<QComboBox>("LengthList1")->setFocus();
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"Out of range(%s)"});
    seed->setFocus();
    QTest::mouseClick(Get<QPushButton>("CancelButton"), Qt::LeftButton);
    EXPECT_EQ(sink.Messages().size(), 1u);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(state.UserSpecifiedData.isEmpty());
}

TEST_F(SpecialDataDlgTest, OtherDevicesShowThePacketAddressAlone) {
    const int bothGroups = OpenDialog("TQ8808").height();
    OpenDialog("TQ4620");
    EXPECT_FALSE(Get<QCheckBox>("PktAddrCheck")->isVisible());
    EXPECT_FALSE(Get<QGroupBox>("DeviceIdGroup")->isVisible());
    EXPECT_LT(dialog->height(), bothGroups);
    EXPECT_EQ(Get<QLabel>("ModulationLabel")->text(), "Modulation:OOK/ASK");
    EXPECT_EQ(Get<QLabel>("Unit1")->text(), "bytes");
    EXPECT_TRUE(Get<QPushButton>("Select1")->isEnabled());

    // Without an expression OK stays open.
    Get<QPushButton>("OkButton")->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(sink.Texts(), std::vector<QString>{"PKT_ADDR_No_Expression"});
    EXPECT_TRUE(state.UserSpecifiedData.isEmpty());
}

TEST(SeedExpressionDlgTest, OpensOnTheExpressionGiven) {
    RecordingSink sink;
    struct Row {
        const char* input;
        int radio;
        const char* fields;
    };
    const Row rows[] = {{"N-3", 1, "3"}, {"N+12", 0, "12"}, {"", 0, ""}};
    for (const Row& row : rows) {
        CSPSetExpression dialog(QString::fromLatin1(row.input), sink);
        EXPECT_EQ(dialog.windowTitle(), "Expression");
        EXPECT_EQ(dialog.RadioIndex(), row.radio) << row.input;
        EXPECT_TRUE(Find<QRadioButton>(dialog, row.radio == 0 ? "PlusRadio" : "MinusRadio")->isChecked());
        EXPECT_EQ(Find<QLineEdit>(dialog, "PlusField")->text(), row.fields) << row.input;
        EXPECT_EQ(Find<QLineEdit>(dialog, "MinusField")->text(), row.fields) << row.input;
    }
}

TEST(SeedExpressionDlgTest, ARadioClickOrEnterTakesItsNumber) {
    struct Row {
        const char* name;
        const char* input;
        const char* plusField;  // typed over what the input put there
        std::function<void(CSPSetExpression&)> end;
        const char* result;  // null: refused, the dialog stays open
    };
    const auto clickPlus = [](CSPSetExpression& dialog) { dialog.findChild<QRadioButton*>("PlusRadio")->click(); };
    const auto clickMinus = [](CSPSetExpression& dialog) { dialog.findChild<QRadioButton*>("MinusRadio")->click(); };
    const auto enter = [](CSPSetExpression& dialog) { QTest::keyClick(&dialog, Qt::Key_Enter); };
    const Row rows[] = {
        {"the largest step", "", "255", clickPlus, "N+255"},
        {"beyond a byte", "", "256", clickPlus, nullptr},
        {"an empty field reads 0", "", "", clickPlus, "N+0"},
        {"N- clicked takes its own field", "N-1", "9", clickMinus, "N-1"},
        {"Enter takes the selected radio", "N-1", "9", enter, "N-1"},
        {"digits only", "", "1a2", enter, "N+12"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingSink sink;
        CSPSetExpression dialog(QString::fromLatin1(row.input), sink);
        dialog.show();
        auto* plus = dialog.findChild<QLineEdit*>("PlusField");
        plus->clear();
        QTest::keyClicks(plus, row.plusField);
        row.end(dialog);
        if (!row.result) {
            EXPECT_TRUE(dialog.isVisible());
            ASSERT_EQ(sink.Messages().size(), 1u);
            EXPECT_EQ(sink.Messages()[0].text, "Please fill in the integer between 0 and 255");
            EXPECT_EQ(sink.Messages()[0].captionKey, "Input Error");
            continue;
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Result(), row.result);
        EXPECT_TRUE(sink.Messages().empty());
    }
    // N-1 is the mode by one, not a step of 1.
    EXPECT_EQ(ReadSeedConfig("N-1").mode, SeedMode::MinusOne);
}

TEST(SeedExpressionDlgTest, EscapeCancelsAndAPositionPlacesTheTopEdge) {
    RecordingSink sink;
    CSPSetExpression dialog("N+4", sink);
    dialog.SetScreenPosition(QPoint(300, 200));
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint(300, 160));
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.Result().isEmpty());
}
