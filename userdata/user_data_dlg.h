#pragma once
// The User Specified Data dialog, opened from the Smart Programming dialog:
// a thin view of CSpecialDataForm (user_data_form.h), which holds the
// state and the rules. The packet-address group comes first; the device-ID
// group and the PKT_ADDR check box show only where the form lets the user
// choose the groups, and the window shrinks to what is shown.

#include "userdata/user_data_form.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

class CSpecialData : public QDialog {
    Q_OBJECT
public:
    CSpecialData(AppState& state, MessageSink& sink, CParameterSet& parameters, QWidget* parent = nullptr);

    const CSpecialDataForm& Form() const { return m_form; }
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Group = CSpecialDataForm::Group;
    struct GroupWidgets {
        QCheckBox* check = nullptr;
        QComboBox* lengths = nullptr;
        QLabel* unit = nullptr;
        QLineEdit* expression = nullptr;
        QPushButton* select = nullptr;
        QLineEdit* seed = nullptr;
    };

    GroupWidgets MakeGroup(Group group, QWidget* parent, QGridLayout* grid, const QString& checkText);
    void ShowForm();
    void ShowGroup(Group group);
    void ChooseExpression(Group group);

    CSpecialDataForm m_form;
    const CLanguageTable& m_language;
    MessageSink& m_sink;
    QLabel* m_modulation;
    std::array<GroupWidgets, 2> m_groups;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
