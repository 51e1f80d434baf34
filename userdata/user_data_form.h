#pragma once
// The User Specified Data form: the state and the rules of the dialog of
// that name, without widgets. The dialog (user_data_dlg.h) binds its
// controls to it; the command line fills the same form headlessly and meets
// the same refusals:
//
//   CSpecialDataForm form(state, sink, parameters);
//   form.Open();  // the device file's sections and the current record
//   form.SetChecked(CSpecialDataForm::DeviceId, true);  // TQ8808 only
//   form.ChooseLengthText(CSpecialDataForm::DeviceId, "16");
//   form.SetExpression(CSpecialDataForm::DeviceId, "N-3");
//   form.TypeSeedText(CSpecialDataForm::DeviceId, "1234");
//   form.Accept();  // true: AppState::UserSpecifiedData replaced
//
// Two groups, each one item of the record: the packet address and the
// device ID. Only the TQ8808 lets the user choose them; other devices always
// make the packet-address item and have no device-ID group. The packet
// address is described by the section that "Content" of "SpecialData"
// names (on the TQ3307, the section the list of parameter number "Content"
// chooses), the device ID by "DEVID"; both length lists take the entries of
// the packet-address section.
//
// Formulas run on the parameter set's engine, so they may read the current
// parameters; messages go to the sink. UI thread only.

#include "shell/app_state.h"
#include "shell/message_sink.h"
#include "userdata/user_data_record.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class CParameterSet;
struct ExprValue;

class CSpecialDataForm {
public:
    enum Group { PacketAddress = 0, DeviceId = 1 };

    struct GroupState {
        // What the group's controls show.
        bool checked = false;
        bool selectEnabled = true;
        QString unit = QStringLiteral("Bits");  // "bytes" makes the lengths count bytes
        QStringList lengths;
        int lengthIndex = -1;
        QString expression;  // "N+1", "N-3", ...; empty until chosen
        QString seedText;    // hexadecimal
        // What its item is made of.
        QString section;  // where the device file describes the group
        QString addr;     // "Addr" as written there
        QString result;   // formula of the data value; "%1" stands for the seed
        SeedConfig seed;
        std::uint8_t selector = 0;  // TQ3307: the list entry that chose the section
    };

    CSpecialDataForm(AppState& state, MessageSink& sink, CParameterSet& parameters);

    // Fills the form for the current device and record. A failing "Seeds",
    // "Item%d" or "DefaultIndex" formula ends the filling there without a
    // message: the form stays as far as it got.
    void Open();

    UserDataModel Model() const { return m_model; }
    // Whether the PKT_ADDR check box and the device-ID group are shown.
    bool GroupsChoosable() const { return m_model == UserDataModel::TQ8808; }
    // The label above the groups: "Modulation:" followed by "Name" of the
    // packet-address section, empty when that section has no name.
    const QString& ModulationLabel() const { return m_modulationLabel; }
    const GroupState& State(Group group) const { return m_groups[group]; }
    // Digits the packet-address seed may hold: one per four bits of its length.
    int MaxSeedDigits() const { return m_maxSeedDigits; }

    // ---- what the user does

    // A check box; the group's Select button follows it.
    void SetChecked(Group group, bool on);
    void ChooseLength(Group group, int index);
    // Chooses the entry with this text as the list shows it ("16"); false
    // when there is none.
    bool ChooseLengthText(Group group, const QString& text);
    // What the seed expression dialog returns: "N+k" or "N-k", k in decimal
    // digits. A k outside 0..255 is refused with the dialog's message, a
    // text of another form with a message of its own.
    bool SetExpression(Group group, const QString& text);
    // What the seed field holds.
    void SetSeedText(Group group, const QString& text);
    // A key typed into the packet-address seed field, `typed` being its text:
    // false when it is dropped with a beep. Hexadecimal digits up to the
    // maximum (unless they replace a selection), space and keys without a
    // printable character pass; with Ctrl held, every key. The device-ID
    // field takes every key.
    bool SeedKeyPasses(const QString& typed, bool ctrlHeld, bool hasSelection);
    // The text typed into the emptied seed field key by key; false, with the
    // field as it was, when a key would be dropped.
    bool TypeSeedText(Group group, const QString& text);
    // A group's seed must be hexadecimal digits (no blank, sign or "0x")
    // whose value fits the chosen length and the item's value field;
    // otherwise a message says which it is not, and it gives false. The
    // dialog checks the packet address when its field is left; OK checks
    // every group it makes an item of.
    bool CheckSeed(Group group);
    // OK: checks the seeds and the expressions, makes the items and replaces
    // AppState::UserSpecifiedData. False, after a message, with the record
    // as it was, when something is missing or a formula fails.
    bool Accept();

private:
    bool Evaluate(const QString& formula, ExprValue& value);
    QString Read(const QString& section, const QString& key) const;
    QString PacketAddressSection(const QString& content, const std::vector<UserDataItem>& items);
    std::array<std::optional<UserDataItem>, 2> RestoreGroups(const std::vector<UserDataItem>& items);
    void ShowItem(Group group, const UserDataItem& item);
    bool FillDefaultSeeds();
    bool FillLengths();
    bool SelectDefaultIndexes();
    // The length of a list entry, in bits; 0 for no entry.
    int EntryBits(Group group, int index) const;
    int Bits(Group group) const;
    void UpdateMaxSeedDigits();
    bool Wanted(Group group) const;
    std::optional<UserDataItem> MakeItem(Group group);

    AppState& m_state;
    MessageSink& m_sink;
    CParameterSet& m_parameters;
    UserDataModel m_model = UserDataModel::General;
    QString m_deviceFile;
    QString m_modulationLabel;
    std::array<GroupState, 2> m_groups;
    int m_maxSeedDigits = 0;
};
