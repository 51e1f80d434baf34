/*
 * Builds the seed expression dialog from two rows, each a radio button beside a digits-only field:
 * row 0 for N+, row 1 for N-. Toggling a radio only records which row is selected. A click on a
 * radio, or Enter, passes that row to Take, which checks the number with SeedExpression. Take then
 * either shows the range message and stays open, or stores the text and accepts.
 */
#include "userdata/sp_set_expression.h"

#include "shell/message_sink.h"
#include "userdata/seed_config.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {

// Row indexes into m_radios and m_fields, and also the grid rows.
constexpr int kPlus = 0;
constexpr int kMinus = 1;
constexpr int kAboveScreenPosition = 40;  // pixels

}  // namespace

CSPSetExpression::CSPSetExpression(const QString& input, MessageSink& sink, QWidget* parent)
    : QDialog(parent), m_sink(sink) {
    setWindowTitle(QStringLiteral("Expression"));
    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    const char* names[] = {"Plus", "Minus"};
    const char* signs[] = {"N+", "N-"};
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    for (int radio : {kPlus, kMinus}) {
        m_radios[radio] = new QRadioButton(QLatin1String(signs[radio]), this);
        m_radios[radio]->setObjectName(QLatin1String(names[radio]) + QLatin1String("Radio"));
        m_fields[radio] = new QLineEdit(this);
        m_fields[radio]->setObjectName(QLatin1String(names[radio]) + QLatin1String("Field"));
        m_fields[radio]->setValidator(digits);
        m_fields[radio]->setFixedWidth(m_fields[radio]->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
        grid->addWidget(m_radios[radio], radio, 0);
        grid->addWidget(m_fields[radio], radio, 1);
        // Tracks the checked row so Enter acts on it, including when the constructor did the
        // checking.
        connect(m_radios[radio], &QRadioButton::toggled, this, [this, radio](bool on) {
            if (on)
                m_radio = radio;
        });
        connect(m_radios[radio], &QRadioButton::clicked, this, [this, radio] { Take(radio); });
    }
    if (!input.isEmpty()) {
        // Same reading as ReadSeedConfig: any second character but "+" selects N-, and "N-3" puts
        // 3 into both fields.
        m_radio = input.size() > 1 && input[1] == u'+' ? kPlus : kMinus;
        for (QLineEdit* field : m_fields)
            field->setText(input.mid(2));
    }
    m_radios[m_radio]->setChecked(true);
    m_fields[m_radio]->setFocus();
}

void CSPSetExpression::Take(int radio) {
    const std::optional<QString> expression = SeedExpression(radio == kPlus, m_fields[radio]->text());
    if (!expression) {
        m_sink.Show({kSeedStepRangeKey, {}, kSeedStepRangeCaption});
        return;
    }
    m_result = *expression;
    accept();
}

void CSPSetExpression::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Take(m_radio);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSPSetExpression::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The move comes after the base show, so this position replaces where the dialog would
    // otherwise open.
    if (m_position)
        move(m_position->x(), m_position->y() - kAboveScreenPosition);
}
