/*
 * Shows and edits a CSpecialDataForm. The constructor builds both groups' widgets, has the form
 * load the device data, and then copies the form's state into the widgets. User edits flow back
 * through the connections made in MakeGroup. ShowGroup refreshes the two things a check or an
 * expression change can alter. OK closes the dialog only when the form accepts. An event filter on
 * the packet-address seed field vets each key and checks the seed when the focus leaves.
 */
#include "userdata/user_data_dlg.h"

#include "userdata/sp_set_expression.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// m_ok and m_cancel read m_language in their initialisers, which works because m_language is
// declared, and so initialised, before them.
CSpecialData::CSpecialData(AppState& state, MessageSink& sink, CParameterSet& parameters, QWidget* parent)
    : QDialog(parent),
      m_form(state, sink, parameters),
      m_language(state.language),
      m_sink(sink),
      m_modulation(new QLabel(this)),
      m_ok(new QPushButton(m_language.Lookup(QStringLiteral("S_OK")), this)),
      m_cancel(new QPushButton(m_language.Lookup(QStringLiteral("S_CANCEL")), this)) {
    setWindowTitle(m_language.Lookup(QStringLiteral("S_SP_SData")));
    m_modulation->setObjectName(QStringLiteral("ModulationLabel"));
    auto* layout = new QVBoxLayout(this);
    // The window is as large as what it shows, so hiding the device-ID group shrinks it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_modulation);

    auto* packetGrid = new QGridLayout;
    layout->addLayout(packetGrid);
    m_groups[CSpecialDataForm::PacketAddress] =
        MakeGroup(CSpecialDataForm::PacketAddress, this, packetGrid, QStringLiteral("PKT_ADDR"));

    // The device-ID widgets live in their own box, so a single setVisible hides the whole group.
    // The packet-address widgets stay directly in the dialog.
    auto* deviceIdBox = new QGroupBox(this);
    deviceIdBox->setObjectName(QStringLiteral("DeviceIdGroup"));
    auto* deviceIdGrid = new QGridLayout(deviceIdBox);
    layout->addWidget(deviceIdBox);
    m_groups[CSpecialDataForm::DeviceId] =
        MakeGroup(CSpecialDataForm::DeviceId, deviceIdBox, deviceIdGrid, QStringLiteral("DEVID"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_ok->setDefault(true);
    // The connection dispatches virtually, so OK reaches the accept override below, and the form
    // can refuse. The default button makes Enter in a field do the same.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Open must run before GroupsChoosable and ShowForm, since it loads the sections, lengths,
    // seeds and check states they read.
    m_form.Open();
    const bool choosable = m_form.GroupsChoosable();
    m_groups[CSpecialDataForm::PacketAddress].check->setVisible(choosable);
    deviceIdBox->setVisible(choosable);
    // Only the packet-address seed is filtered; the device-ID seed field takes any text.
    m_groups[CSpecialDataForm::PacketAddress].seed->installEventFilter(this);
    ShowForm();
}

CSpecialData::GroupWidgets CSpecialData::MakeGroup(Group group, QWidget* parent, QGridLayout* grid,
                                                   const QString& checkText) {
    // The group's value plus one, so each group's object names differ.
    const QString suffix = QString::number(int(group) + 1);
    GroupWidgets widgets;
    widgets.check = new QCheckBox(checkText, parent);
    widgets.lengths = new QComboBox(parent);
    widgets.unit = new QLabel(parent);
    widgets.expression = new QLineEdit(parent);
    widgets.select = new QPushButton(m_language.Lookup(QStringLiteral("S_SP_Select")), parent);
    widgets.seed = new QLineEdit(parent);
    widgets.check->setObjectName(group == CSpecialDataForm::PacketAddress ? QStringLiteral("PktAddrCheck")
                                                                          : QStringLiteral("DevIdCheck"));
    widgets.lengths->setObjectName(QStringLiteral("LengthList") + suffix);
    widgets.unit->setObjectName(QStringLiteral("Unit") + suffix);
    widgets.expression->setObjectName(QStringLiteral("Expression") + suffix);
    widgets.select->setObjectName(QStringLiteral("Select") + suffix);
    widgets.seed->setObjectName(QStringLiteral("Seed") + suffix);
    widgets.expression->setReadOnly(true);
    // Room for the longest seed a 40-bit value takes and for "N+255".
    const QFontMetrics metrics = widgets.seed->fontMetrics();
    widgets.seed->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("0000000000")) + 12);
    widgets.expression->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("N+0000")) + 12);
    widgets.lengths->setMinimumContentsLength(4);

    grid->addWidget(widgets.check, 0, 0, 1, 3);
    const char* labels[] = {"S_SP_Len", "S_SP_Expr", "S_SP_Seeds"};
    for (int row = 0; row < 3; ++row)
        grid->addWidget(new QLabel(m_language.Lookup(QLatin1String(labels[row])), parent), row + 1, 0);
    grid->addWidget(widgets.lengths, 1, 1);
    grid->addWidget(widgets.unit, 1, 2);
    grid->addWidget(widgets.expression, 2, 1);
    grid->addWidget(widgets.select, 2, 2);
    grid->addWidget(widgets.seed, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("H"), parent), 3, 2);

    // The lambda redraws the group after setting its state, because SetChecked also sets
    // selectEnabled to match the check.
    connect(widgets.check, &QCheckBox::toggled, this, [this, group](bool on) {
        m_form.SetChecked(group, on);
        ShowGroup(group);
    });
    connect(widgets.lengths, &QComboBox::currentIndexChanged, this,
            [this, group](int index) { m_form.ChooseLength(group, index); });
    // Every edit is copied into the form, so CheckSeed and Accept see the current text without
    // reading the widget.
    connect(widgets.seed, &QLineEdit::textChanged, this,
            [this, group](const QString& text) { m_form.SetSeedText(group, text); });
    connect(widgets.select, &QPushButton::clicked, this, [this, group] { ChooseExpression(group); });
    return widgets;
}

