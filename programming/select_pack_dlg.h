#pragma once
// The package choice before a download: the device's package names in a
// drop-down list, an ICP package offered at 3 V and at 5 V when the driver
// file's mode asks for it.

#include <QDialog>
#include <QStringList>

#include <optional>

class CLanguageTable;
class QComboBox;

class CSelectPackDlg : public QDialog {
    Q_OBJECT
public:
    CSelectPackDlg(const CLanguageTable& language, const QStringList& names, int mode, QWidget* parent = nullptr);

    // After OK: the configuration the chosen entry stands for, and whether
    // its 3 V supply was chosen.
    int ChosenIndex() const { return m_chosenIndex; }
    bool ThreeVoltChosen() const { return m_threeVolt; }
    QComboBox* List() const { return m_list; }

    void accept() override;

private:
    QStringList m_names;
    int m_mode;
    QComboBox* m_list;
    int m_chosenIndex = 0;
    bool m_threeVolt = false;
};

// Shows the dialog over `parent`: the chosen configuration, or nothing when
// the user cancels. The Chip Programming page and the Smart Programming
// dialog both ask this way.
std::optional<int> AskPackage(const CLanguageTable& language, const QStringList& names, int mode, QWidget* parent);