void CSpecialData::ShowForm() {
    m_modulation->setText(m_form.ModulationLabel());
    for (Group group : {CSpecialDataForm::PacketAddress, CSpecialDataForm::DeviceId}) {
        const CSpecialDataForm::GroupState& state = m_form.State(group);
        GroupWidgets& widgets = m_groups[group];
        // The blockers keep this copy from feeding back into the form. Otherwise clear() would
        // emit index -1 and set lengthIndex to -1. addItems would then pick index 0, and a
        // restored length would be lost before setCurrentIndex reads it. setChecked would also
        // force selectEnabled to the check state.
        const QSignalBlocker checkBlocker(widgets.check);
        const QSignalBlocker listBlocker(widgets.lengths);
        const QSignalBlocker seedBlocker(widgets.seed);
        widgets.check->setChecked(state.checked);
        widgets.unit->setText(state.unit);
        widgets.lengths->clear();
        widgets.lengths->addItems(state.lengths);
        widgets.lengths->setCurrentIndex(state.lengthIndex);
        widgets.seed->setText(state.seedText);
        ShowGroup(group);
    }
}

void CSpecialData::ShowGroup(Group group) {
    const CSpecialDataForm::GroupState& state = m_form.State(group);
    m_groups[group].select->setEnabled(state.selectEnabled);
    m_groups[group].expression->setText(state.expression);
}

void CSpecialData::ChooseExpression(Group group) {
    // The dialog starts from the shown text. SetExpression validates the result again and shows
    // its own message on failure, leaving the field as it was.
    CSPSetExpression dialog(m_groups[group].expression->text(), m_sink, this);
    if (dialog.exec() == QDialog::Accepted && m_form.SetExpression(group, dialog.Result()))
        ShowGroup(group);
}

void CSpecialData::accept() {
    // On refusal the form has already shown why, and the dialog stays open.
    if (m_form.Accept())
        QDialog::accept();
}

bool CSpecialData::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl combinations pass untouched. With a selection, a typed character replaces text, so
        // the digit limit cannot be exceeded.
        const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
        if (!m_form.SeedKeyPasses(key->text(), ctrl,
                                  m_groups[CSpecialDataForm::PacketAddress].seed->hasSelectedText())) {
            QApplication::beep();
            // Returning true swallows the key, so the field never sees it.
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        // OK checks the seed itself and Cancel throws it away: leaving the
        // field for either would only show the same message twice, or for
        // nothing. A message box taking the focus is no leaving either.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // next is the widget taking the focus, which this check compares with the two buttons.
        QWidget* next = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next != m_ok && next != m_cancel)
            m_form.CheckSeed(CSpecialDataForm::PacketAddress);
    }
    // Every event, including a refused seed on focus-out, still reaches the normal handling.
    // CheckSeed only shows a message and does not hold the focus.
    return QDialog::eventFilter(watched, event);
}
